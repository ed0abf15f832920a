#!/usr/bin/env bash
# server-3306.sh start|stop DIR: a private MariaDB on 127.0.0.1:3306, the port the program always
# uses, for the whole-program tests. Start writes DIR/env (socket, operator user and password).
# Only for a private network namespace: start refuses when anything holds the port.
set -euo pipefail

action=${1:?usage: server-3306.sh start|stop DIR}
dir=${2:?usage: server-3306.sh start|stop DIR}
marker=.orvalin-e2e-db

stop() {
    [[ -e $dir/$marker ]] || return 0
    local pid
    if [[ -s $dir/server.pid ]]; then
        pid=$(<"$dir/server.pid")
        if grep -qa -- "$dir" "/proc/$pid/cmdline" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -KILL "$pid" 2>/dev/null || true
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

as_root=()
[[ $(id -u) -eq 0 ]] && as_root=(--user=root)
common=(--no-defaults --innodb-log-file-size=8M --innodb-buffer-pool-size=32M "${as_root[@]}")
mariadb-install-db "${common[@]}" --skip-test-db --auth-root-authentication-method=normal \
    --datadir="$dir/data" >"$dir/install.log" 2>&1 ||
    { tail -n 20 "$dir/install.log" >&2; exit 1; }

setsid mariadbd "${common[@]}" --datadir="$dir/data" --socket="$dir/sock" --port=3306 \
    --bind-address=127.0.0.1 --skip-name-resolve --tmpdir="$dir/tmp" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-log-bin \
    --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" </dev/null >/dev/null 2>&1 &
echo $! >"$dir/server.pid"
for ((i = 0; i < 300; i++)); do
    mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.05
done
((i < 300)) || { tail -n 20 "$dir/error.log" >&2; exit 1; }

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
