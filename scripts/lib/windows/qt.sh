# shellcheck shell=bash disable=SC2034,SC2154 # reads common.sh's variables, sets win_qt for program.sh
# Qt's qtbase cross-built for Windows, trimmed to what the program needs, kept in the cache under
# a key made of the version, the configure options and the compiler: reused while the key holds.
# Sourced after common.sh; sets win_qt to the prefix.

win_qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
    # Debian's tarball lacks wintab; qwindows.dll needs DirectWrite's font database but not 1.1.
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d1_1=OFF
    -DFEATURE_accessibility=ON
)

win_qt_build() {
    local version key prefix build src
    version=$(win_installed_version qt6-base-dev)
    key=$( { echo "$version"; printf '%s\n' "${win_qt_options[@]}"; cat "$win_toolchain";
             x86_64-w64-mingw32-g++-posix --version | head -1; } | sha256sum | cut -c1-12)
    prefix=$win_cache/qt-${version//[:+~]/_}-$key
    win_qt=$prefix
    if [[ -f $prefix/.complete ]]; then
        win_log "Qt $version from the cache ($prefix)"
        return 0
    fi
    # A prefix of another key, or one left half-built, is stale.
    rm -rf "$win_cache"/qt-* "$win_cache/qt-build"
    src=$win_cache/qt-build/src
    build=$win_cache/qt-build/build
    win_log "building Qt $version for Windows (once; $win_jobs jobs)"
    win_fetch_source qt6-base "$version" "$src"
    # Debian's Qt is the host half of the cross build (moc, rcc): the versions must be the same.
    if [[ $win_fetched_version != "$version" ]]; then
        win_log "the archive has no qt6-base $version source, the installed Qt's; stopping"
        return 1
    fi
    cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        "${win_qt_options[@]}" >"$win_cache/qt-build/configure.log"
    # Its warnings are Qt's own: kept in the log, shown only when the build fails.
    win_build "Qt" "$build" "$win_cache/qt-build/build.log" || return 1
    cmake --install "$build" >/dev/null
    touch "$prefix/.complete"
    rm -rf "$win_cache/qt-build"
}
