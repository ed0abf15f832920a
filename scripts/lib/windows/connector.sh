# shellcheck shell=bash disable=SC2034,SC2154 # reads common.sh's variables, sets win_mariadb for program.sh
# MariaDB Connector/C for Windows from Debian's mariadb source package (its libmariadb/), with
# Schannel for TLS, kept in the cache like Qt. Sourced after common.sh; sets win_mariadb.

win_mariadb_options=(
    -DCMAKE_BUILD_TYPE=Release -DWITH_SSL=SCHANNEL -DWITH_CURL=OFF -DWITH_UNIT_TESTS=OFF
    -DWITH_EXTERNAL_ZLIB=OFF
    # Nothing is loaded from a plugin folder at run time: ed25519 is linked in, and the methods
    # that may send the password itself are left out. The program registers its own
    # caching_sha2_password and sha256_password (data/LoginMethods.cpp), which it cannot do
    # under a name the library already holds.
    -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=OFF
    -DCLIENT_PLUGIN_SHA256_PASSWORD=OFF -DCLIENT_PLUGIN_DIALOG=OFF
    -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=OFF -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF
)

win_mariadb_build() {
    local version key prefix work
    # The client library of the same release as the installed server.
    version=$(win_installed_version libmariadb-dev)
    key=$( { echo "$version"; printf '%s\n' "${win_mariadb_options[@]}"; cat "$win_toolchain";
             x86_64-w64-mingw32-gcc-posix --version | head -1; } | sha256sum | cut -c1-12)
    prefix=$win_cache/mariadb-${version//[:+~]/_}-$key
    win_mariadb=$prefix
    if [[ -f $prefix/.complete ]]; then
        win_log "Connector/C $version from the cache ($prefix)"
        return 0
    fi
    rm -rf "$win_cache"/mariadb-* "$win_cache/mariadb-build"
    work=$win_cache/mariadb-build
    win_log "building Connector/C $version for Windows (once)"
    win_fetch_source mariadb "$version" "$work/src"
    win_log "Connector/C from mariadb $win_fetched_version"
    cmake -S "$work/src/libmariadb" -B "$work/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${win_mariadb_options[@]}" >"$work/configure.log"
    win_build "Connector/C" "$work/build" "$work/build.log" || return 1
    cmake --install "$work/build" >/dev/null
    # Connector/C installs no pkg-config file on Windows; the program's build looks for one.
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/libmariadb.pc" <<PC
Name: libmariadb
Description: MariaDB Connector/C for Windows
Version: ${win_fetched_version#*:}
Cflags: -I$prefix/include/mariadb
Libs: -L$prefix/lib/mariadb -llibmariadb
PC
    echo "mariadb $win_fetched_version" >"$prefix/SOURCE"
    touch "$prefix/.complete"
    rm -rf "$work"
}
