# shellcheck shell=bash
# Sourced by scripts/test and scripts/test-sanitize: isolated_ctest BUILD_DIR SUITE [CTEST ARGS...]
# runs ctest in BUILD_DIR/SUITE (tests: the plain suite; sanitized: the same tests linked to the
# sanitized program) inside a private network namespace with only the loopback interface
# up, where host names resolve from /etc/hosts alone: a name that must not resolve fails at once
# instead of waiting on a name server that cannot be reached (and is never asked).
# The run has a PID namespace of its own too, so no server of it outlives it, and the machine's
# TLS policy folder is covered by an empty one: the tests never follow the site's policy.
isolated_ctest() {
    local build=$1 suite=$2
    shift 2
    local isolate=(unshare --net --mount --pid --fork --kill-child --mount-proc)
    if [[ $(id -u) -ne 0 ]]; then
        if unshare --map-root-user --net --mount --pid --fork true 2>/dev/null; then
            isolate=(unshare --map-root-user "${isolate[@]:1}")
        else
            cat >&2 <<'MSG'
The tests run in a private network namespace (unshare --net), and this user may not create one
(unprivileged user namespaces are disabled here). Run the tests as root instead:

    sudo scripts/test

MSG
            return 1
        fi
    fi
    local policy cover
    policy=$(sed -n 's/^ORVALIN_TLS_POLICY_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
    cover=$(dirname "${policy:-/nonexistent/tls.conf}")
    if [[ $cover == / || $cover == /etc ]] && [[ -e $policy || -L $policy ]]; then
        echo "isolated_ctest: $policy is not in a folder of its own; the tests would follow it" >&2
        return 1
    fi
    sed 's/^hosts:.*/hosts: files/' /etc/nsswitch.conf >"$build/$suite/nsswitch.conf"
    # What scripts/galera-cluster refuses to touch; inside, /proc/1 is the run's own.
    local machine_net
    machine_net=$(readlink /proc/1/ns/net 2>/dev/null || readlink /proc/self/ns/net)
    # ctest is not the last command: the shell stays first in the PID namespace and reaps the
    # servers whose starters have ended.
    # shellcheck disable=SC2016 # expanded by the inner shell
    (cd "$build/$suite" && ORVALIN_MACHINE_NET=$machine_net "${isolate[@]}" bash -c 'ip link set lo up &&
        mount --bind nsswitch.conf /etc/nsswitch.conf &&
        { [[ $1 == / || $1 == /etc || ! -d $1 ]] || mount -t tmpfs -o ro,size=4k,mode=755 orvalin-no-policy "$1"; } &&
        { ctest --output-on-failure -j "$0" "${@:2}"; exit $?; }' "$(nproc)" "$cover" "$@")
}
