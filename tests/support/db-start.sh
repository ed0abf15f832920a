#!/usr/bin/env bash
# db-start.sh DIR: starts the private MariaDB servers of a test run under DIR and writes DIR/env.
#   plain: no TLS.   tls: offers TLS with a certificate from a throwaway CA (DIR/tls/ca.pem).
#   lax: no SQL mode at all, so that by its own rules it cuts what does not fit and only warns.
# Both listen on free loopback ports; root is reached over each server's own socket.
set -euo pipefail

dir=${1:?usage: db-start.sh DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/mariadb-server.sh"
marker=.orvalin-testdb

# Leftovers of an earlier run are stopped and removed; a foreign folder is never removed.
if [[ -e $dir ]]; then
    if [[ -n $(ls -A "$dir") && ! -e $dir/$marker ]]; then
        echo "db-start: $dir exists and is not a test-server folder; not touching it" >&2
        exit 1
    fi
    "$here/db-stop.sh" "$dir"
fi
mkdir -p "$dir"
chmod 700 "$dir"
touch "$dir/$marker"
dir=$(cd "$dir" && pwd)

port_taken() { [[ -n $(ss -Htln "sport = :$1" 2>/dev/null) ]]; }
chosen=" "
# free_port: a loopback port nothing listens on and not chosen before, in REPLY. Below the
# ephemeral ports (32768 up), where a client's connection may hold the port a server then binds;
# from SRANDOM, as bash's RANDOM gave tests started together the same numbers (run-test.sh).
free_port() {
    while :; do
        REPLY=$((20000 + SRANDOM % 12768))
        [[ $chosen == *" $REPLY "* ]] && continue
        port_taken "$REPLY" && continue
        chosen+="$REPLY "
        return
    done
}
free_port && plain_port=$REPLY
free_port && tls_port=$REPLY
free_port && closed_port=$REPLY
free_port && lax_port=$REPLY

user=orv_operator
password=$(openssl rand -hex 16)
refused_user=orv_refused
refused_password=$(openssl rand -hex 16)
root_password=$(openssl rand -hex 16)

make_certs() {
    local t=$dir/tls
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvalin test CA" \
        -keyout "$t/ca-key.pem" -out "$t/ca.pem" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
        -keyout "$t/server-key.pem" -out "$t/server.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$t/ext.cnf"
    openssl x509 -req -in "$t/server.csr" -CA "$t/ca.pem" -CAkey "$t/ca-key.pem" -CAcreateserial \
        -days 2 -extfile "$t/ext.cnf" -out "$t/server-cert.pem" 2>/dev/null
    # The CA as a hashed folder, and a CA that signed nothing of the servers'.
    mkdir -p "$t/capath"
    ln -s ../ca.pem "$t/capath/$(openssl x509 -hash -noout -in "$t/ca.pem").0"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvalin test CA" \
        -keyout "$t/other-ca-key.pem" -out "$t/other-ca.pem" 2>/dev/null
}

sql() { mariadb --defaults-file="$dir/$1/client.cnf" --default-character-set=utf8mb4; }

# run_server NAME PORT [EXTRA SERVER OPTIONS]: starts one server on its data folder and prepares it.
run_server() {
    local name=$1 port=$2
    shift 2
    mdb_start "$dir/$name" "$port" "$@" || { echo "db-start: the $name server failed" >&2; return 1; }
    mdb_lock_root "$dir/$name" "$root_password"
    sql "$name" <<SQL
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password',
            '$user'@'localhost' IDENTIFIED BY '$password',
            '$user'@'%' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO '$user'@'127.0.0.1', '$user'@'localhost', '$user'@'%';
CREATE USER '$refused_user'@'127.0.0.1' IDENTIFIED BY '$refused_password',
            '$refused_user'@'localhost' IDENTIFIED BY '$refused_password',
            '$refused_user'@'%' IDENTIFIED BY '$refused_password' ACCOUNT LOCK;
GRANT ALL ON *.* TO '$refused_user'@'127.0.0.1', '$refused_user'@'localhost', '$refused_user'@'%';
SQL
}

mkdir -p "$dir/plain" "$dir/tls" "$dir/lax"
make_certs &
certs_job=$!
# One data folder is created and copied: creating takes most of the start time.
if ! mdb_install "$dir/plain"; then
    echo "db-start: creating the data folder failed" >&2
    exit 1
fi
cp -a "$dir/plain/data" "$dir/tls/data"
cp -a "$dir/plain/data" "$dir/lax/data"
if ! wait "$certs_job"; then
    echo "db-start: making the TLS certificates failed" >&2
    exit 1
fi

run_server plain "$plain_port" &
plain_job=$!
run_server tls "$tls_port" --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server-cert.pem" \
    --ssl-key="$dir/tls/server-key.pem" &
tls_job=$!
run_server lax "$lax_port" --sql-mode= &
lax_job=$!
status=0
wait "$plain_job" || status=1
wait "$tls_job" || status=1
wait "$lax_job" || status=1
if ((status != 0)); then
    echo "db-start: failed; the servers stay until db-stop.sh runs (logs under $dir)" >&2
    exit 1
fi

cat >"$dir/env" <<ENV
export ORVALIN_TEST_DIR='$dir'
export ORVALIN_TEST_PORT=$plain_port
export ORVALIN_TEST_TLS_PORT=$tls_port
export ORVALIN_TEST_CLOSED_PORT=$closed_port
export ORVALIN_TEST_LAX_PORT=$lax_port
export ORVALIN_TEST_USER='$user'
export ORVALIN_TEST_PASSWORD='$password'
export ORVALIN_TEST_REFUSED_USER='$refused_user'
export ORVALIN_TEST_REFUSED_PASSWORD='$refused_password'
export ORVALIN_TEST_SOCKET='$dir/plain/sock'
export ORVALIN_TEST_TLS_SOCKET='$dir/tls/sock'
export ORVALIN_TEST_ROOT_PASSWORD='$root_password'
export ORVALIN_TEST_TLS_CA='$dir/tls/ca.pem'
export ORVALIN_TEST_TLS_CAPATH='$dir/tls/capath'
export ORVALIN_TEST_OTHER_CA='$dir/tls/other-ca.pem'
export ORVALIN_TEST_SERVER_PID=$(<"$dir/plain/server.pid")
export ORVALIN_TEST_TLS_SERVER_PID=$(<"$dir/tls/server.pid")
ENV
echo "db-start: plain server on 127.0.0.1:$plain_port, TLS server on 127.0.0.1:$tls_port, lax server on 127.0.0.1:$lax_port"
