#!/usr/bin/env bash
# wine-test.sh DIR BINARY [ARGS...]: runs one Windows test program under Wine with the test
# servers' environment. The prefix (WINEPREFIX) and the display come from scripts/windows.
# Each case Qt Test skips is added, with its reason, to ORVALIN_WINE_SKIPS. Beside the test runs
# wine-bed.sh, which stops, kills and starts servers for it on Linux.
set -uo pipefail
dir=${1:?usage: wine-test.sh DIR BINARY [ARGS...]}
shift
# shellcheck source=/dev/null # the test servers' env file, written when they start
[[ -r $dir/env ]] && . "$dir/env"
# Wine drops QT_* from what it passes on; WINEQT_* arrive as QT_*. Qt Test writes to the
# debugger's channel on Windows unless told to use stderr.
export WINEQT_FORCE_STDERR_LOGGING=1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log=$(mktemp)
# Below the suite's folder (wine-suite.sh stops what a test killed at its time-out left there),
# and short: the servers of a test's private pair have their Unix sockets below it.
export ORVALIN_WINE_BED
ORVALIN_WINE_BED=$(mktemp -d "${ORVALIN_WINE_BEDS:-/tmp}/bed.XXXXXX")
"$here/wine-bed.sh" "$ORVALIN_WINE_BED" &
bed_pid=$!
# shellcheck disable=SC2317 # run by the trap
end_bed() {
    kill "$bed_pid" 2>/dev/null
    wait "$bed_pid" 2>/dev/null
    "$here/wine-bed.sh" --clean "$ORVALIN_WINE_BED"
    rm -f "$log"
}
trap end_bed EXIT
# Unbuffered, so that a test killed at its time-out still shows how far it came.
wine "$@" 2>&1 | sed -u 's/\r//g' | tee "$log"
status=${PIPESTATUS[0]}
grep '^SKIP' "$log" >>"${ORVALIN_WINE_SKIPS:-/dev/null}" || true
exit "$status"
