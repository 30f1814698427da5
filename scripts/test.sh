#!/usr/bin/env bash
# Sets up, builds the debug preset (warnings as errors, sanitizers) and runs
# the whole test suite, then builds and checks the Debian package and gives
# every fuzz harness a short run. Extra arguments go to ctest (e.g. -R
# Journal) and leave the package test and the fuzzing out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
if [ $# -eq 0 ]; then
    scripts/fuzz.sh
    scripts/package-test.sh
fi
