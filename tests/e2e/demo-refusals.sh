#!/usr/bin/env bash
# demo-refusals.sh SOURCE_DIR: scripts/demo refuses, with status 1 and a word in both languages,
# before it installs or builds anything (no package query, no cmake run):
#   - without a display (neither DISPLAY nor WAYLAND_DISPLAY, or one that names no display);
#   - with port 3306 held by another listener, which it names and leaves alone.
# Runs only where port 3306 is free to take (in the network of its own that run-test.sh gives it).
set -uo pipefail
src=${1:?usage: demo-refusals.sh SOURCE_DIR}
scratch=$(mktemp -d)
holder=
trap 'kill $holder 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [[ -n $(ss -Htln 'sport = :3306') ]]; then
    echo "port 3306 is taken already: this test runs only in a network of its own (run-test.sh)"
    exit 0
fi

# A cmake and a dpkg-query (what scripts/setup asks first) that only note that they ran.
mkdir "$scratch/bin"
for tool in cmake dpkg-query; do
    printf '#!/bin/sh\ntouch "%s/%s-ran"\n' "$scratch" "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done

# demo CASE EXPECTED... [-- ENV...]: runs scripts/demo with the environment given after --, and
# checks that it refused with every expected text and touched nothing.
demo() {
    local name=$1 expected=() status
    shift
    while [[ $# -gt 0 && $1 != -- ]]; do expected+=("$1"); shift; done
    shift
    rm -f "$scratch"/*-ran
    env -u DISPLAY -u WAYLAND_DISPLAY PATH="$scratch/bin:$PATH" HOME="$scratch" \
        XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch" "$@" "$src/scripts/demo" \
        >"$scratch/out" 2>&1
    status=$?
    sed "s/^/  $name| /" "$scratch/out"
    [[ $status -eq 1 ]] || fail "$name: scripts/demo ended with $status, not 1"
    local text
    for text in "${expected[@]}"; do
        grep -qF -- "$text" "$scratch/out" || fail "$name: no \"$text\""
    done
    local tool
    for tool in cmake dpkg-query; do
        [[ ! -e $scratch/$tool-ran ]] || fail "$name: $tool ran before the refusal"
    done
}

demo "no display" "Нет графического дисплея" "No graphical display" --
demo "a display that is not there" "Нет графического дисплея" "No graphical display" -- \
    DISPLAY=:97 WAYLAND_DISPLAY=wayland-97

# A Wayland socket for the port's case, so that the display check passes; and the port's holder.
# SO_REUSEADDR, as servers bind: the connections of a server that ran here before may linger in
# TIME_WAIT on the port.
/usr/bin/python3 -c '
import socket, sys, time
w = socket.socket(socket.AF_UNIX); w.bind(sys.argv[1]); w.listen(1)
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 3306)); s.listen(1)
print("listening", flush=True); time.sleep(600)' "$scratch/wayland-0" >"$scratch/holder.out" &
holder=$!
for _ in $(seq 200); do
    grep -q listening "$scratch/holder.out" || ! kill -0 $holder 2>/dev/null && break
    sleep 0.05
done
grep -q listening "$scratch/holder.out" || { echo "could not take port 3306" >&2; exit 1; }
demo "port taken" "Порт 3306 уже занят" "Port 3306 is already taken" "python3, pid $holder" -- \
    WAYLAND_DISPLAY=wayland-0
kill -0 "$holder" || fail "the other listener was stopped"

((failures == 0)) || exit 1
echo "passed"
