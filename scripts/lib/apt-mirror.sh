# shellcheck shell=bash
# scripts/lib/apt-mirror.sh, sourced by the scripts that make Debian roots: the machine's own
# Debian mirror, as apt's sources here name it (never a host written into the tree).
#   mirror_for SUITE   prints the first URI that the sources give for SUITE (one-line and deb822)
#   debian_mirror      prints the mirror of this machine's own release (ORVALIN_DEBIAN_MIRROR
#                      overrides it); the same mirror serves the later suites
#   apt_validity_as_here ROOT  apt in ROOT takes Release files past their date when apt here does
#                      (a mirror that is a snapshot of the archive)

# The first URI that apt's sources here give for a suite (one-line and deb822 formats).
mirror_for() {
    local want=$1 f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r $f ]] || continue
        awk -v want="$want" '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            if ($(i + 1) == want) { print $i; exit }
        }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -r $f ]] || continue
        awk -v want="$want" 'BEGIN { RS = ""; FS = "\n" } {
            types = uris = suites = ""; enabled = "yes"
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^#/ || $i !~ /:/) continue
                key = tolower(substr($i, 1, index($i, ":") - 1))
                value = substr($i, index($i, ":") + 1)
                if (key == "types") types = value
                else if (key == "uris") uris = value
                else if (key == "suites") suites = value
                else if (key == "enabled") enabled = tolower(value)
            }
            if (enabled ~ /no/ || (" " types " ") !~ / deb /) next
            n = split(suites, s, " ")
            for (j = 1; j <= n; j++)
                if (s[j] == want) { split(uris, u, " "); print u[1]; exit }
        }' "$f"
    done
}

debian_mirror() {
    if [[ -n ${ORVALIN_DEBIAN_MIRROR:-} ]]; then
        echo "$ORVALIN_DEBIAN_MIRROR"
        return
    fi
    local release
    release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    mirror_for "${release:-bookworm}" | head -n1
}

apt_validity_as_here() {
    # grep reads to the end: with -q it would stop at the match, and under pipefail apt-config's
    # broken pipe would then fail the test.
    if apt-config dump | grep -i '^Acquire::Check-Valid-Until "false"' >/dev/null; then
        echo 'Acquire::Check-Valid-Until "false";' >"$1/etc/apt/apt.conf.d/50orvalin-check"
    fi
}
