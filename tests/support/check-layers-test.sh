#!/usr/bin/env bash
# check-layers-test.sh ROOT: the layers check run on a scratch copy of the program's folders, each
# time with one include added: every way round the arrows must fail it, a sound include must not;
# and a folder added by its one line in program-folders.txt is held to the arrows of that line.
set -uo pipefail
root=$(cd "${1:?usage: check-layers-test.sh ROOT}" && pwd -P) || exit 2
check=$root/tests/support/check-layers.sh
folders=()
while read -r folder _; do
    [[ -z $folder || $folder == \#* ]] || folders+=("$folder")
done <"$root/program-folders.txt"
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
cp -a "$root/program-folders.txt" "${folders[@]/#/$root/}" "$scratch/" || exit 2

failures=0
# case EXPECT FILE INCLUDE [LINK TARGET]: FILE of the copy with INCLUDE appended (and LINK, a
# symbolic link in the copy, pointing to TARGET) must pass (EXPECT pass) or fail the check
# naming FILE (EXPECT fail).
case_of() {
    local expect=$1 file=$2 include=$3 link=${4:-} target=${5:-} out status
    cp "$scratch/$file" "$scratch/$file.orig"
    printf '%s\n' "$include" >>"$scratch/$file"
    [[ -z $link ]] || ln -s "$target" "$scratch/$link"
    out=$("$check" "$scratch" 2>&1)
    status=$?
    mv "$scratch/$file.orig" "$scratch/$file"
    [[ -z $link ]] || rm "$scratch/$link"
    if [[ $expect == pass && $status -ne 0 ]]; then
        echo "FAIL: '$include' in $file was refused:" >&2
        echo "$out" >&2
        failures=$((failures + 1))
    elif [[ $expect == fail && ($status -eq 0 || $out != *"$file"*) ]]; then
        echo "FAIL: '$include' in $file was let through (status $status):" >&2
        echo "$out" >&2
        failures=$((failures + 1))
    else
        echo "ok: $expect: '$include' in $file${link:+ (with $link -> $target)}"
    fi
}

case_of pass data/EMyError.cpp ''
case_of fail data/EMyError.cpp '#include "../registration/Unit1.h"'
case_of fail directory/TLabeledEdit.cpp '#include "platform/../registration/Unit1.h"'
case_of fail data/TextCodec.cpp '#include <registration/Unit1.h>'
case_of fail platform/StrToInt.cpp '  #  include "data/EMyError.h"'
case_of fail platform/StrToInt.cpp $'#include \\\n"data/EMyError.h"'
case_of fail data/win/WipeBytes.cpp '#include "./directory/Sotrudnik.h"'
case_of fail data/EMyError.cpp '#include "data/Alias.h"' data/Alias.h ../registration/Unit1.h
case_of fail data/EMyError.cpp '#include ORVALIN_HEADER'
case_of fail directory/Sotrudnik.cpp '#include "Unit1.h"'
case_of fail data/TextCodec.cpp '#include <QtWidgets/QWidget>'
case_of fail registration/Unit1.cpp '#include <mysql.h>'
case_of pass registration/ConnectAction.cpp '#include "Unit1.h"'
case_of pass app/Project1.cpp '#include "directory/Sotrudnik.h"'
case_of pass directory/DBGridEh.cpp '#include "platform/StrToInt.h"'

# A folder added by its line in the table is held to the arrows that line gives it.
mkdir "$scratch/reports" && echo '#include "data/EMyError.h"' >"$scratch/reports/Report.cpp" || exit 2
case_of fail registration/Unit1.cpp '#include "reports/Report.h"' reports/Report.h Report.cpp
echo 'reports         orvalin_reports         data' >>"$scratch/program-folders.txt"
case_of pass registration/Unit1.cpp '#include "data/EMyError.h"'
case_of pass reports/Report.cpp '#include "data/TextCodec.h"'
case_of fail reports/Report.cpp '#include "platform/StrToInt.h"'

if ((failures)); then
    echo "check-layers-test: $failures case(s) went wrong" >&2
    exit 1
fi
echo "check-layers-test: every way round the arrows fails the check"
