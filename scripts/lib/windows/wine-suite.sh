#!/usr/bin/env bash
# wine-suite.sh BUILD: inside the test run's private network namespace, runs the Windows build's
# tests under Wine on one Xvfb display, then the whole-program and installer tests; prints one
# "N passed, N failed" line for all of them and exits non-zero when any failed.
set -uo pipefail
build=${1:?usage: wine-suite.sh BUILD}
win_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$win_root/scripts/lib/windows/common.sh"
source "$win_root/scripts/lib/windows/wine.sh"

ip link set lo up
mount --bind "$build/nsswitch.conf" /etc/nsswitch.conf
win_xvfb || exit 1
# The prefix's wineserver starts here, so every socket Wine makes is in this namespace.
win_wine_prefix "$build/wine-prefix"
# One wineserver and Wine's own services for the whole run, started away from any test's output:
# a test's pipe they held would never close.
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1 </dev/null
# The folders of the tests' helpers (wine-bed.sh), cleaned at the end of what a test killed at its
# time-out left.
export ORVALIN_WINE_BEDS
ORVALIN_WINE_BEDS=$(mktemp -d /tmp/orvalin-beds.XXXXXX)
trap 'wineserver -k 2>/dev/null; win_xvfb_stop; "$win_root/scripts/lib/windows/wine-bed.sh" --clean "$ORVALIN_WINE_BEDS"' EXIT
export ORVALIN_WINE_SKIPS=$build/wine-skips.txt
: >"$ORVALIN_WINE_SKIPS"

passed=0 failed=0
# ctest's own closing line for the unit, data and window tests.
(cd "$build" && ctest --output-on-failure -j 1 "$@") | tee "$build/ctest.log"
read -r total failures < <(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\)/\2 \1/p' \
    "$build/ctest.log")
passed=$((passed + ${total:-0} - ${failures:-0}))
failed=$((failed + ${failures:-1}))
[[ -z ${total:-} ]] && win_log "ctest reported no result"

# The whole program, its installer and its signing, each one check.
for check in ${ORVALIN_WINE_CHECKS-wine-e2e.sh wine-msi.sh sign-check.sh}; do
    if "$win_root/scripts/lib/windows/$check" "$build"; then
        passed=$((passed + 1))
    else
        win_log "$check failed"
        failed=$((failed + 1))
    fi
done

if [[ -s $ORVALIN_WINE_SKIPS ]]; then
    echo "windows: skipped under Wine, with the reason:"
    sed 's/^/  /' "$ORVALIN_WINE_SKIPS"
fi
echo "windows: $passed passed, $failed failed"
((failed == 0))
