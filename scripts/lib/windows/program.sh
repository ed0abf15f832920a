# shellcheck shell=bash disable=SC2154 # reads the variables of common.sh, qt.sh and connector.sh
# The program and its tests cross-built for Windows against the cached Qt and Connector/C, and
# what they need at run time gathered beside them. Sourced after qt.sh and connector.sh.

win_configure() {
    local build=$1 fresh=()
    shift
    # A rebuilt Qt or Connector/C lives under another name: CMake's cache would keep the old one.
    if [[ -f $build/CMakeCache.txt && $(cat "$build/.libraries" 2>/dev/null) != "$win_qt $win_mariadb" ]]; then
        fresh=(--fresh)
    fi
    PKG_CONFIG_LIBDIR=$win_mariadb/lib/pkgconfig PKG_CONFIG_PATH='' \
        cmake "${fresh[@]}" -S "$win_root" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_FIND_ROOT_PATH="$win_qt;$win_mariadb" -DCMAKE_PREFIX_PATH="$win_qt" \
        -DQT_HOST_PATH=/usr "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        -DORVALIN_BUILD_BENCH=OFF "$@" >/dev/null
    echo "$win_qt $win_mariadb" >"$build/.libraries"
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
        "/usr/$win_triplet/lib/libwinpthread-1.dll" "$dest/"
    # Qt's Windows build carries no translations; Debian's are the same release's.
    cp /usr/share/qt6/translations/qtbase_ru.qm "$dest/translations/"
}

# Qt finds its plugins and translations beside the program, not under the prefix it was built for.
win_qt_conf() {
    printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$1/qt.conf"
}

# win_msi BUILD: stages the program with what it needs and the licences beside it, and builds
# BUILD/orvalin-registrator-VERSION-x64.msi with wixl.
win_msi() {
    local build=$1 stage=$1/msi-stage version
    version=$(sed -n 's/^project(orvalin_registrator VERSION \([0-9.]*\).*/\1/p' "$win_root/CMakeLists.txt")
    rm -rf "$stage"
    mkdir -p "$stage/licenses"
    cp "$build/orvalin_registrator.exe" "$stage/"
    win_deploy "$stage"
    win_qt_conf "$stage"
    cp /usr/share/common-licenses/LGPL-3 "$stage/licenses/Qt-LGPL-3.txt"
    cp /usr/share/common-licenses/GPL-3 "$stage/licenses/Qt-GPL-3.txt"
    cp /usr/share/doc/libqt6core6/copyright "$stage/licenses/Qt-copyright.txt"
    cp /usr/share/common-licenses/LGPL-2.1 "$stage/licenses/Connector-C-LGPL-2.1.txt"
    cp /usr/share/doc/libmariadb3/copyright "$stage/licenses/Connector-C-copyright.txt"
    # The C++ runtime (GCC's runtime exception) and winpthreads (MIT) ask for their notices.
    cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright \
        "$stage/licenses/GCC-runtime-copyright.txt"
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/MinGW-w64-copyright.txt"
    {
        echo "Qt (qtbase) and MariaDB Connector/C in this folder are built unmodified from the"
        echo "Debian 12 source packages below; the licences above let you replace their DLLs."
        echo "qt6-base $(win_installed_version qt6-base-dev)"
        cat "$win_mariadb/SOURCE"
    } >"$stage/licenses/SOURCES.txt"
    win_msi_file=$build/orvalin-registrator-$version-x64.msi
    (cd "$stage" && wixl -a x64 -D Version="$version" -o "$win_msi_file" \
        "$win_root/packaging/windows/orvalin-registrator.wxs")
    # The database gets code page 1251 first; the Russian texts then go in as Windows reads them.
    printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$stage/_ForceCodepage.idt"
    (cd "$stage" && msibuild "$win_msi_file" -i _ForceCodepage.idt)
    msibuild "$win_msi_file" \
        -q "UPDATE Property SET Value='Регистратор Орвалин' WHERE Property='ProductName'" \
        -q "UPDATE Shortcut SET Name='ORVALIN|Регистратор Орвалин' WHERE Shortcut='StartMenuShortcut'" \
        -q "UPDATE LaunchCondition SET Description='Установлена более новая версия программы.'"
}
