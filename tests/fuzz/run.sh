#!/usr/bin/env bash
# run.sh BUILD_DIR [SECONDS]: builds the fuzz targets with clang into BUILD_DIR and runs each for
# SECONDS (20), in parallel, from a corpus kept in BUILD_DIR. Exit 77 when clang/libFuzzer is missing.
set -uo pipefail

build=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-20}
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
targets=(StrToInt TableReference TextCodec StatementScanner)
pids=()
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    nice -n 19 "$build/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" >"$build/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz $target: $(grep -m1 'stat::number_of_executed_units' "$build/$target.log" |
            awk '{print $2}') runs in ${seconds}s, no failure"
    else
        status=1
        echo "fuzz $target FAILED:"
        tail -n 60 "$build/$target.log"
    fi
done
exit "$status"
