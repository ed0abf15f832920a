#!/usr/bin/env bash
# wine-msi.sh BUILD: the MSI as an administrator meets it, under Wine. Its database: per machine,
# the summary's language the product's, a log for every install. On Windows 7 it refuses to
# install, with its message. Installed quietly: the program (stripped; its icon, version and
# manifest read back), the licences, the Start-menu and uninstall entries; the installed program
# shows its main window. An MSI rebuilt at the same version replaces an installed one in the
# folder that one was given; uninstalling leaves nothing. Runs inside wine-suite.sh.
set -euo pipefail
build=${1:?usage: wine-msi.sh BUILD}
msi=$(ls "$build"/orvalin-registrator-*-x64.msi)
c=$WINEPREFIX/drive_c
default_folder="$c/Program Files/Orvalin"
site_folder="$c/Orvalin site"
# Per machine (ALLUSERS=1): Windows puts the entry in the common Start menu; Wine's msiexec puts it
# in the user's.
entry="Microsoft/Windows/Start Menu/Programs/Регистратор Орвалин.lnk"
shortcuts=("$c/ProgramData/$entry" "$c/users/$(id -un)/AppData/Roaming/$entry")
fail() { echo "wine-msi: $*" >&2; exit 1; }
property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
product=$(property "$msi" ProductCode)
version=$(property "$msi" ProductVersion)
# The entries of "Programs and Features" that offer to remove product $1.
uninstall_entry() {
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v UninstallString \
        2>/dev/null | tr -d '\r' | grep -c UninstallString || true
}
shortcut_there() { [[ -f ${shortcuts[0]} || -f ${shortcuts[1]} ]]; }
install() { wine msiexec /i "$(winepath -w "$1")" /qn "${@:2}" >/dev/null 2>&1; }
uninstall() { wine msiexec /x "$(winepath -w "$1")" /qn >/dev/null 2>&1; }
windows_version() { wine winecfg -v "$1" >/dev/null 2>&1; }
# A fresh prefix says Windows 7; the program is for 10 and 11.
trap 'windows_version win7' EXIT

# The database.
[[ $(property "$msi" ALLUSERS) == 1 ]] || fail "the MSI is not per machine"
template=$(msiinfo suminfo "$msi" | tr -d '\r' | sed -n 's/^Template: //p')
[[ $template == "x64;$(property "$msi" ProductLanguage)" ]] ||
    fail "the summary says $template, the product's language is $(property "$msi" ProductLanguage)"
[[ -n $(property "$msi" MsiLogging) ]] || fail "no MsiLogging: a failed quiet install leaves no log"
# The upgrade that replaces earlier versions includes the version itself (0x200).
attributes=$(msiinfo export "$msi" Upgrade | tr -d '\r' | awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" { print $5 }')
(((attributes & 0x200) != 0)) || fail "a rebuilt MSI of version $version would install beside it"

# Windows 7: refused, nothing installed. Wine's msiexec logs no launch condition's message; the
# database holds it in both languages.
message=$(msiinfo export "$msi" LaunchCondition | tr -d '\r' | awk -F'\t' '$1 ~ /WINDOWSBUILD >= 14393/ { print $2 }')
[[ $message == *"Windows 10"*"1607"*"Windows 10 version 1607 or later is required."* ]] ||
    fail "no launch condition for Windows 10 1607 saying so in Russian and English: «$message»"
windows_version win7
log=$build/msi-win7.log
rm -f "$log"
! install "$msi" /l*v "$(winepath -w "$log")" || fail "installed on Windows 7"
grep -aq "WINDOWSBUILD = 7601" "$log" || fail "the Windows 7 install did not read the build number"
[[ ! -e $default_folder && $(uninstall_entry "$product") -eq 0 ]] || fail "Windows 7 got a partial install"
windows_version win10

# Installed quietly, as an administrator deploys it; the log MsiLogging asks for is left in %TEMP%.
temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
logs_before=$(find "$temp" -maxdepth 1 -iname 'msi*.log' 2>/dev/null | wc -l)
install "$msi" || fail "msiexec /i failed"
folder=$default_folder
exe=$folder/orvalin_registrator.exe
[[ -f $exe ]] || fail "no program under Program Files"
logs_after=$(find "$temp" -maxdepth 1 -iname 'msi*.log' 2>/dev/null | wc -l)
if ((logs_after > logs_before)); then
    echo "wine-msi: the quiet install left its log in %TEMP%"
else
    echo "wine-msi: Wine's msiexec wrote no MsiLogging log (it does not implement it); the property is set"
fi
for licence in Orvalin-Registrator-copyright.txt Qt-LGPL-3.txt Connector-C-LGPL-2.1.txt SOURCES.txt; do
    [[ -s $folder/licenses/$licence ]] || fail "no $licence beside the program"
done
grep -q "All rights reserved" "$folder/licenses/Orvalin-Registrator-copyright.txt" ||
    fail "the program's own terms are not stated"
for source in qt6-base mariadb qt6-translations gcc-mingw-w64 mingw-w64; do
    grep -Eq "^$source [0-9]" "$folder/licenses/SOURCES.txt" || fail "SOURCES.txt does not name $source"
done
shortcut_there || fail "no Start-menu entry «Регистратор Орвалин»"
[[ $(uninstall_entry "$product") -ge 1 ]] || fail "no uninstall entry"
# ARPPRODUCTICON: the uninstall entry's picture, published where "Apps & features" takes it.
icon=$(property "$msi" ARPPRODUCTICON)
[[ -n $icon && -s $c/windows/Installer/$product/$icon ]] || fail "the uninstall entry has no icon"

# Shipped stripped: the debug information is the separate archive's.
while IFS= read -r -d '' pe; do
    ! x86_64-w64-mingw32-objdump -h "$pe" | grep -q ' \.debug_' || fail "not stripped: ${pe#"$folder"/}"
done < <(find "$folder" -name '*.exe' -print0 -o -name '*.dll' -print0)
echo "wine-msi: installed $(du -sk "$folder" | cut -f1) KiB from a $(($(stat -c %s "$msi") / 1024)) KiB MSI"

# The program's identity, read back from the installed file.
resources=$(wrestool -l "$exe")
grep -q 'type=group_icon' <<<"$resources" || fail "the program has no icon"
pictures=$(grep -c -- '--type=3 ' <<<"$resources" || true)
((pictures >= 5)) || fail "the program's icon has $pictures pictures, not 16 to 256 pixels"
info=$(wrestool --raw -x -t 16 "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr '\0' '\n' | grep -a .)
for pair in "FileVersion=$version" "ProductVersion=$version" "ProductName=Регистратор Орвалин" \
    "CompanyName=Orvalin" "OriginalFilename=orvalin_registrator.exe"; do
    grep -aA1 "${pair%%=*}\$" <<<"$info" | tail -1 | grep -qxF "${pair#*=}" ||
        fail "the version information has no ${pair%%=*} «${pair#*=}»"
done
manifest=$(wrestool --raw -x -t 24 "$exe")
for needed in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2<'; do
    grep -qF "$needed" <<<"$manifest" || fail "the manifest lacks $needed"
done

# The installed program starts: its main window shows.
wine "C:\\Program Files\\Orvalin\\orvalin_registrator.exe" >/dev/null 2>&1 &
program=$!
shown=
for ((i = 0; i < 150; i++)); do
    shown=$(xdotool search --onlyvisible --name '^Orvalin_registrator$' 2>/dev/null | head -1 || true)
    [[ -n $shown ]] && break
    sleep 0.1
done
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[[ -n $shown ]] || fail "the installed program showed no main window"

uninstall "$msi" || fail "msiexec /x failed"
[[ ! -e $folder ]] || fail "left behind: $(find "$folder" | head -5 | tr '\n' ' ')"
! shortcut_there || fail "the Start-menu entry stayed"
[[ $(uninstall_entry "$product") -eq 0 ]] || fail "the uninstall entry stayed"

# A site's own folder, then the same version rebuilt (wixl gives every build new product and
# package codes) installed over it without naming the folder.
install "$msi" INSTALLDIR="$(winepath -w "$site_folder")\\" || fail "msiexec /i INSTALLDIR=… failed"
[[ -f $site_folder/orvalin_registrator.exe && ! -e $default_folder ]] || fail "INSTALLDIR was not used"
rebuilt=$build/msi-rebuilt.msi
cp "$msi" "$rebuilt"
guid() { tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid | sed 's/.*/{&}/'; }
rebuilt_product=$(guid)
msibuild "$rebuilt" -q "UPDATE Property SET Value='$rebuilt_product' WHERE Property='ProductCode'" \
    -s "Orvalin Registrator" "Orvalin" "x64;1049" "$(guid)"
install "$rebuilt" || fail "the rebuilt MSI did not install"
[[ $(uninstall_entry "$product") -eq 0 ]] || fail "the rebuilt MSI of the same version went beside the first"
[[ $(uninstall_entry "$rebuilt_product") -ge 1 ]] || fail "the rebuilt MSI has no uninstall entry"
[[ -f $site_folder/orvalin_registrator.exe ]] || fail "the upgrade lost the site's folder"
[[ ! -e $default_folder ]] || fail "the upgrade went to Program Files instead of the site's folder"
uninstall "$rebuilt" || fail "msiexec /x of the rebuilt MSI failed"
[[ ! -e $site_folder ]] || fail "left behind: $(find "$site_folder" | head -5 | tr '\n' ' ')"
! wine reg query 'HKLM\Software\Orvalin\Registrator' >/dev/null 2>&1 || fail "the registry key stayed"
echo "wine-msi: refused on Windows 7; installed, started, uninstalled; a rebuild replaced it in its folder"
