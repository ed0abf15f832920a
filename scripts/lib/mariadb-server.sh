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
# namespace, say). mdb_root, empty unless set, is a Debian root (scripts/lib/server-roots.sh) whose
# own MariaDB runs instead of this machine's: DIR then lies inside it.

# The server's own commands, in its root where it has one, and a folder as the server sees it.
mdb_in_root() {
    if [[ -n $mdb_root ]]; then chroot "$mdb_root" "$@"; else "$@"; fi
}
mdb_path() { echo "${1#"$mdb_root"}"; }

# The same options for creating the data folder and for running the server.
mdb_pid=
mdb_launch=()
mdb_root=
mdb_common=(--no-defaults --innodb-log-file-size=8M --innodb-buffer-pool-size=32M)
[[ $(id -u) -eq 0 ]] && mdb_common+=(--user=root)

mdb_install() {
    local dir=$1
    # Own tmpdir: a starting server clears the temporary tables it finds in its tmpdir.
    # No name look-ups, as the servers run (--force: a fresh root may resolve no host name at all,
    # not even localhost, and the install would stop at that).
    mkdir -p "$dir/tmp"
    local in
    in=$(mdb_path "$dir")
    mdb_in_root mariadb-install-db "${mdb_common[@]}" --skip-test-db --auth-root-authentication-method=normal \
        --skip-name-resolve --force \
        --datadir="$in/data" --tmpdir="$in/tmp" >"$dir/install.log" 2>&1 || {
        echo "creating the data folder failed:" >&2
        tail -n 20 "$dir/install.log" >&2
        return 1
    }
}

mdb_start() {
    local dir=$1 port=$2
    shift 2
    mkdir -p "$dir/tmp"
    local in
    in=$(mdb_path "$dir")
    # Own session, no inherited descriptors: whoever started it (ctest) must not wait on it.
    "${mdb_launch[@]}" setsid ${mdb_root:+chroot "$mdb_root"} mariadbd "${mdb_common[@]}" --datadir="$in/data" \
        --socket="$in/sock" --port="$port" \
        --bind-address=127.0.0.1 --skip-name-resolve --tmpdir="$in/tmp" \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-log-bin \
        --innodb-flush-log-at-trx-commit=2 --innodb-fast-shutdown=3 \
        --pid-file="$in/mariadbd.pid" --log-error="$in/error.log" "$@" \
        </dev/null >/dev/null 2>&1 &
    mdb_pid=$!
    mdb_await "$dir" "$port" "$mdb_pid" 300
}

# mdb_await DIR PORT PID TRIES: writes DIR/server.pid and waits until the server answers on its
# socket, TRIES times 50 ms at most.
mdb_await() {
    local dir=$1 port=$2 pid=$3 tries=$4 i
    echo "$pid" >"$dir/server.pid"
    for ((i = 0; i < tries; i++)); do
        mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1 && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the server on port $port stopped while starting:" >&2
            tail -n 20 "$dir/error.log" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "the server on port $port did not answer within $((tries / 20)) s:" >&2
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
