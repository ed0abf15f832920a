# shellcheck shell=bash
# scripts/lib/mariadb-server.sh, sourced by the test, demo and whole-program servers: one throwaway
# MariaDB on a folder of its own, started as a direct process (no mysqld_safe) so that stopping it
# is prompt.
#   mdb_install DIR            creates DIR/data (DIR/tmp as its tmpdir; log in DIR/install.log)
#   mdb_start DIR PORT [OPTS]  starts the server on 127.0.0.1:PORT with its socket DIR/sock and
#                              waits until it answers; its PID in mdb_pid and DIR/server.pid
#   mdb_lock_root DIR PASSWORD root with that password, over the socket only
#   mdb_stop PID               TERM, up to 10 s, then KILL
# mdb_launch, empty unless set, goes before the server's command (to start it in another network
# namespace, say).

# The same options for creating the data folder and for running the server.
mdb_pid=
mdb_launch=()
mdb_common=(--no-defaults --innodb-log-file-size=8M --innodb-buffer-pool-size=32M)
[[ $(id -u) -eq 0 ]] && mdb_common+=(--user=root)

mdb_install() {
    local dir=$1
    # Own tmpdir: a starting server clears the temporary tables it finds in its tmpdir.
    # No name look-ups, as the servers run (--force: a fresh root may resolve no host name at all,
    # not even localhost, and the install would stop at that).
    mkdir -p "$dir/tmp"
    mariadb-install-db "${mdb_common[@]}" --skip-test-db --auth-root-authentication-method=normal \
        --skip-name-resolve --force \
        --datadir="$dir/data" --tmpdir="$dir/tmp" >"$dir/install.log" 2>&1 || {
        echo "creating the data folder failed:" >&2
        tail -n 20 "$dir/install.log" >&2
        return 1
    }
}

mdb_start() {
    local dir=$1 port=$2
    shift 2
    mkdir -p "$dir/tmp"
    # Own session, no inherited descriptors: whoever started it (ctest) must not wait on it.
    "${mdb_launch[@]}" setsid mariadbd "${mdb_common[@]}" --datadir="$dir/data" --socket="$dir/sock" --port="$port" \
        --bind-address=127.0.0.1 --skip-name-resolve --tmpdir="$dir/tmp" \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-log-bin \
        --innodb-flush-log-at-trx-commit=2 --innodb-fast-shutdown=3 \
        --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" "$@" \
        </dev/null >/dev/null 2>&1 &
    mdb_pid=$!
    echo "$mdb_pid" >"$dir/server.pid"
    local i
    for ((i = 0; i < 300; i++)); do
        mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1 && return 0
        if ! kill -0 "$mdb_pid" 2>/dev/null; then
            echo "the server on port $port stopped while starting:" >&2
            tail -n 20 "$dir/error.log" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "the server on port $port did not answer within 15 s:" >&2
    tail -n 20 "$dir/error.log" >&2
    return 1
}

# The data folder also made root@127.0.0.1, root@::1 and root@hostname without a password.
mdb_lock_root() {
    mariadb --no-defaults --socket="$1/sock" -uroot <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED BY '$2';
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> 'localhost';
FLUSH PRIVILEGES;
SQL
    printf '[client]\nuser=root\npassword=%s\nsocket=%s\n' "$2" "$1/sock" >"$1/client.cnf"
}

mdb_stop() {
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}
