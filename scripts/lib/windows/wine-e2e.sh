#!/usr/bin/env bash
# wine-e2e.sh BUILD: the real Windows program under Wine, driven with xdotool as the operator
# drives it: connect, pick, generate, register, open the directory, add and delete, each step
# checked in the database. Runs inside wine-suite.sh (its namespace, display and prefix), with a
# private server on 127.0.0.1:3306, the port the program always uses. Leaves the screenshots of
# the main window and the directory in BUILD/screenshots.
set -euo pipefail
build=${1:?usage: wine-e2e.sh BUILD}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
db=$build/e2e-db
shots=$build/screenshots
"$root/tests/e2e/server-3306.sh" start "$db" >/dev/null
# shellcheck source=/dev/null # written by server-3306.sh start
. "$db/env"
# shellcheck disable=SC2154 # from the env file
: "${socket:?}" "${user:?}" "${password:?}"
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
    "$root/tests/e2e/server-3306.sh" stop "$db"
}
trap cleanup EXIT

sql() { mariadb --no-defaults --socket="$socket" -uroot --default-character-set=utf8mb4 -N -B "$@"; }
fail() {
    echo "wine-e2e: $*" >&2
    import -window root "$build/e2e-failure.png" 2>/dev/null || true
    exit 1
}
sql -e "CREATE SCHEMA e2e DEFAULT CHARACTER SET cp1251"
sql e2e <"$root/scripts/person-tables.sql"
sql e2e -e "INSERT INTO dm_person (prs_name, prs_position) VALUES
    ('Андреева Анна', 'бухгалтер'), ('Борисов Борис', 'инженер')"

# A window by its exact caption, other than those in $2; empty after 15 s.
window() {
    local id
    for ((i = 0; i < 150; i++)); do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            [[ " ${2:-} " == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.1
    done
}
# Wine draws the frame itself (no window manager): the client area ends the X window, inside
# equal borders. Sets cx, cy for a client area of $2 x $3.
client() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local border=$(((WIDTH - $2) / 2))
    cx=$((X + border)) cy=$((Y + HEIGHT - $3 - border))
}
click() { xdotool mousemove --sync $((cx + $1)) $((cy + $2)) click 1; sleep 0.2; }
retype() { click "$1" "$2"; xdotool key ctrl+a BackSpace type --delay 40 "$3"; sleep 0.2; }
# Answers the box with caption $1 by Enter; $2: windows of that caption that are not the box.
answer() {
    local box
    box=$(window "$1" "${2:-}")
    [[ -n $box ]] || fail "no box «$1»"
    xdotool windowfocus --sync "$box" key Return
    for ((i = 0; i < 100; i++)); do
        xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$box" || return 0
        sleep 0.1
    done
    fail "the box «$1» stayed"
}
# Waits until the query $1 gives $2.
expect() {
    local got
    for ((i = 0; i < 100; i++)); do
        got=$(sql -e "$1")
        [[ $got == "$2" ]] && return 0
        sleep 0.1
    done
    fail "$3: expected «$2», the server has «$got»"
}

setxkbmap -layout us,ru -option grp:shifts_toggle 2>/dev/null || true
# The folder the MSI ships: the program and DLLs as they are installed (stripped).
(cd "$build/msi-stage" && exec wine orvalin_registrator.exe >"$build/e2e-program.log" 2>&1) &
program_pid=$!
main=$(window Orvalin_registrator)
[[ -n $main ]] || fail "the main window did not appear"
client "$main" 457 272

# Connect: the operator's session shows in the server's process list.
retype 96 24 127.0.0.1
retype 256 24 e2e
retype 96 58 "$user"
retype 256 58 "$password"
click 389 60
answer Orvalin_registrator "$main"
expect "SELECT COUNT(*) > 0 FROM information_schema.processlist WHERE user = '$user'" 1 connect

# Pick the second employee by name, type a login, generate ten letters, register.
click 272 112
xdotool key Down Return
sleep 0.3
retype 208 144 bborisov
retype 280 176 10
click 384 178
click 396 240
answer Orvalin_registrator "$main"
expect "SELECT CONCAT(prs_name, '|', prs_login, '|', prs_reg, '|', prs_password REGEXP '^[0-9a-f]{32}\$',
        '|', prs_password <> MD5('')) FROM e2e.dm_person WHERE prs_login IS NOT NULL" \
    "Борисов Борис|bborisov|1|1|1" register
mkdir -p "$shots"
import -window root -crop 457x272+$cx+$cy "$shots/main.png" 2>/dev/null ||
    import -window root "$shots/main.png"

# The directory: add an employee, then delete the one without a login.
click 436 112
directory=$(window 'Справочник "Сотрудники"')
[[ -n $directory ]] || fail "the directory did not open"
client "$directory" 561 305
sleep 0.5
retype 92 282 "Иванов Иван"
retype 252 282 "техник"
click 437 284
expect "SELECT GROUP_CONCAT(prs_name ORDER BY prs_name SEPARATOR ', ') FROM e2e.dm_person
        WHERE prs_exec = 1" "Андреева Анна, Борисов Борис, Иванов Иван" add
import -window root -crop 561x305+$cx+$cy "$shots/directory.png" 2>/dev/null ||
    import -window root "$shots/directory.png"
# Rows by name: Андреева, Борисов (registered), Иванов; the third has no login.
click 100 30
xdotool key Down Down
click 517 284
answer "Орвалин: подтверждение удаления"
expect "SELECT GROUP_CONCAT(prs_name ORDER BY prs_name SEPARATOR ', ') FROM e2e.dm_person
        WHERE prs_exec = 1" "Андреева Анна, Борисов Борис" delete
echo "wine-e2e: connect, pick, generate, register, directory, add and delete: checked in the database"
