# shellcheck shell=bash
# scripts/lib/server-roots.sh, sourced by scripts/test and scripts/test-sanitize: minimal Debian
# roots that hold the newer servers an office runs (Debian 12 has only MariaDB 10.11), made with
# debootstrap from this machine's own Debian mirror into a cache outside the clone, and reused
# while the archive's versions of their server packages hold:
#   ${ORVALIN_SERVER_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/orvalin-servers}/NAME
#     mysql    sid with mysql-server-core (MySQL 9.7)
#     mariadb  trixie with mariadb-server-core (MariaDB 11.8), and the parsec and ed25519 login
#              plugins, which come in mariadb-server (unpacked: installing it wants services)
# They are made before a test run enters its own network, which reaches no mirror. A root that
# cannot be made leaves NAME.unavailable with the reason, and the tests that need it skip, saying
# so; a root made before stays in use while the archive cannot be asked.
#   server_roots [LOG]  makes or checks every root (what it did in LOG, else on stderr); exports
#                       ORVALIN_SERVER_ROOTS; never fails the caller
#   server_roots_start LOG, server_roots_wait: the same in the background (beside a build); the
#                       wait shows LOG
# Needs root (debootstrap, chroot).

# shellcheck source=scripts/lib/apt-mirror.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt-mirror.sh"

server_root_cache() {
    echo "${ORVALIN_SERVER_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/orvalin-servers}"
}

# Runs a command inside ROOT with a clean environment.
in_server_root() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# The versions of PACKAGES installed in ROOT, one "name=version" a line.
server_root_versions() {
    local root=$1
    shift
    # shellcheck disable=SC2016 # dpkg-query's own fields
    in_server_root "$root" dpkg-query -W -f='${Package}=${Version}\n' "$@" 2>/dev/null
}

# Whether the archive still has the versions ROOT was made with: 0 yes, 1 no, 2 cannot tell.
server_root_current() {
    local root=$1 line candidate
    cp -L --remove-destination /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    timeout 120 chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        apt-get update -qq >/dev/null 2>&1 || return 2
    while read -r line; do
        candidate=$(in_server_root "$root" apt-cache policy "${line%%=*}" |
            awk '$1 == "Candidate:" { print $2 }')
        [[ $candidate == "${line#*=}" ]] || return 1
    done <"$root/.orvalin-root"
    return 0
}

# make_server_root NAME SUITE MIRROR PACKAGE...: makes the root afresh into NAME.new, then puts it
# in place of NAME. The first PACKAGE is the server, whose version the root keeps to.
make_server_root() {
    local name=$1 suite=$2 mirror=$3
    shift 3
    local cache root new
    cache=$(server_root_cache)
    root=$cache/$name new=$cache/$name.new
    rm -rf --one-file-system "$new"
    mkdir -p "$cache/archives"
    local include
    include=$(IFS=,; echo "$*")
    if ! timeout 300 debootstrap --variant=minbase --include="$include" --cache-dir="$cache/archives" \
        "$suite" "$new" "$mirror" >"$cache/$name.log" 2>&1; then
        echo "debootstrap of $suite with $include failed (log: $cache/$name.log)"
        return 1
    fi
    cp -L --remove-destination /etc/resolv.conf "$new/etc/resolv.conf"
    apt_validity_as_here "$new"
    if [[ $name == mariadb ]]; then
        # The login plugins of the same version, from the package that would start a service.
        if ! (timeout 300 chroot "$new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            sh -c 'apt-get update -qq && cd /tmp && apt-get download -qq mariadb-server &&
                mkdir /tmp/server && dpkg-deb -x /tmp/mariadb-server_*.deb /tmp/server &&
                cd /tmp/server && find . -name auth_parsec.so -o -name auth_ed25519.so |
                    xargs -r cp --parents -t / && cd / && rm -rf /tmp/server /tmp/*.deb' &&
            [[ -n $(find "$new/usr/lib" -name auth_parsec.so) ]]) >>"$cache/$name.log" 2>&1; then
            echo "the parsec plugin of mariadb-server could not be unpacked (log: $cache/$name.log)"
            return 1
        fi
    fi
    # Data folders of the tests' servers go here, inside the root that runs them.
    mkdir -p "$new/srv/orvalin"
    server_root_versions "$new" "$1" >"$new/.orvalin-root"
    [[ -s $new/.orvalin-root ]] || { echo "$1 is not installed in the new root"; return 1; }
    rm -rf --one-file-system "$root"
    mv "$new" "$root"
}

# ensure_server_root NAME SUITE MIRROR PACKAGE...: the root as it stands, or made anew.
ensure_server_root() {
    local name=$1 suite=$2 mirror=$3
    local cache root reason started=$SECONDS
    cache=$(server_root_cache)
    root=$cache/$name
    if [[ -s $root/.orvalin-root ]]; then
        local current=0
        server_root_current "$root" || current=$?
        # Server folders a killed test left behind (a live test's folder is younger).
        find "$root/srv/orvalin" -mindepth 1 -maxdepth 1 -mmin +720 -exec rm -rf --one-file-system {} + \
            2>/dev/null || true
        if ((current == 0)); then
            echo "server roots: $name: $(tr '\n' ' ' <"$root/.orvalin-root")(kept, the archive's; $((SECONDS - started)) s)"
            rm -f "$cache/$name.unavailable"
            return 0
        fi
        if ((current == 2)); then
            echo "server roots: $name: the archive could not be asked; kept $(tr '\n' ' ' <"$root/.orvalin-root")"
            rm -f "$cache/$name.unavailable"
            return 0
        fi
        echo "server roots: $name: the archive has a newer $(head -n1 "$root/.orvalin-root" | cut -d= -f1); making the root again"
    fi
    if [[ -z $mirror ]]; then
        reason="apt's sources here name no Debian mirror (ORVALIN_DEBIAN_MIRROR sets one)"
    elif ! reason=$(make_server_root "$name" "$suite" "$mirror" "${@:4}"); then
        :
    else
        echo "server roots: $name: made $(tr '\n' ' ' <"$root/.orvalin-root")in $((SECONDS - started)) s"
        rm -f "$cache/$name.unavailable"
        return 0
    fi
    rm -rf --one-file-system "$cache/$name.new"
    if [[ -s $root/.orvalin-root ]]; then
        echo "server roots: $name: not made again ($reason); kept $(tr '\n' ' ' <"$root/.orvalin-root")"
        return 0
    fi
    echo "server roots: $name: not made: $reason"
    printf 'the %s root (%s) could not be made: %s\n' "$name" "$suite" "$reason" >"$cache/$name.unavailable"
}

server_roots() {
    local log=${1:-/dev/stderr} cache
    cache=$(server_root_cache)
    export ORVALIN_SERVER_ROOTS=$cache
    {
        if [[ $(id -u) -ne 0 ]] || ! command -v debootstrap >/dev/null; then
            mkdir -p "$cache" 2>/dev/null || true
            for name in mysql mariadb; do
                [[ -s $cache/$name/.orvalin-root ]] ||
                    echo "the $name root could not be made: debootstrap needs root" >"$cache/$name.unavailable"
            done
            echo "server roots: not checked (needs root and debootstrap)"
            return 0
        fi
        mkdir -p "$cache"
        local mirror
        mirror=$(debian_mirror)
        # scripts/test and scripts/test-sanitize may run side by side: one makes, the other waits.
        (
            flock -w 1800 9 || { echo "server roots: another run holds $cache/.lock"; exit 0; }
            ensure_server_root mysql sid "$mirror" mysql-server-core mysql-client-core &
            ensure_server_root mariadb trixie "$mirror" mariadb-server-core mariadb-client-core &
            wait
        ) 9>"$cache/.lock"
    } >>"$log" 2>&1
    return 0
}

server_roots_start() {
    server_roots_log=$1
    : >"$server_roots_log"
    ORVALIN_SERVER_ROOTS=$(server_root_cache)
    export ORVALIN_SERVER_ROOTS
    server_roots "$server_roots_log" &
    server_roots_job=$!
}

server_roots_wait() {
    wait "$server_roots_job" || true
    cat "$server_roots_log"
}
