#!/usr/bin/env bash
# sign-check.sh BUILD: the build's signing (win_sign_all) with a certificate made here: every
# program and DLL of the MSI's folder and the MSI itself then verify against it, a changed byte or
# a changed MSI table fails, the password reaches no output; without a certificate one line says
# the build is unsigned. Runs inside wine-suite.sh (no network: no time-stamping service).
set -euo pipefail
build=${1:?usage: sign-check.sh BUILD}
win_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$win_root/scripts/lib/windows/common.sh"
source "$win_root/scripts/lib/windows/program.sh"
fail() { echo "sign-check: $*" >&2; exit 1; }
# A signed build's own certificate settings are not the test's; nor is its time-stamping service.
unset ORVALIN_SIGN_PASSWORD ORVALIN_SIGN_PASSWORD_FILE ORVALIN_SIGN_TIMESTAMP
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

password="pw-$RANDOM$RANDOM-secret"
printf '%s\n' "$password" >"$work/password"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Orvalin test signer" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/site.pfx" \
    -passout "file:$work/password"

mkdir "$work/folder"
cp -r "$build/msi-stage/." "$work/folder/"
msi=$work/$(basename "$(ls "$build"/orvalin-registrator-*-x64.msi)")
cp "$build"/orvalin-registrator-*-x64.msi "$msi"
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

# Unsigned without a certificate, said once for the folder and the MSI together.
said=$(win_sign_all "$work/folder"; win_sign_all "$msi")
[[ $(grep -c unsigned <<<"$said") -eq 1 ]] || fail "without a certificate: «$said», not one line"
! verify "$msi" || fail "an unsigned MSI verified"

# The password from a file for the folder, from the environment for the MSI.
win_sign_pfx=$work/site.pfx
output=$(ORVALIN_SIGN_PASSWORD_FILE=$work/password win_sign_all "$work/folder" 2>&1) ||
    fail "signing the folder failed: $output"
output+=$(ORVALIN_SIGN_PASSWORD=$password win_sign_all "$msi" 2>&1) || fail "signing the MSI failed: $output"
! grep -qF "$password" <<<"$output" || fail "the password was shown"
signed=0
while IFS= read -r -d '' pe; do
    verify "$pe" || fail "${pe#"$work/folder/"} does not verify: $(tail -3 "$work/verify.log")"
    signed=$((signed + 1))
done < <(find "$work/folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
((signed >= 10)) || fail "only $signed programs and DLLs were signed"
verify "$msi" || fail "the MSI does not verify: $(tail -3 "$work/verify.log")"

# Changed after signing: refused.
exe=$work/folder/orvalin_registrator.exe
offset=$(($(stat -c %s "$exe") / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$exe" | tr -d ' ')
printf '%b' "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$exe" bs=1 seek="$offset" conv=notrunc status=none
! verify "$exe" || fail "a changed program still verifies"
msibuild "$msi" -q "UPDATE Property SET Value='0' WHERE Property='ARPNOMODIFY'"
! verify "$msi" || fail "a changed MSI still verifies"
echo "sign-check: $signed programs and DLLs and the MSI signed and verified; changed copies refused"
