# shellcheck shell=bash
# scripts/lib/apt.sh, sourced by the scripts that install packages.
#   apt_waiting COMMAND...  an apt-get command (after sudo, if any) that waits up to 10 minutes
#                           for another package manager to finish instead of failing at once
apt_waiting() {
    local log status tries
    log=$(mktemp)
    for ((tries = 1; ; tries++)); do
        status=0
        # apt waits for dpkg's lock itself; it does not wait for the package lists' lock
        # (apt-get update), so a refusal for a lock is tried again.
        "$@" -o DPkg::Lock::Timeout=600 2>"$log" || status=$?
        if ((status != 0 && tries < 60)) && grep -q 'Could not get lock' "$log"; then
            ((tries > 1)) || echo "apt: another package manager holds the lock; waiting" >&2
            sleep 10
            continue
        fi
        cat "$log" >&2
        rm -f "$log"
        return "$status"
    done
}
