#!/usr/bin/env bash
# Sets up, builds the release preset and starts Korvan in this folder.
# Arguments go to korvan (see: scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/korvan --workdir "$PWD" "$@"
