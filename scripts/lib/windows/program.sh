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
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_FIND_ROOT_PATH="$win_qt;$win_mariadb" -DCMAKE_PREFIX_PATH="$win_qt" \
        -DQT_HOST_PATH=/usr "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        -DORVALIN_BUILD_BENCH=OFF "$@" >/dev/null
    echo "$win_qt $win_mariadb" >"$build/.libraries"
}

# win_copy_stripped FILE... DIR: copies of the programs and DLLs without their symbols and debug
# information (libstdc++-6.dll alone: 23.7 MB, 1.95 MB stripped). When win_debug_dir is set, what
# was taken out goes there as NAME.debug first, and the copy names it (.gnu_debuglink) for gdb.
win_copy_stripped() {
    local dir=${*: -1} file name link
    for file in "${@:1:$#-1}"; do
        name=$(basename "$file")
        link=()
        if [[ -n ${win_debug_dir:-} ]]; then
            mkdir -p "$win_debug_dir"
            "$win_triplet-objcopy" --only-keep-debug "$file" "$win_debug_dir/$name.debug"
            link=(--add-gnu-debuglink="$win_debug_dir/$name.debug")
        fi
        "$win_triplet-objcopy" --strip-all "${link[@]}" "$file" "$dir/$name"
    done
}

# Copies into $1 the DLLs a program there needs, stripped: Qt's, the windows platform plugin and
# the Vista style, Connector/C and the MinGW runtime; and Qt's Russian translations. With a second
# argument "tests", Qt Test too.
win_deploy() {
    local dest=$1 gcc_dir
    gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    mkdir -p "$dest/platforms" "$dest/styles" "$dest/translations"
    win_copy_stripped "$win_qt"/bin/Qt6Core.dll "$win_qt"/bin/Qt6Gui.dll "$win_qt"/bin/Qt6Widgets.dll \
        "$win_mariadb"/lib/mariadb/libmariadb.dll "$gcc_dir"/libstdc++-6.dll \
        "$gcc_dir"/libgcc_s_seh-1.dll "/usr/$win_triplet/lib/libwinpthread-1.dll" "$dest"
    [[ ${2:-} != tests ]] || win_copy_stripped "$win_qt"/bin/Qt6Test.dll "$dest"
    win_copy_stripped "$win_qt"/plugins/platforms/qwindows.dll "$dest/platforms"
    win_copy_stripped "$win_qt"/plugins/styles/qwindowsvistastyle.dll "$dest/styles"
    # Qt's Windows build carries no translations; Debian's are the same release's.
    cp /usr/share/qt6/translations/qtbase_ru.qm "$dest/translations/"
}

# Qt finds its plugins and translations beside the program, not under the prefix it was built for.
win_qt_conf() {
    printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$1/qt.conf"
}

# win_msi BUILD: stages the program with what it needs and the licences beside it, stripped, and
# builds BUILD/orvalin-registrator-VERSION-x64.msi with wixl; the debug information taken out of
# the staged files goes into BUILD/orvalin-registrator-VERSION-x64-debug.tar.xz.
win_msi() {
    local build=$1 stage=$1/msi-stage version debug=$1/msi-debug
    version=$(sed -n 's/^project(orvalin_registrator VERSION \([0-9.]*\).*/\1/p' "$win_root/CMakeLists.txt")
    rm -rf "$stage" "$debug"
    mkdir -p "$stage/licenses"
    win_debug_dir=$debug
    win_copy_stripped "$build/orvalin_registrator.exe" "$stage"
    win_deploy "$stage"
    win_debug_dir=
    win_debug_file=$build/orvalin-registrator-$version-x64-debug.tar.xz
    tar -C "$debug" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cJf "$win_debug_file" .
    win_qt_conf "$stage"
    win_sign_all "$stage"
    # The program's own terms, as the Debian package states them.
    cp "$build/packaging/generated/copyright" "$stage/licenses/Orvalin-Registrator-copyright.txt"
    cp /usr/share/common-licenses/LGPL-3 "$stage/licenses/Qt-LGPL-3.txt"
    cp /usr/share/common-licenses/GPL-3 "$stage/licenses/Qt-GPL-3.txt"
    cp /usr/share/doc/libqt6core6/copyright "$stage/licenses/Qt-copyright.txt"
    cp /usr/share/common-licenses/LGPL-2.1 "$stage/licenses/Connector-C-LGPL-2.1.txt"
    cp /usr/share/doc/libmariadb3/copyright "$stage/licenses/Connector-C-copyright.txt"
    # The C++ runtime (GCC's runtime exception) and winpthreads (MIT) ask for their notices.
    cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright \
        "$stage/licenses/GCC-runtime-copyright.txt"
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/MinGW-w64-copyright.txt"
    win_sources_txt >"$stage/licenses/SOURCES.txt"
    # Not installed: the uninstall entry's picture, kept in the MSI's Icon table.
    cp "$build/app/windows-resources/orvalin-registrator.ico" "$stage/"
    win_msi_file=$build/orvalin-registrator-$version-x64.msi
    (cd "$stage" && wixl -a x64 -D Version="$version" -o "$win_msi_file" \
        "$win_root/packaging/windows/orvalin-registrator.wxs")
    win_msi_rules "$win_msi_file"
    win_sign_all "$win_msi_file"
}

# Authenticode signatures (osslsigncode), when win_sign_pfx names the site's PKCS#12 file
# (scripts/windows --sign). Its password comes from the file ORVALIN_SIGN_PASSWORD_FILE or from
# ORVALIN_SIGN_PASSWORD, and reaches osslsigncode on its standard input: never in a command line
# (which every user of the machine can read) or a log. ORVALIN_SIGN_TIMESTAMP, when set, is an
# RFC 3161 time-stamping service, so the signatures outlive the certificate.
win_sign_pfx=

# win_sign FILE: signs FILE in place.
win_sign() {
    local file=$1 timestamp=()
    [[ -z ${ORVALIN_SIGN_TIMESTAMP:-} ]] || timestamp=(-ts "$ORVALIN_SIGN_TIMESTAMP")
    rm -f "$file.signed"
    if ! win_sign_password | osslsigncode sign -pkcs12 "$win_sign_pfx" -readpass - -h sha256 \
        -n "Orvalin Registrator" "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null; then
        rm -f "$file.signed"
        win_log "signing $(basename "$file") failed"
        return 1
    fi
    mv "$file.signed" "$file"
}
win_sign_password() {
    if [[ -n ${ORVALIN_SIGN_PASSWORD_FILE:-} ]]; then
        cat "$ORVALIN_SIGN_PASSWORD_FILE"
    else
        printf '%s' "${ORVALIN_SIGN_PASSWORD-}"
    fi
}

# win_sign_all PATH: every program and DLL under the folder PATH, or the file PATH; without a
# certificate nothing, said once.
win_sign_all() {
    local file
    if [[ -z $win_sign_pfx ]]; then
        [[ -n ${win_unsigned_said:-} ]] || win_log "unsigned: no certificate given (scripts/windows --sign FILE.pfx)"
        win_unsigned_said=1
        return 0
    fi
    if [[ -f $1 ]]; then
        win_sign "$1"
        return
    fi
    while IFS= read -r -d '' file; do
        win_sign "$file"
    done < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
}

# SOURCES.txt: the Debian 12 source packages, by name and version, of what the MSI ships besides
# the program.
win_sources_txt() {
    # dpkg-query's format, not the shell's.
    # shellcheck disable=SC2016
    local source_of='${source:Package} ${source:Version}'
    cat <<'TEXT'
The libraries in this folder are Debian 12's, unmodified: Qt and MariaDB Connector/C built for
Windows from the source packages below, the MinGW-w64 runtime and Qt's Russian translation taken
from Debian's binary packages built from them. Each source is obtained on a Debian 12 machine with
"deb-src" lines for its suites by "apt-get source NAME=VERSION", and from Debian's archive of
past versions. The licences beside this file let you replace these DLLs.

TEXT
    echo "$(dpkg-query -W -f="$source_of" qt6-base-dev): Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll," \
        'platforms\qwindows.dll, styles\qwindowsvistastyle.dll'
    echo "$(cat "$win_mariadb/SOURCE"): libmariadb.dll (its libmariadb folder)"
    echo "$(dpkg-query -W -f="$source_of" qt6-translations-l10n): translations\qtbase_ru.qm"
    echo "$(dpkg-query -W -f="$source_of" gcc-mingw-w64-x86-64-posix-runtime) (GCC" \
        "$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix-runtime | cut -d+ -f1-2)):" \
        "libstdc++-6.dll, libgcc_s_seh-1.dll"
    echo "$(dpkg-query -W -f="$source_of" mingw-w64-x86-64-dev): libwinpthread-1.dll"
}

win_msi_property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
win_needs_windows='Для программы нужна Windows 10 версии 1607 или новее. Windows 10 version 1607 or later is required.'

# win_msi_rules MSI: what wixl cannot say. The database gets code page 1251 first, and the Russian
# texts then go in as Windows reads them (wixl writes UTF-8); the installed version joins the
# upgrade's range (a rebuilt MSI of the same version replaces it); the summary's language is the
# product's.
win_msi_rules() {
    local msi=$1 dir
    dir=$(mktemp -d)
    printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$dir/_ForceCodepage.idt"
    (cd "$dir" && msibuild "$msi" -i _ForceCodepage.idt)
    rm -rf "$dir"
    # Attributes 0x201: migrate the features, VersionMax inclusive; a column of the table's key,
    # so the row is made anew.
    msibuild "$msi" \
        -q "UPDATE Property SET Value='Регистратор Орвалин' WHERE Property='ProductName'" \
        -q "UPDATE Shortcut SET Name='ORVALIN|Регистратор Орвалин' WHERE Shortcut='StartMenuShortcut'" \
        -q "UPDATE LaunchCondition SET Description='Установлена более новая версия программы.' WHERE Condition='NOT WIX_DOWNGRADE_DETECTED'" \
        -q "UPDATE LaunchCondition SET Description='$win_needs_windows' WHERE Condition='Installed OR WINDOWSBUILD >= 14393'" \
        -q "DELETE FROM Upgrade WHERE ActionProperty='WIX_UPGRADE_DETECTED'" \
        -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty)
            VALUES ('$(win_msi_property "$msi" UpgradeCode | tr a-f A-F)', '$(win_msi_property "$msi" ProductVersion)', 513,
                    'WIX_UPGRADE_DETECTED')" \
        -s "Orvalin Registrator" "Orvalin" "x64;1049"
}
