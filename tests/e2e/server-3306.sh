#!/usr/bin/env bash
# server-3306.sh start|stop DIR [KIND]: a private server on 127.0.0.1:3306, the port the program
# always uses, for the whole-program tests. Start writes DIR/env (socket, operator user and
# password). Only for a private network namespace: start refuses when anything holds the port.
#   KIND testbed (the default): this machine's MariaDB (Debian 12's 10.11)
#   KIND mysql, mariadb: MySQL 9.7 or MariaDB 11.8 from their Debian roots
#        (scripts/lib/server-roots.sh, in ORVALIN_SERVER_ROOTS), run there; without its root,
#        start ends with 4 and the reason on stdout
# server-3306.sh restart DIR [own|none|site]: a server from a root stopped (if it still runs) and
#   started again on its data; MySQL's password cache is then empty, and it runs with the
#   certificate it made itself, without TLS, or with a certificate for 127.0.0.1 from a site CA of
#   its own (DIR/env's site_ca names the CA)
# server-3306.sh prime DIR: MySQL's own client logs the operator in over TLS, which puts the
#   password in the server's cache as an office's first login does
set -euo pipefail

usage="usage: server-3306.sh start|stop DIR [testbed|mysql|mariadb]"
action=${1:?$usage}
dir=${2:?$usage}
kind=${3:-testbed}
marker=.orvalin-e2e-db
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/lib
source "$lib/mariadb-server.sh"
source "$lib/mysql-server.sh"

# A server from a root keeps its folder inside that root (DIR/server names it); DIR/server.pid is
# its process in both cases.
stop() {
    [[ -e $dir/$marker ]] || return 0
    local pid folder=$dir seen=$dir
    if [[ -s $dir/server ]]; then
        folder=$(<"$dir/server")
        seen=/srv/orvalin/${folder##*/}
    fi
    if [[ -s $dir/server.pid ]]; then
        pid=$(<"$dir/server.pid")
        if grep -qa -- "$seen" "/proc/$pid/cmdline" 2>/dev/null; then
            mdb_stop "$pid"
        fi
    fi
    [[ $folder == "$dir" || ! -e $folder/.orvalin-e2e-db ]] || rm -rf -- "$folder"
    rm -rf -- "$dir"
}

# A login over TLS by MySQL's own client puts the operator's password in the server's cache, as an
# office's first login does: the program's logins then take the fast path.
prime() {
    chroot "$root" mysql --defaults-file="$in/operator.cnf" -h127.0.0.1 -P3306 --ssl-mode=REQUIRED \
        -e 'SELECT 1' >/dev/null
}

case $action in
stop)
    stop
    exit 0
    ;;
start) ;;
restart | prime)
    folder=$(<"$dir/server")
    root=${folder%/srv/orvalin/*}
    in=${folder#"$root"}
    if [[ $action == prime ]]; then
        prime
        exit
    fi
    mdb_stop "$(<"$dir/server.pid")"
    if [[ $(<"$dir/kind") == mariadb ]]; then
        # shellcheck disable=SC2034 # mariadb-server.sh reads it
        mdb_root=$root
        mdb_start "$folder" 3306 || exit 1
        cp "$folder/server.pid" "$dir/server.pid"
        exit 0
    fi
    tls=()
    case ${3:-own} in
    own) ;;
    none) tls=(--tls-version=) ;;
    site)
        site=$folder/site
        if [[ ! -e $site/ca.pem ]]; then
            mkdir -p "$site"
            openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvalin site CA" \
                -keyout "$site/ca-key.pem" -out "$site/ca.pem" 2>/dev/null
            openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
                -keyout "$site/server-key.pem" -out "$site/server.csr" 2>/dev/null
            printf 'subjectAltName=IP:127.0.0.1\n' >"$site/ext.cnf"
            openssl x509 -req -in "$site/server.csr" -CA "$site/ca.pem" -CAkey "$site/ca-key.pem" \
                -CAcreateserial -days 2 -extfile "$site/ext.cnf" -out "$site/server-cert.pem" 2>/dev/null
            echo "site_ca=$site/ca.pem" >>"$dir/env"
        fi
        tls=(--ssl-ca="$in/site/ca.pem" --ssl-cert="$in/site/server-cert.pem" --ssl-key="$in/site/server-key.pem")
        ;;
    *)
        echo "server-3306.sh: restart takes own, none or site" >&2
        exit 2
        ;;
    esac
    my_start "$root" "$folder" 3306 "${tls[@]}" || exit 1
    cp "$folder/server.pid" "$dir/server.pid"
    exit 0
    ;;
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

folder=$dir
if [[ $kind != testbed ]]; then
    root=${ORVALIN_SERVER_ROOTS:-}/$kind
    if [[ -z ${ORVALIN_SERVER_ROOTS:-} ]]; then
        echo "no server roots: scripts/test makes them before the tests run (ORVALIN_SERVER_ROOTS)"
        exit 4
    fi
    if [[ ! -s $root/.orvalin-root ]]; then
        cat "$root.unavailable" 2>/dev/null || echo "the $kind root was not made (scripts/test makes it)"
        exit 4
    fi
    folder=$(mktemp -d "$root/srv/orvalin/e2e.XXXXXX")
    touch "$folder/.orvalin-e2e-db"
    echo "$folder" >"$dir/server"
    echo "$kind" >"$dir/kind"
fi

# root over the socket only; the operator over TCP with a throwaway password.
password=$(openssl rand -hex 16)
case $kind in
testbed | mariadb)
    # shellcheck disable=SC2034 # mariadb-server.sh reads it
    [[ $kind == testbed ]] || mdb_root=$root
    mdb_install "$folder" || exit 1
    mdb_start "$folder" 3306 || exit 1
    mariadb --no-defaults --socket="$folder/sock" -uroot <<SQL
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> 'localhost';
CREATE USER 'orv_e2e'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO 'orv_e2e'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
    ;;
mysql)
    my_install "$root" "$folder" || exit 1
    my_start "$root" "$folder" 3306 || exit 1
    mariadb --no-defaults --socket="$folder/sock" -uroot <<SQL
CREATE USER 'orv_e2e'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO 'orv_e2e'@'127.0.0.1';
SQL
    printf '[client]\nuser=orv_e2e\npassword=%s\n' "$password" >"$folder/operator.cnf"
    in=${folder#"$root"}
    prime || exit 1
    ;;
*)
    echo "server-3306.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
[[ $folder == "$dir" ]] || cp "$folder/server.pid" "$dir/server.pid"
cat >"$dir/env" <<ENV
socket=$folder/sock
user=orv_e2e
password=$password
ENV
