# shellcheck shell=bash
# scripts/lib/demo-server.sh, sourced by scripts/demo and scripts/screenshots: a throwaway MariaDB
# on 127.0.0.1:3306 with the demo staff in orvalin_demo and an operator allowed on dm_person only.
#   demo_port_taken                   true when something listens on port 3306
#   demo_port_holder                  the program that listens there ("mariadbd, pid 812"), when
#                                     this user may see it
#   demo_server_start NAME DATA_ROOT  fresh data folder, server up, data loaded; sets
#                                     demo_operator_password. NAME prefixes the messages. Call it
#                                     as `demo_server_start ... || exit 1`: it returns on failure.
#   demo_server_stop                  stops the server that demo_server_start started (if any)
#                                     and removes its data folder
# The operator's account is named demo_login, the start value of the program's «Логин» box, so that
# a newcomer types only the password: with another name, a click into the box and typing gave
# "rootoperator".

# shellcheck source=scripts/lib/mariadb-server.sh
source "$(dirname "${BASH_SOURCE[0]}")/mariadb-server.sh"

demo_port=3306
demo_login=root
demo_server=
demo_data_root=
demo_name=demo
demo_operator_password=

demo_port_taken() {
    [[ -n $(ss -Htln "sport = :$demo_port") ]]
}

demo_port_holder() {
    ss -Htlnp "sport = :$demo_port" | grep -o 'users:(([^)]*))' | head -n 1 |
        sed -E 's/users:\(\("([^"]*)",pid=([0-9]+).*/\1, pid \2/'
}

demo_server_start() {
    local name=$1 data_root=$2
    demo_name=$name
    local marker=$data_root/.orvalin-demo sources
    sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

    # A fresh data folder every run, and only one that the demo made itself is ever removed.
    if [[ -e $data_root && ! -e $marker ]]; then
        echo "$name: $data_root exists and was not made by the demo; not touching it" >&2
        return 1
    fi
    rm -rf "$data_root"
    demo_data_root=$data_root
    mkdir -p "$data_root/tmp"
    chmod 700 "$data_root"
    touch "$marker"

    local root_password
    root_password=$(openssl rand -hex 16)
    demo_operator_password=$(openssl rand -hex 4)

    echo "$name: starting the demo MariaDB server (data in $data_root)"
    mdb_install "$data_root" || return 1
    mdb_start "$data_root" "$demo_port"
    local started=$?
    demo_server=$mdb_pid # stopped by demo_server_stop also when it failed to answer
    ((started == 0)) || return 1
    mdb_lock_root "$data_root" "$root_password" || return 1
    {
        echo "CREATE SCHEMA orvalin_demo DEFAULT CHARACTER SET cp1251; USE orvalin_demo;"
        cat "$sources/person-tables.sql" "$sources/demo-data.sql"
        cat <<SQL
CREATE USER '$demo_login'@'127.0.0.1' IDENTIFIED BY '$demo_operator_password';
GRANT SELECT, INSERT, UPDATE, DELETE ON orvalin_demo.dm_person TO '$demo_login'@'127.0.0.1';
SQL
    } | mariadb --defaults-file="$data_root/client.cnf" --default-character-set=utf8mb4 || return 1
}

demo_server_stop() {
    if [[ -n $demo_server ]]; then
        mdb_stop "$demo_server"
        demo_server=
        echo "$demo_name: the demo server is stopped"
    fi
    # Only a folder the demo made (its marker inside) is removed.
    if [[ -n $demo_data_root && -e $demo_data_root/.orvalin-demo ]]; then
        rm -rf "$demo_data_root"
        echo "$demo_name: its data ($demo_data_root) is removed"
    fi
    demo_data_root=
}
