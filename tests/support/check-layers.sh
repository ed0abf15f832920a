#!/usr/bin/env bash
# check-layers.sh ROOT: fails when an include of the program's code points against the layers' one
# direction (the arrows of ROOT/program-folders.txt: app -> registration -> directory -> data,
# platform), when data/ reaches for Qt's widgets or when a file outside the connection's names
# Connector/C's <mysql.h>.
# Every include is resolved to the file the compiler would take (the including file's folder
# first for a quoted name, then the project root, the only folder of ours on the include path;
# symbolic links followed) and judged by the folder that file lies in, not by how it is spelt. A
# name with "..", one built by a macro, or a quoted name that is no file of the tree is refused:
# the check could not tell where it leads.
set -uo pipefail
root=$(cd "${1:?usage: check-layers.sh ROOT}" && pwd -P) || exit 2
cd "$root" || exit 2

# Each program folder and the folders whose headers it may include besides its own.
declare -A uses=()
folders=()
while read -r folder _ used; do
    [[ -z $folder || $folder == \#* ]] && continue
    uses[$folder]=$used
    folders+=("$folder")
done <program-folders.txt || exit 2
((${#folders[@]})) || { echo "check-layers.sh: no folders in program-folders.txt" >&2; exit 2; }

status=0
fail() {
    echo "$1" >&2
    status=1
}

# includes FILE...: "FILE<TAB>LINE<TAB>KIND<TAB>NAME" for each include, KIND q ("name"), a
# (<name>) or m (a macro). Continued lines are joined first, and space may stand around the "#".
includes() {
    awk '{
        n = FILENAME "\t" FNR; line = $0
        while (line ~ /\\$/ && (getline next_line) > 0)
            line = substr(line, 1, length(line) - 1) next_line
        if (!match(line, /^[ \t]*#[ \t]*(include|include_next|import)[ \t]*/))
            next
        rest = substr(line, RLENGTH + 1)
        if (match(rest, /^"[^"]*"/))
            print n "\tq\t" substr(rest, 2, RLENGTH - 2)
        else if (match(rest, /^<[^>]*>/))
            print n "\ta\t" substr(rest, 2, RLENGTH - 2)
        else
            print n "\tm\t" rest
    }' "$@"
}

# resolve FILE KIND NAME: the tree's file (relative to ROOT) that the include takes, in REPLY;
# empty when it takes none of the tree's. realpath only where a link lies on the way.
resolve() {
    local file=$1 kind=$2 name=$3 candidate part path parts
    REPLY=
    local places=("")
    [[ $kind == q ]] && places=("${file%/*}/" "")
    for place in "${places[@]}"; do
        candidate=$place$name
        [[ -f $candidate ]] || continue
        path=
        IFS=/ read -ra parts <<<"$candidate"
        for part in "${parts[@]}"; do
            path+=$part
            if [[ -L $path ]]; then
                candidate=$(realpath -e "$candidate") || return
                [[ $candidate == "$root"/* ]] && REPLY=${candidate#"$root"/}
                return
            fi
            path+=/
        done
        candidate=/$candidate/
        while [[ $candidate == */./* || $candidate == *//* ]]; do
            candidate=${candidate//\/.\//\/}
            candidate=${candidate//\/\///\/}
        done
        candidate=${candidate#/}
        REPLY=${candidate%/}
        return
    done
}

mysql_users=()
files=()
while IFS= read -r -d '' file; do
    files+=("$file")
done < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' \) \
    \( -type f -o -type l \) -print0 | sort -z)
while IFS=$'\t' read -r file line kind name; do
    folder=${file%%/*}
    allowed=" $folder ${uses[$folder]} "
    where="$file:$line: #include $name"
    if [[ $kind == m ]]; then
        fail "$where: an include names its file literally, so that it can be judged"
        continue
    fi
    if [[ /$name/ == */../* ]]; then
        fail "$where: \"..\" in an include; name the file from the project root"
        continue
    fi
    if [[ $kind == a && $name =~ ^mysql(\.h$|/) ]]; then
        mysql_users+=("$file")
    fi
    if [[ $folder == data && $kind == a && $name =~ ^(Qt(Gui|Widgets)/|QWidget|QApplication) ]]; then
        fail "$where: data/ knows no window or widget"
    fi
    resolve "$file" "$kind" "$name"
    target=$REPLY
    if [[ -z $target ]]; then
        [[ $kind == q ]] && fail "$where: names no file of the tree"
        continue
    fi
    target_folder=${target%%/*}
    if [[ -z ${uses[$target_folder]+set} ]]; then
        fail "$where: takes $target, which is outside the program's folders"
    elif [[ $allowed != *" $target_folder "* ]]; then
        fail "$where: takes $target; $folder/ may include only from: $folder ${uses[$folder]}"
    fi
done < <(includes "${files[@]}")

mysql=$(printf '%s\n' "${mysql_users[@]}" | sort -u)
expected=$(printf '%s\n' data/ConnectOption.cpp data/ConnectSecurity.cpp data/LoginMethods.cpp \
    data/TMyConnection.cpp)
if [[ $mysql != "$expected" ]]; then
    fail "<mysql.h> belongs to the connection's files only; found in:"$'\n'"$mysql"
fi
[[ $status -eq 0 ]] && echo "layers: every include points the one way"
exit "$status"
