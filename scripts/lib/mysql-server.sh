# shellcheck shell=bash
# scripts/lib/mysql-server.sh, sourced beside mariadb-server.sh by the whole-program servers: one
# throwaway MySQL from a Debian root (scripts/lib/server-roots.sh), run there with chroot as a
# direct process, on a folder of its own inside that root.
#   my_install ROOT DIR          creates DIR/data (root@localhost without a password, over the
#                                socket only; log in DIR/install.log)
#   my_start ROOT DIR PORT [OPTS] starts it on 127.0.0.1:PORT with its socket DIR/sock and waits
#                                until it answers; its PID in my_pid and DIR/server.pid
# Needs mariadb-server.sh, whose mdb_stop stops it.

my_pid=

my_install() {
    local root=$1 dir=$2
    mkdir -p "$dir/tmp"
    local in=${dir#"$root"}
    chroot "$root" mysqld --no-defaults --initialize-insecure --user=root --datadir="$in/data" \
        --tmpdir="$in/tmp" --innodb-buffer-pool-size=32M >"$dir/install.log" 2>&1 || {
        echo "creating the MySQL data folder failed:" >&2
        tail -n 20 "$dir/install.log" >&2
        return 1
    }
}

my_start() {
    local root=$1 dir=$2 port=$3
    shift 3
    local in=${dir#"$root"}
    mkdir -p "$dir/tmp"
    # Without --secure-file-priv= it stops at the missing /var/lib/mysql-files; X Protocol off, as
    # it would take a second port.
    setsid chroot "$root" mysqld --no-defaults --user=root --datadir="$in/data" --socket="$in/sock" \
        --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --tmpdir="$in/tmp" \
        --mysqlx=OFF --secure-file-priv= --skip-log-bin --innodb-buffer-pool-size=32M \
        --innodb-flush-log-at-trx-commit=2 --character-set-server=utf8mb4 \
        --pid-file="$in/mysqld.pid" --log-error="$in/error.log" "$@" </dev/null >/dev/null 2>&1 &
    my_pid=$!
    # Its first start makes its keys and certificates.
    mdb_await "$dir" "$port" "$my_pid" 600
}
