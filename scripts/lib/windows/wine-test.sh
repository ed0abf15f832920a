#!/usr/bin/env bash
# wine-test.sh DIR BINARY [ARGS...]: runs one Windows test program under Wine with the test
# servers' environment. The prefix (WINEPREFIX) and the display come from scripts/windows.
# Each case Qt Test skips is added, with its reason, to ORVALIN_WINE_SKIPS.
set -uo pipefail
dir=${1:?usage: wine-test.sh DIR BINARY [ARGS...]}
shift
[[ -r $dir/env ]] && . "$dir/env"
# Wine drops QT_* from what it passes on; WINEQT_* arrive as QT_*. Qt Test writes to the
# debugger's channel on Windows unless told to use stderr.
export WINEQT_FORCE_STDERR_LOGGING=1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$@" 2>&1 | tr -d '\r' | tee "$log"
status=${PIPESTATUS[0]}
grep '^SKIP' "$log" >>"${ORVALIN_WINE_SKIPS:-/dev/null}" || true
exit "$status"
