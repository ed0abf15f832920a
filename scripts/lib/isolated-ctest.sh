# Sourced by scripts/test and scripts/test-sanitize: isolated_ctest BUILD_DIR [CTEST ARGS...]
# runs ctest in BUILD_DIR inside a private network namespace with only the loopback interface
# up, where host names resolve from /etc/hosts alone: a name that must not resolve fails at once
# instead of waiting on a name server that cannot be reached (and is never asked).
isolated_ctest() {
    local build=$1
    shift
    local isolate
    if [[ $(id -u) -eq 0 ]]; then
        isolate=(unshare --net --mount)
    elif unshare --map-root-user --net --mount true 2>/dev/null; then
        isolate=(unshare --map-root-user --net --mount)
    else
        cat >&2 <<'MSG'
The tests run in a private network namespace (unshare --net), and this user may not create one
(unprivileged user namespaces are disabled here). Run the tests as root instead:

    sudo scripts/test

MSG
        return 1
    fi
    sed 's/^hosts:.*/hosts: files/' /etc/nsswitch.conf >"$build/nsswitch.conf"
    (cd "$build" && "${isolate[@]}" bash -c 'ip link set lo up &&
        mount --bind nsswitch.conf /etc/nsswitch.conf &&
        exec ctest --output-on-failure -j "$0" "$@"' "$(nproc)" "$@")
}
