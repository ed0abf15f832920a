#!/usr/bin/env bash
# hardening-check.sh PROGRAM: the protections Debian's build flags (hardening=+all) give a program,
# read from the ELF file: position independent, read-only relocations bound at start, the stack
# protector and fortified C library calls. Prints each; fails when one is missing.
set -uo pipefail

program=${1:?usage: hardening-check.sh PROGRAM}
header=$(readelf -hW "$program") || exit 1
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
symbols=$(readelf --dyn-syms -W "$program")

failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "    $what: yes"
    else
        echo "    $what: NO" >&2
        failed=1
    fi
}
has() { grep -Eq -- "$2" <<<"$1"; }

check "position independent (PIE)" has "$dynamic" 'FLAGS_1.*PIE'
check "read-only relocations (RELRO)" has "$segments" 'GNU_RELRO'
check "bound at start (BIND_NOW)" has "$dynamic" '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW'
check "stack protector" has "$symbols" ' __stack_chk_fail'
check "fortified calls (_FORTIFY_SOURCE): $(grep -Eo '\b__[a-z0-9_]+_chk\b' <<<"$symbols" | sort -u | tr '\n' ' ')" \
    has "$symbols" ' __[a-z0-9_]+_chk(@|$| )'
has "$header" 'Type: +DYN' || { echo "    not a position independent executable" >&2; failed=1; }
exit "$failed"
