#!/usr/bin/env bash
# run.sh BUILD_DIR [SECONDS [ANSWER_SECONDS]]: builds the fuzz targets with clang into BUILD_DIR and
# runs them in parallel from corpora kept in BUILD_DIR: each for SECONDS (20), the server's answers
# for ANSWER_SECONDS (120), which also start from the committed seeds. Exit 77 when clang/libFuzzer
# is missing.
set -uo pipefail

build=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-20}
answer_seconds=${3:-120}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if ! command -v clang++ >/dev/null ||
    ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null; then
    echo "fuzz: clang++ with libFuzzer is not installed (clang, libclang-rt-14-dev); skipped"
    exit 77
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
# At the lowest priority: beside the other tests, this takes only what they leave.
nice -n 19 cmake --build "$build" >"$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }

# Sanitizer settings of the caller do not apply to these targets.
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks of the system's libraries that are theirs alone (Connector/C's on broken answers).
cat "$here/../../scripts/lsan.supp" "$here/lsan-answers.supp" >"$build/lsan.supp"
export LSAN_OPTIONS=suppressions=$build/lsan.supp:print_suppressions=0
targets=(StrToInt TableReference TextCodec StatementScanner ServerAnswers)
pids=() limits=()
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    limit=$seconds extra=() env=()
    if [[ $target == ServerAnswers ]]; then
        # The server's answers: from the captures of the test bed's server and every input that
        # once crashed. An allocation of a broken answer's size (2^64 columns, or millions)
        # fails inside Connector/C as it does in the release build where the machine does not
        # hold it, instead of ending the run: above 1 GiB none is given.
        limit=$answer_seconds
        extra=("$here/corpus/$target" "$here/regressions/$target")
        env=(ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024)
    fi
    env "${env[@]}" nice -n 19 "$build/fuzz_$target" -max_total_time="$limit" -max_len=4096 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" \
        "${extra[@]}" >"$build/$target.log" 2>&1 &
    pids+=($!)
    limits+=("$limit")
done
status=0
for i in "${!pids[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz $target: $(grep -m1 'stat::number_of_executed_units' "$build/$target.log" |
            awk '{print $2}') runs in ${limits[$i]}s, no failure"
    else
        status=1
        echo "fuzz $target FAILED:"
        tail -n 60 "$build/$target.log"
    fi
done
exit "$status"
