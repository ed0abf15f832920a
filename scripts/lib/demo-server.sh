# scripts/lib/demo-server.sh, sourced by scripts/demo and scripts/screenshots: a throwaway MariaDB
# on 127.0.0.1:3306 with the demo staff in orvalin_demo and an operator allowed on dm_person only.
#   demo_port_taken                   true when something listens on port 3306
#   demo_server_start NAME DATA_ROOT  fresh data folder, server up, data loaded; sets
#                                     demo_operator_password. NAME prefixes the messages. Call it
#                                     as `demo_server_start ... || exit 1`: it returns on failure.
#   demo_server_stop                  stops the server that demo_server_start started (if any)

demo_port=3306
demo_server=
demo_name=demo
demo_operator_password=

demo_port_taken() {
    [[ -n $(ss -Htln "sport = :$demo_port") ]]
}

demo_server_start() {
    local name=$1 data_root=$2
    demo_name=$name
    local marker=$data_root/.orvalin-demo socket=$data_root/sock sources
    sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

    # A fresh data folder every run, and only one that the demo made itself is ever removed.
    if [[ -e $data_root && ! -e $marker ]]; then
        echo "$name: $data_root exists and was not made by the demo; not touching it" >&2
        return 1
    fi
    rm -rf "$data_root"
    mkdir -p "$data_root/tmp"
    chmod 700 "$data_root"
    touch "$marker"

    local as_root=()
    [[ $(id -u) -eq 0 ]] && as_root=(--user=root)
    local common=(--no-defaults --innodb-log-file-size=8M --innodb-buffer-pool-size=32M "${as_root[@]}")
    local root_password
    root_password=$(openssl rand -hex 16)
    demo_operator_password=$(openssl rand -hex 4)

    echo "$name: starting the demo MariaDB server (data in $data_root)"
    # Own tmpdir: a starting server clears the temporary tables it finds in its tmpdir.
    mariadb-install-db "${common[@]}" --skip-test-db --auth-root-authentication-method=normal \
        --datadir="$data_root/data" --tmpdir="$data_root/tmp" >"$data_root/install.log" 2>&1 || {
        echo "$name: creating the data folder failed, see $data_root/install.log" >&2
        return 1
    }

    setsid mariadbd "${common[@]}" --datadir="$data_root/data" --socket="$socket" --port=$demo_port \
        --bind-address=127.0.0.1 --skip-name-resolve --tmpdir="$data_root/tmp" \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-log-bin \
        --pid-file="$data_root/mariadbd.pid" --log-error="$data_root/error.log" \
        </dev/null >/dev/null 2>&1 &
    demo_server=$!
    local i
    for ((i = 0; i < 300; i++)); do
        mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1 && break
        kill -0 "$demo_server" 2>/dev/null || break
        sleep 0.1
    done
    if ! mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then
        echo "$name: the demo server did not start, see $data_root/error.log" >&2
        return 1
    fi

    mariadb --no-defaults --socket="$socket" -uroot <<SQL || return 1
ALTER USER 'root'@'localhost' IDENTIFIED BY '$root_password';
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> 'localhost';
FLUSH PRIVILEGES;
SQL
    printf '[client]\nuser=root\npassword=%s\nsocket=%s\n' "$root_password" "$socket" >"$data_root/client.cnf"
    {
        echo "CREATE SCHEMA orvalin_demo DEFAULT CHARACTER SET cp1251; USE orvalin_demo;"
        cat "$sources/person-tables.sql" "$sources/demo-data.sql"
        cat <<SQL
CREATE USER 'operator'@'127.0.0.1' IDENTIFIED BY '$demo_operator_password',
            'operator'@'localhost' IDENTIFIED BY '$demo_operator_password';
GRANT SELECT, INSERT, UPDATE, DELETE ON orvalin_demo.dm_person
    TO 'operator'@'127.0.0.1', 'operator'@'localhost';
SQL
    } | mariadb --defaults-file="$data_root/client.cnf" --default-character-set=utf8mb4 || return 1
}

demo_server_stop() {
    [[ -n $demo_server ]] || return 0
    kill -TERM "$demo_server" 2>/dev/null || return 0
    local i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$demo_server" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$demo_server" 2>/dev/null || true
    demo_server=
    echo "$demo_name: the demo server is stopped"
}
