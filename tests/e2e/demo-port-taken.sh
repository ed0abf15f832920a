#!/usr/bin/env bash
# demo-port-taken.sh SOURCE_DIR: with port 3306 held by another listener, scripts/demo says so and
# ends with status 1 before it builds anything (no cmake run) and without touching that listener.
# Runs only where port 3306 is free to take (in the network of its own that run-test.sh gives it).
set -uo pipefail
src=${1:?usage: demo-port-taken.sh SOURCE_DIR}
scratch=$(mktemp -d)
holder=
trap 'kill $holder 2>/dev/null; rm -rf "$scratch"' EXIT

if [[ -n $(ss -Htln 'sport = :3306') ]]; then
    echo "port 3306 is taken already: this test runs only in a network of its own (run-test.sh)"
    exit 0
fi
# SO_REUSEADDR, as servers bind: the connections of a server that ran here before may linger in
# TIME_WAIT on the port.
/usr/bin/python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 3306)); s.listen(1)
print("listening", flush=True); time.sleep(600)' >"$scratch/holder.out" &
holder=$!
for _ in $(seq 200); do
    grep -q listening "$scratch/holder.out" || ! kill -0 $holder 2>/dev/null && break
    sleep 0.05
done
grep -q listening "$scratch/holder.out" || { echo "could not take port 3306" >&2; exit 1; }

# A cmake that only notes that it ran.
mkdir "$scratch/bin"
printf '#!/bin/sh\ntouch "%s/cmake-ran"\n' "$scratch" >"$scratch/bin/cmake"
chmod +x "$scratch/bin/cmake"
PATH=$scratch/bin:$PATH HOME=$scratch XDG_CACHE_HOME=$scratch/cache "$src/scripts/demo" \
    >"$scratch/out" 2>&1
status=$?
cat "$scratch/out"
[[ $status -eq 1 ]] || { echo "scripts/demo ended with $status, not 1" >&2; exit 1; }
grep -q 'Порт 3306 уже занят' "$scratch/out" || { echo "no word of the taken port" >&2; exit 1; }
[[ ! -e $scratch/cmake-ran ]] || { echo "scripts/demo built before checking the port" >&2; exit 1; }
kill -0 "$holder" || { echo "the other listener was stopped" >&2; exit 1; }
echo "passed"
