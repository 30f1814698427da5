#!/usr/bin/env bash
# Sets up, builds the release preset and starts Korvan in this folder with the
# built-in stand-in device attached, so every screen works without hardware.
#   scripts/run.sh [OPTIONS]              demo device attached
#   scripts/run.sh --real-device [OPTIONS]  only real devices (USB, --port)
# Other options go to korvan (see: scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
demo=(--demo)
if [ "${1:-}" = "--real-device" ]; then
    demo=()
    shift
fi
scripts/setup.sh build run unit
cmake --preset release >/dev/null
cmake --build --preset release --target korvan korvan-devsim
exec build/release/korvan --workdir "$PWD" "${demo[@]}" "$@"
