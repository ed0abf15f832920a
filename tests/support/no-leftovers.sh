#!/usr/bin/env bash
# no-leftovers.sh SOURCE_DIR WORK_DIR: a test that dies leaves no server running. A stand-in test
# starts a MariaDB as the fault tests do (in a session of its own, under its TMPDIR) and dies:
# once by aborting, once killed from outside as ctest's time-out kills run-test.sh.
set -uo pipefail

src=${1:?usage: no-leftovers.sh SOURCE_DIR WORK_DIR}
work=${2:?missing WORK_DIR}/no-leftovers
rm -rf "$work"
mkdir -p "$work"

cat >"$work/dying-test.sh" <<'TEST'
# dying-test.sh SOURCE_DIR WHERE_FILE abort|hang
source "$1/scripts/lib/mariadb-server.sh"
db=$TMPDIR/db
port=$((20000 + SRANDOM % 12768))
mdb_install "$db" && mdb_start "$db" "$port" || exit 1
echo "$db" >"$2"
[[ $3 == abort ]] && kill -ABRT $$
sleep 600
TEST

# True while a process runs with FOLDER in its command line.
running_in() { grep -qa -- "$1" /proc/[0-9]*/cmdline 2>/dev/null; }
# Waits up to 10 s for the server of WHERE_FILE to be gone.
server_gone() {
    local db
    db=$(<"$1") || return 1
    for ((i = 0; i < 100; i++)); do
        running_in "$db" || return 0
        sleep 0.1
    done
    echo "a server still runs in $db:" >&2
    grep -la -- "$db" /proc/[0-9]*/cmdline >&2
    return 1
}
failed=0

"$src/tests/support/run-test.sh" "$work/bed" offscreen \
    bash "$work/dying-test.sh" "$src" "$work/abort.where" abort
status=$?
if [[ ! -s $work/abort.where ]]; then
    echo "the aborting test did not start its server (status $status)" >&2
    exit 1
fi
[[ $status -ne 0 ]] || { echo "the aborted test counted as passed" >&2; failed=1; }
server_gone "$work/abort.where" && echo "aborted test: its server is gone" || failed=1

"$src/tests/support/run-test.sh" "$work/bed" offscreen \
    bash "$work/dying-test.sh" "$src" "$work/kill.where" hang &
runner=$!
for ((i = 0; i < 600; i++)); do
    [[ -s $work/kill.where ]] || ! kill -0 "$runner" 2>/dev/null && break
    sleep 0.05
done
[[ -s $work/kill.where ]] || { echo "the hanging test did not start its server" >&2; exit 1; }
kill -KILL "$runner"
wait "$runner" 2>/dev/null
server_gone "$work/kill.where" && echo "killed test: its server is gone" || failed=1

rm -rf "$work"
exit "$failed"
