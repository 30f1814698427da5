#!/usr/bin/env bash
# Sets up, builds the debug preset (warnings as errors, sanitizers) and runs
# the whole test suite. Extra arguments go to ctest (e.g. -R Journal).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
