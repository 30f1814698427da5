#!/usr/bin/env bash
# Builds the Windows installer (x64 MSI) with wixl from the release folder that
# the zip is packed from, so both carry the same files.
#
# Usage: build-msi.sh STAGE_DIR VERSION ICON.ico OUT.msi
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "$1" && pwd)
version=$2
icon=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
out=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$stage/korvan.exe" ] || { echo "build-msi: no korvan.exe in $stage" >&2; exit 1; }
# wixl takes sources relative to its working folder only.
cd "$work"
ln -s "$stage" stage
ln -s "$icon" korvan.ico
cp "$here/korvan.wxs" .
# Every staged file but korvan.exe, which korvan.wxs lists with its shortcut.
find stage/ -type f ! -path stage/korvan.exe | LC_ALL=C sort |
    wixl-heat --prefix stage/ --var var.Stage --directory-ref INSTALLDIR \
        --component-group StagedFiles >files.wxs
# Components of a 64-bit package are 64-bit ones, so they land in Program Files.
sed -i 's|<Component |<Component Win64="yes" |' files.wxs
wixl --arch x64 -D Version="$version" -D Stage=stage -D Icon=korvan.ico \
    -o "$out.part" korvan.wxs files.wxs
mv "$out.part" "$out"
