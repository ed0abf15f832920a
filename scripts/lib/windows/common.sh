# shellcheck shell=bash disable=SC2034 # its variables are for the scripts that source it
# Shared by the Windows edition's scripts: where the cache lives, the cross tools, and Debian's
# source packages fetched through a private apt state (the machine's apt setup is left as it is).

win_cache=${ORVALIN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvalin-windows}
win_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
win_jobs=${ORVALIN_WINDOWS_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
win_triplet=x86_64-w64-mingw32
win_toolchain=$win_lib/mingw-toolchain.cmake

win_log() { echo "windows: $*"; }

# The version of an installed Debian package, e.g. the host Qt the cross build must match.
win_installed_version() { dpkg-query -W -f='${Version}' "$1"; }

win_apt_options() {
    local dir=$win_cache/apt
    win_apt_opts=(-o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/none"
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Debug::NoLocking=1
        -o APT::Sandbox::User=root)
}
win_apt() { win_apt_options; apt-get "${win_apt_opts[@]}" "$@"; }
win_apt_cache() { win_apt_options; apt-cache "${win_apt_opts[@]}" "$@"; }

win_apt_update() {
    local dir=$win_cache/apt
    [[ -n ${win_apt_ready:-} ]] && return 0
    mkdir -p "$dir/none" "$dir/lists/partial" "$dir/cache/archives/partial"
    python3 "$win_lib/deb-src.py" >"$dir/sources.list"
    win_apt update -qq
    win_apt_ready=1
}

# Unpacks source package $1 into directory $3: version $2 when the archive still serves it, else
# the newest it does (in win_fetched_version). apt checks the files against the suite's signed
# indexes.
win_fetch_source() {
    local package=$1 version=$2 dest=$3 work candidate
    win_apt_update
    work=$(mktemp -d "$win_cache/src.XXXXXX")
    win_fetched_version=
    for candidate in "$version" $(win_apt_cache showsrc "$package" | sed -n 's/^Version: //p' |
                                  grep -vxF -- "$version" | sort -u -r -V); do
        if (cd "$work" && win_apt source -qq --download-only "$package=$candidate" >/dev/null 2>&1); then
            win_fetched_version=$candidate
            break
        fi
        win_log "$package $candidate is not served by the archive"
        rm -f "$work"/*
    done
    ls "$work"/*.dsc >/dev/null 2>&1 || { win_log "no source of $package could be fetched"; return 1; }
    rm -rf "$dest"
    mkdir -p "$(dirname "$dest")"
    # The .dsc's own signature needs debian-keyring; apt has already checked the files.
    (cd "$work" && dpkg-source -q --no-check -x ./*.dsc "$dest" >/dev/null)
    rm -rf "$work"
}

# win_build WHAT BUILD_DIR LOG: cmake --build into LOG, with a line every minute saying how far
# the build is (ninja's own counter, the last "[N/M]" it wrote) and how long it has taken: the
# cold Qt build takes a quarter of an hour on two cores and would otherwise be silent. On failure,
# the log's end is shown.
win_build() {
    local what=$1 dir=$2 log=$3 started=$SECONDS status=0 ticker
    (
        # sleep's output is not the step's: a pipe it held open would outlast the build.
        while sleep 60 >/dev/null 2>&1; do
            win_log "$what: $(tail -c 4096 "$log" | grep -o '^\[[0-9]*/[0-9]*\]' | tail -n 1)" \
                "after $((SECONDS - started)) s"
        done
    ) &
    ticker=$!
    cmake --build "$dir" --parallel "$win_jobs" >"$log" 2>&1 || status=$?
    kill "$ticker" 2>/dev/null
    wait "$ticker" 2>/dev/null
    if ((status != 0)); then
        tail -n 40 "$log"
        return "$status"
    fi
    win_log "$what: built in $((SECONDS - started)) s"
}
