#!/usr/bin/env bash
# run-test.sh [--shared] [--own-network] DIR MODE BINARY [ARGS...]: runs one test binary with the
# test servers' environment.
#   MODE offscreen: Qt's offscreen platform.   MODE xvfb: a private Xvfb display for this test only.
#   MODE plain: neither (a script).
#   --shared: what the test starts belongs to the run (the cluster's nodes), not to the test.
#   --own-network: the test has a network of its own, only its loopback up: the program always
#   connects to port 3306, and every test that starts a server there gets a port 3306 of its own.
set -uo pipefail

# Everything the test starts, servers in sessions of their own included, lives in a PID namespace
# whose first process is this script: however the test ends (a crash, ctest's time-out, which
# kills this script), nothing it started outlives it. The namespace's /proc shows only its own.
shared=0 own_network=0
args=("$@")
while [[ ${1:-} == --* ]]; do
    case $1 in
    --shared) shared=1 ;;
    --own-network) own_network=1 ;;
    *) break ;;
    esac
    shift
done
if ((!shared && $$ != 1)); then
    isolate=(unshare --pid --fork --kill-child --mount-proc)
    ((own_network)) && isolate+=(--net)
    if "${isolate[@]}" true 2>/dev/null; then
        exec "${isolate[@]}" -- "$0" "${args[@]}"
    fi
    echo "run-test.sh: no PID namespace here: what the test starts may outlive it" >&2
    ((own_network)) && echo "run-test.sh: nor a network of its own: port 3306 is the machine's" >&2
fi
if ((own_network && $$ == 1)); then
    ip link set lo up || exit 1
fi

dir=${1:?usage: run-test.sh [--shared] [--own-network] DIR MODE BINARY [ARGS...]}
mode=${2:?missing MODE}
shift 2
[[ $# -ge 1 ]] || { echo "run-test.sh: missing BINARY" >&2; exit 2; }

[[ -r $dir/env ]] && . "$dir/env"

# Nothing of the test may write into the user's home. The scratch folder sits in the build folder
# beside DIR, so that even a killed test leaves nothing outside it.
mkdir -p "$(dirname "$dir")"
scratch=$(mktemp -d "$(dirname "$dir")/test-home.XXXXXX") || exit 1
chmod 700 "$scratch"
mkdir "$scratch/tmp"
export HOME=$scratch XDG_RUNTIME_DIR=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export TMPDIR=$scratch/tmp
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# The Russian alphabet, with "№", on keycodes 150-185, which Xvfb leaves to multimedia keys.
cyrillic_keys() {
    local code=150 letter
    for letter in a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha tse \
        che sha shcha hardsign yeru softsign e yu ya; do
        echo "keycode $code = Cyrillic_$letter Cyrillic_${letter^^}"
        code=$((code + 1))
    done
    echo "keycode $code = numerosign numerosign"
}

child= xvfb=
# On every way out: in the PID namespace, every other process in it ends (the test's servers
# and display with the test); otherwise the test and its display. Then the scratch folder goes.
finish() {
    if (($$ == 1)); then
        kill -KILL -1 2>/dev/null
    else
        kill -TERM $child $xvfb 2>/dev/null
    fi
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT
# A timeout of ctest stops this script: take the test and its display down with it.
trap 'exit 143' TERM INT
status=1
run() {
    "$@" &
    child=$!
    wait "$child"
    status=$?
}

case $mode in
plain)
    run "$@"
    ;;
offscreen)
    export QT_QPA_PLATFORM=offscreen
    run "$@"
    ;;
xvfb)
    # In the test's own mount namespace its display's socket folder is a tmpfs of its own, and
    # Xvfb keeps no lock file: a lock names its server by a process number, which means nothing
    # in another test's PID namespace, so Xvfb would take a running test's display for a stale one
    # and two tests would share one server. Beside tests in the same network a number may still be
    # taken there (its abstract socket): Xvfb then ends at once (-nopn), and another is tried.
    private=0
    if (($$ == 1)) && mkdir -p /tmp/.X11-unix &&
        mount -t tmpfs -o mode=1777,size=64k orvalin-x11 /tmp/.X11-unix 2>/dev/null; then
        private=1
    fi
    display=
    for ((tries = 0; tries < 20 && ${#display} == 0; tries++)); do
        n=$((100 + SRANDOM % 900))
        lock=(-nolock)
        if ((!private)); then
            [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
            lock=()
        fi
        : >"$scratch/xvfb.display"
        # -displayfd: the number is written once the server takes connections.
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -nopn "${lock[@]}" -displayfd 3 \
            3>"$scratch/xvfb.display" >"$scratch/xvfb.log" 2>&1 &
        xvfb=$!
        for ((i = 0; i < 200; i++)); do
            [[ -s $scratch/xvfb.display ]] && { display=$n; break; }
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.05
        done
        [[ -n $display ]] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
    done
    if [[ -z $display ]]; then
        echo "run-test.sh: Xvfb did not start" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$display QT_QPA_PLATFORM=xcb
    # xdotool types a letter the keymap lacks by remapping a spare key for that letter just before
    # the key press, and a program that reads the press before the new map gets another letter or
    # none. Every Cyrillic letter has a key of its own from the start, so nothing is remapped.
    cyrillic_keys >"$scratch/keys.xmodmap" && xmodmap "$scratch/keys.xmodmap" || {
        echo "run-test.sh: could not give the Cyrillic letters keys of their own" >&2
        exit 1
    }
    run "$@"
    ;;
*)
    echo "run-test.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
exit "$status"
