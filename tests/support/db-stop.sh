#!/usr/bin/env bash
# db-stop.sh DIR: stops the servers that db-start.sh started under DIR and removes DIR.
# Works on whatever a half-finished start left behind.
set -uo pipefail

dir=${1:?usage: db-stop.sh DIR}
[[ -e $dir ]] || exit 0
dir=$(cd "$dir" && pwd)
if [[ ! -e $dir/.orvalin-testdb ]]; then
    echo "db-stop: $dir is not a test-server folder; not touching it" >&2
    exit 1
fi

pids=()
for f in "$dir"/*/server.pid "$dir"/*/mariadbd.pid; do
    [[ -s $f ]] || continue
    pid=$(<"$f")
    [[ $pid =~ ^[0-9]+$ ]] || continue
    # Only our own servers: the PID must still belong to a mariadbd using this folder.
    grep -qa -- "$dir" "/proc/$pid/cmdline" 2>/dev/null || continue
    kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
done
for ((i = 0; i < 100 && ${#pids[@]} > 0; i++)); do
    alive=()
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
    pids=("${alive[@]}")
    ((${#pids[@]} > 0)) && sleep 0.1
done
for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
((${#pids[@]} > 0)) && sleep 0.2
rm -rf -- "$dir"
