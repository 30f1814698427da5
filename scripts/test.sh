#!/usr/bin/env bash
# Sets up, builds the debug preset (warnings as errors, sanitizers), runs the
# whole test suite, then a short run of every fuzz harness. Extra arguments go
# to ctest (e.g. -R Journal) and skip the fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
if [ $# -eq 0 ]; then
    scripts/fuzz.sh
fi
