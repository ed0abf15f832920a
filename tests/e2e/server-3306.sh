#!/usr/bin/env bash
# server-3306.sh start|stop DIR: a private MariaDB on 127.0.0.1:3306, the port the program always
# uses, for the whole-program tests. Start writes DIR/env (socket, operator user and password).
# Only for a private network namespace: start refuses when anything holds the port.
set -euo pipefail

action=${1:?usage: server-3306.sh start|stop DIR}
dir=${2:?usage: server-3306.sh start|stop DIR}
marker=.orvalin-e2e-db
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/lib/mariadb-server.sh"

stop() {
    [[ -e $dir/$marker ]] || return 0
    local pid
    if [[ -s $dir/server.pid ]]; then
        pid=$(<"$dir/server.pid")
        if grep -qa -- "$dir" "/proc/$pid/cmdline" 2>/dev/null; then
            mdb_stop "$pid"
        fi
    fi
    rm -rf -- "$dir"
}

case $action in
stop)
    stop
    exit 0
    ;;
start) ;;
*)
    echo "server-3306.sh: unknown action $action" >&2
    exit 2
    ;;
esac

if [[ -n $(ss -Htln "sport = :3306" 2>/dev/null) ]]; then
    echo "server-3306.sh: port 3306 is taken" >&2
    exit 3
fi
if [[ -e $dir && -n $(ls -A "$dir") && ! -e $dir/$marker ]]; then
    echo "server-3306.sh: $dir is not ours; not touching it" >&2
    exit 1
fi
stop
mkdir -p "$dir/tmp"
chmod 700 "$dir"
touch "$dir/$marker"
dir=$(cd "$dir" && pwd)

mdb_install "$dir" || exit 1
mdb_start "$dir" 3306 || exit 1

# root over the socket only; the operator over TCP with a throwaway password.
password=$(openssl rand -hex 16)
mariadb --no-defaults --socket="$dir/sock" -uroot <<SQL
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> 'localhost';
CREATE USER 'orv_e2e'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO 'orv_e2e'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
cat >"$dir/env" <<ENV
socket=$dir/sock
user=orv_e2e
password=$password
ENV
