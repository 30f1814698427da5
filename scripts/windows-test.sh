#!/usr/bin/env bash
# Builds Korvan for Windows (mingw-w64 cross build, preset "windows"), runs the
# platform and core test programs under Wine, then the end-to-end test of
# korvan.exe talking to the Linux korvan-devsim through COM5; packs the release
# zip (build/windows/korvan-windows.zip), checks its content and runs it
# unpacked into a folder named in Cyrillic under two system code pages.
#
# Usage: scripts/windows-test.sh [--no-setup]
# The Linux korvan-devsim is taken from build/debug (built there if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

if [ "${1:-}" != "--no-setup" ]; then
    scripts/setup.sh build unit windows
fi

build=build/windows
cmake --preset windows
cmake --build --preset windows

# One Wine prefix inside the build folder, made afresh for each run, and one
# Wine server for the whole run (each program then starts in about a second).
export WINEPREFIX="$source_dir/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export KORVAN_WINE=$wine
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -p >/dev/null 2>&1  # it reports its object table on exit
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot --init >/dev/null 2>&1 || true

ctest --preset windows

if [ ! -x build/debug/korvan-devsim ]; then
    cmake --preset debug
    cmake --build --preset debug --target korvan-devsim
fi
tests/windows/e2e.sh "$build/korvan.exe" build/debug/korvan-devsim "$source_dir"

cmake --build --preset windows --target windows-zip
tests/windows/archive.sh "$build/korvan-windows.zip" "$source_dir"
tests/windows/unicode_folder.sh "$build/korvan-windows.zip" "$build/korvan.exe"
scripts/windows-installer-test.sh
echo "windows-test: all passed; release archive $build/korvan-windows.zip"
