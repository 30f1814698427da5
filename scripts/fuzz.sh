#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan + UBSan) in build/fuzz and
# runs each one for a short time: SECONDS per harness (default 10). A crash,
# leak or sanitizer report fails the run and leaves its input in build/fuzz/.
#
# A long run of one harness, e.g. an hour of the request reader:
#   scripts/fuzz.sh 0 && build/fuzz/fuzz/request_fuzz -max_total_time=3600 \
#       build/fuzz/corpus/request_fuzz fuzz/seeds/request
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

cmake -S . -B build/fuzz -G Ninja -DKORVAN_FUZZ=ON -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
fuzzers=(request_fuzz frame_fuzz json_config_fuzz config_loader_fuzz cry_upload_fuzz
         product_data_fuzz)
cmake --build build/fuzz --target "${fuzzers[@]}"
[ "$seconds" -gt 0 ] || exit 0

# Seeds kept in the tree; what a run finds on top goes to build/fuzz/corpus/.
declare -A seeds=(
    [request_fuzz]=fuzz/seeds/request
    [frame_fuzz]=fuzz/seeds/frame
    [json_config_fuzz]=fuzz/seeds/json_config
    [config_loader_fuzz]=devs
    [cry_upload_fuzz]=
    [product_data_fuzz]=data
)
for fuzzer in "${fuzzers[@]}"; do
    corpus="build/fuzz/corpus/$fuzzer"
    mkdir -p "$corpus"
    echo "fuzz: $fuzzer for ${seconds}s" >&2
    log="build/fuzz/$fuzzer.log"
    if (cd build/fuzz && "fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 "corpus/$fuzzer" \
            ${seeds[$fuzzer]:+"../../${seeds[$fuzzer]}"}) >"$log" 2>&1; then
        # Executions, edges covered (cov:) and, for the frame harness, packet handler hits.
        grep -E '^stat::number_of_executed_units|^Done|DONE|handler hits' "$log" >&2 || true
    else
        cat "$log" >&2
        echo "fuzz: $fuzzer failed (input saved in build/fuzz/)" >&2
        exit 1
    fi
done
