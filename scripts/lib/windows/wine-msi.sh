#!/usr/bin/env bash
# wine-msi.sh BUILD: installs BUILD's MSI under Wine with msiexec /i /qn, checks the program, its
# Start-menu entry, its uninstall entry and the licences, starts the installed program until its
# main window shows, then uninstalls and checks that nothing is left. Runs inside wine-suite.sh.
set -euo pipefail
build=${1:?usage: wine-msi.sh BUILD}
msi=$(ls "$build"/orvalin-registrator-*-x64.msi)
c=$WINEPREFIX/drive_c
folder="$c/Program Files/Orvalin"
# Per machine (ALLUSERS=1): Windows puts the entry in the common Start menu; Wine's msiexec puts it
# in the user's.
entry="Microsoft/Windows/Start Menu/Programs/Регистратор Орвалин.lnk"
shortcuts=("$c/ProgramData/$entry" "$c/users/$(id -un)/AppData/Roaming/$entry")
fail() { echo "wine-msi: $*" >&2; exit 1; }
product=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
# The entry of "Programs and Features" that offers to remove the program.
uninstall_entry() {
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" /v UninstallString \
        2>/dev/null | tr -d '\r' | grep -c UninstallString || true
}

shortcut_there() { [[ -f ${shortcuts[0]} || -f ${shortcuts[1]} ]]; }

msiinfo export "$msi" Property | tr -d '\r' | grep -q "^ALLUSERS"$'\t'"1" || fail "the MSI is not per machine"
wine msiexec /i "$(winepath -w "$msi")" /qn >/dev/null 2>&1 || fail "msiexec /i failed"
[[ -x $folder/orvalin_registrator.exe || -f $folder/orvalin_registrator.exe ]] ||
    fail "no program under Program Files"
for licence in Qt-LGPL-3.txt Connector-C-LGPL-2.1.txt; do
    [[ -s $folder/licenses/$licence ]] || fail "no $licence beside the program"
done
shortcut_there || fail "no Start-menu entry «Регистратор Орвалин»"
[[ $(uninstall_entry) -ge 1 ]] || fail "no uninstall entry"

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

wine msiexec /x "$(winepath -w "$msi")" /qn >/dev/null 2>&1 || fail "msiexec /x failed"
[[ ! -e $folder ]] || fail "left behind: $(find "$folder" | head -5 | tr '\n' ' ')"
! shortcut_there || fail "the Start-menu entry stayed"
[[ $(uninstall_entry) -eq 0 ]] || fail "the uninstall entry stayed"
echo "wine-msi: installed, started, uninstalled; nothing left"
