# The program and its tests cross-built for Windows against the cached Qt and Connector/C, and
# what they need at run time gathered beside them. Sourced after qt.sh and connector.sh.

win_configure() {
    local build=$1
    shift
    PKG_CONFIG_LIBDIR=$win_mariadb/lib/pkgconfig PKG_CONFIG_PATH= \
        cmake -S "$win_root" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_FIND_ROOT_PATH="$win_qt;$win_mariadb" -DCMAKE_PREFIX_PATH="$win_qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
        -DORVALIN_BUILD_BENCH=OFF "$@" >/dev/null
}

# Copies into $1 the DLLs a program there needs: Qt's, the windows platform plugin and the
# Vista style, Connector/C and the MinGW runtime; and Qt's Russian translations. With a second
# argument "tests", Qt Test too.
win_deploy() {
    local dest=$1 gcc_dir
    gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    mkdir -p "$dest/platforms" "$dest/styles" "$dest/translations"
    cp "$win_qt"/bin/Qt6Core.dll "$win_qt"/bin/Qt6Gui.dll "$win_qt"/bin/Qt6Widgets.dll "$dest/"
    [[ ${2:-} != tests ]] || cp "$win_qt"/bin/Qt6Test.dll "$dest/"
    cp "$win_qt"/plugins/platforms/qwindows.dll "$dest/platforms/"
    cp "$win_qt"/plugins/styles/qwindowsvistastyle.dll "$dest/styles/"
    cp "$win_mariadb"/lib/mariadb/libmariadb.dll "$dest/"
    cp "$gcc_dir"/libstdc++-6.dll "$gcc_dir"/libgcc_s_seh-1.dll \
        /usr/$win_triplet/lib/libwinpthread-1.dll "$dest/"
    # Qt's Windows build carries no translations; Debian's are the same release's.
    cp /usr/share/qt6/translations/qtbase_ru.qm "$dest/translations/"
}

# Qt finds its plugins and translations beside the program, not under the prefix it was built for.
win_qt_conf() {
    printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$1/qt.conf"
}
