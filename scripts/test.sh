#!/usr/bin/env bash
# Sets up, builds the debug preset (warnings as errors, sanitizers) and runs
# the whole test suite, then the Windows build and its tests under Wine
# (scripts/windows-test.sh; KORVAN_SKIP_WINDOWS=1 leaves them out). Extra
# arguments go to ctest (e.g. -R Journal).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
if [ "${KORVAN_SKIP_WINDOWS:-0}" != 1 ]; then
    scripts/windows-test.sh --no-setup
fi
