#!/usr/bin/env bash
# check-layers.sh ROOT: fails when an include points against the layers' one direction
# (app -> registration -> directory -> data, platform), when data/ reaches for Qt's widgets or
# when a file outside the connection's names Connector/C's <mysql.h>. Includes name their folder
# from the project root, and only the root is on the include path, so a bare name of another
# folder's header does not compile: the folder names checked here are the only way across.
set -uo pipefail
root=${1:?usage: check-layers.sh ROOT}
cd "$root" || exit 2
status=0
forbid() {
    local folder=$1 pattern=$2 why=$3 hits
    hits=$(grep -rnE "^#include [\"<]($pattern)" "$folder" --include='*.cpp' --include='*.h' || true)
    if [[ -n $hits ]]; then
        echo "$why:" >&2
        echo "$hits" >&2
        status=1
    fi
}
forbid data 'app/|registration/|directory/|platform/|Qt(Gui|Widgets)/|QWidget|QApplication' \
    'data/ knows no window, widget or platform stand-in'
forbid platform 'app/|registration/|directory/|data/' 'platform/ knows no window of ours'
forbid directory 'app/|registration/' 'the directory knows nothing of the main window'
forbid registration 'app/' 'the main window knows nothing of the program entry'
mysql=$(grep -rlE '^#include <mysql(\.h|/)' app registration directory data platform | sort)
expected=$(printf '%s\n' data/ConnectOption.cpp data/ConnectSecurity.cpp data/LoginMethods.cpp \
    data/TMyConnection.cpp)
if [[ $mysql != "$expected" ]]; then
    echo "<mysql.h> belongs to the connection's files only; found in:" >&2
    echo "$mysql" >&2
    status=1
fi
[[ $status -eq 0 ]] && echo "layers: every include points the one way"
exit "$status"
