#!/usr/bin/env bash
# Sets up, builds the debug preset (warnings as errors, sanitizers) and runs
# the whole test suite, then builds and checks the Debian package, gives every
# fuzz harness a short run, and builds for Windows and runs the Windows tests
# under Wine (scripts/windows-test.sh; KORVAN_SKIP_WINDOWS=1 leaves them out).
# Extra arguments go to ctest (e.g. -R Journal) and leave the package test,
# the fuzzing and the Windows tests out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
if [ $# -eq 0 ]; then
    scripts/fuzz.sh
    scripts/package-test.sh
    if [ "${KORVAN_SKIP_WINDOWS:-0}" != 1 ]; then
        scripts/windows-test.sh --no-setup
    fi
fi
