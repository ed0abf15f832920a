#!/usr/bin/env bash
# wine-bed.sh DIR: beside one Windows test under Wine, does on Linux what the test asks of the
# test run's servers and network (tests/support/win/ServerControl.cpp). A request is a file
# DIR/N.req, one word a line; its exit status is written to DIR/N.done. Runs until killed.
# wine-bed.sh --clean DIR...: stops the servers of every private pair left below each DIR and
# removes it.
set -uo pipefail
shopt -s nullglob
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
support=$here/../../../tests/support
bed=${1:-}

# Only the test's own servers are signalled: a mariadbd whose files lie below the folder.
is_server() {
    [[ $1 =~ ^[0-9]+$ && $(cat "/proc/$1/comm" 2>/dev/null) == mariadbd ]] &&
        grep -qa -- "=$bed/" "/proc/$1/cmdline" 2>/dev/null
}
# Every thread of the process stopped: kill returns before they all have.
stopped() {
    local stat any=
    for stat in /proc/"$1"/task/*/stat; do
        stat=$(<"$stat") 2>/dev/null || continue
        stat=${stat##*) }
        [[ ${stat:0:1} == [Tt] ]] || return 1
        any=1
    done
    [[ -n $any ]]
}
gone() { ! kill -0 "$1" 2>/dev/null; }
# await TENTHS CHECK ARGS...: polls CHECK for up to TENTHS tenths of a second.
await() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        "${@:2}" && return 0
        sleep 0.01
    done
    return 1
}

serve() {
    case ${1:-} in
    pause) is_server "$2" && kill -STOP "$2" && await 50 stopped "$2" ;;
    resume) is_server "$2" && kill -CONT "$2" ;;
    end) is_server "$2" && [[ $3 == KILL || $3 == TERM ]] && kill "-$3" "$2" && await 100 gone "$2" ;;
    alive) is_server "$2" ;;
    start) "$here/wine-db-start.sh" "$2" ;;
    stop) "$support/db-stop.sh" "$2" ;;
    restart) "$support/db-restart.sh" "${@:2}" ;;
    drop)
        [[ $2 =~ ^[0-9]+$ ]] &&
            nft "add table inet orvalin_drop_$2; " \
                "add chain inet orvalin_drop_$2 output { type filter hook output priority 0; }; " \
                "add rule inet orvalin_drop_$2 output tcp dport $2 drop; " \
                "add rule inet orvalin_drop_$2 output tcp sport $2 drop"
        ;;
    undrop) [[ $2 =~ ^[0-9]+$ ]] && nft delete table inet "orvalin_drop_$2" ;;
    *)
        echo "wine-bed: unknown request '${1:-}'" >&2
        return 2
        ;;
    esac
}

if [[ ${1:-} == --clean ]]; then
    shift
    for bed in "$@"; do
        bed=$(realpath -m "$bed")
        for pair in "$bed"/pair-*/db "$bed"/*/pair-*/db; do
            [[ -d $pair ]] || continue
            # A stopped server would not end on SIGTERM.
            for pid in "$pair"/*/server.pid; do
                pid=$(<"$pid")
                is_server "$pid" && kill -CONT "$pid"
            done
            "$support/db-stop.sh" "$pair"
        done
        rm -rf "$bed"
    done
    exit 0
fi
[[ -n $bed ]] || { echo "usage: wine-bed.sh DIR | --clean DIR..." >&2; exit 2; }
bed=$(realpath "$bed")
# A FIFO nobody writes: reading it with a time-out waits without starting a process.
mkfifo "$bed/.tick"
exec {tick}<>"$bed/.tick"
while [[ -d $bed ]]; do
    for request in "$bed"/*.req; do
        mapfile -t words <"$request"
        rm -f "$request"
        serve "${words[@]}" </dev/null >&2
        echo "$?" >"${request%.req}.status"
        mv "${request%.req}.status" "${request%.req}.done"
    done
    read -r -t 0.01 -u "$tick" || true
done
