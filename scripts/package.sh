#!/usr/bin/env bash
# Builds the Debian package: a release build of only what it holds (korvan,
# korvan-devsim, the man pages; no tests, no benchmarks) in build/package, then
# CPack. Prints the package's path on standard output; the build's own output
# goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building the package needs: no browser, Wine, clang or node.
scripts/setup.sh build package >&2
build=$PWD/build/package
nice cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVAN_STRICT=OFF -DKORVAN_SANITIZE=OFF -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF >/dev/null
nice cmake --build "$build" --target korvan korvan-devsim korvan_man_pages >&2
rm -f "$build"/korvan_*.deb
(cd "$build" && nice cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(korvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$build/korvan_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    echo "package: $deb was not made; build/package holds: $(ls "$build"/*.deb 2>/dev/null)" >&2
    exit 1
fi
echo "$deb"
