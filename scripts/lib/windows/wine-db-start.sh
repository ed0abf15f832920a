#!/usr/bin/env bash
# wine-db-start.sh DIR: the test run's servers (tests/support/db-start.sh), with the plain
# server's root also at 127.0.0.1, the only way a Windows test reaches it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/../../../tests/support/db-start.sh" "$1"
# shellcheck source=/dev/null # the test servers' env file, written when they start
. "$1/env"
mariadb --defaults-file="$1/plain/client.cnf" <<SQL
CREATE USER 'root'@'127.0.0.1' IDENTIFIED BY '$ORVALIN_TEST_ROOT_PASSWORD';
GRANT ALL ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
SQL
