#!/usr/bin/env bash
# db-restart.sh DIR NAME PORT [SERVER OPTIONS]: starts the server DIR/NAME of db-start.sh (stopped
# before) again on its port. The start's ping goes without TLS: the server may be given a TLS that
# the client tools refuse.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/mariadb-server.sh"
mariadb-admin() { command mariadb-admin "$1" --skip-ssl "${@:2}"; }
mdb_start "$1/$2" "$3" "${@:4}"
