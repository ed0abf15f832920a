# shellcheck shell=bash
# Sourced by .ci/run: the closing block of a red run, so that its reason is at the end of the log
# and not some hundred lines up.
#   ci_failed NAME STATUS LOG [CTEST_DIR...]  notes a failed step: its output in LOG, the ctest
#                                             folders whose failed tests it should name
#   ci_summary                                prints the block (nothing when no step failed)
#   ci_all_passed                             true when no step failed
# A ctest folder counts only when its run is newer than ci_since (a file .ci/run touches when it
# starts): a step that failed before its tests ran must not name the failures of an older run.

ci_failures=()
ci_since=

ci_failed() {
    local name=$1 status=$2 log=$3
    shift 3
    ci_failures+=("$(ci_step_lines "$name" "$status" "$log" "$@")")
}

ci_all_passed() { ((${#ci_failures[@]} == 0)); }

ci_summary() {
    ((${#ci_failures[@]})) || return 0
    printf '\n================ .ci/run failed: %d step(s) ================\n' "${#ci_failures[@]}"
    printf '%s\n' "${ci_failures[@]}"
    printf '=============================================================\n'
}

ci_step_lines() {
    local name=$1 status=$2 log=$3 dir named=0
    shift 3
    echo "step $name: exit $status (output: $log)"
    for dir in "$@"; do
        local last=$dir/Testing/Temporary/LastTest.log
        local failed=$dir/Testing/Temporary/LastTestsFailed.log
        [[ -f $last && ( -z $ci_since || $last -nt $ci_since ) ]] || continue
        [[ -s $failed ]] || continue
        local test
        while IFS=: read -r _ test; do
            echo "  test $test$(ci_test_status "$log" "$test"): $(ci_first_failure "$last" "$test")"
            named=1
        done <"$failed"
    done
    # The Windows step's whole-program and installer checks, which are not ctest's.
    if [[ -f $log ]] && grep -qE '^windows: [^ ]+\.sh failed$' "$log"; then
        grep -E '^windows: [^ ]+\.sh failed$' "$log" | sed 's/^windows: /  check /'
        named=1
    fi
    # A step without failed tests (a build, the package check): its first error, or its last line.
    if ((!named)) && [[ -f $log ]]; then
        local line
        line=$(grep -m1 -E '(^|[^a-z])(error|FAILED|failed|fatal)([^a-z]|$)' "$log" ||
            grep -v '^[[:space:]]*$' "$log" | tail -n 1)
        echo "  ${line:-no output}"
    fi
}

# How ctest's own line in the step's output ended the test (" (***Timeout 180.02 sec)"), if there.
ci_test_status() {
    [[ -f $1 ]] || return 0
    sed -nE "s/^.*Test +#[0-9]+: $2 [ .]*(\*\*\*)?([A-Za-z][^0-9]*[^ 0-9])? +([0-9.]+ sec).*$/ (\2 \3)/p" "$1" |
        head -n 1
}

# The first line of a test's output in ctest's LastTest.log that says what failed: Qt Test's FAIL!
# line with the values and the place below it, else a line naming an error, else the last line.
ci_first_failure() {
    awk -v test="$2" '
        $0 ~ "^[0-9]+/[0-9]+ Testing: " { inside = ($3 == test); out = 0; next }
        !inside { next }
        /^Output:/ { out = 1; getline; next }      # the dashes below "Output:"
        /^<end of output>/ { out = 0; next }
        !out { next }
        # Qt Test indents what belongs to the line (the compared values, the place): joined to it.
        /^(FAIL!|QFATAL|XPASS)/ && !fail { fail = $0; more = 4; next }
        fail && more && /^   / { fail = fail " " $0; more = /Loc:/ ? 0 : more - 1; next }
        { more = 0 }
        !error && /([^a-z]|^)(error|ERROR|failed|FAILED|not |Timeout|Sanitizer)/ { error = $0 }
        NF { tail = $0 }
        END {
            line = fail ? fail : (error ? error : tail)
            gsub(/[[:space:]]+/, " ", line)
            print (line == "" ? "(no output; see the log)" : line)
        }' "$1"
}
