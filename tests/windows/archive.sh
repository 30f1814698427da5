#!/usr/bin/env bash
# The Windows release archive as a user unpacks it: exactly the two programs,
# README.txt, and the page, templates and product data without the
# developers' notes; README.txt with Windows line ends and its version filled in.
#
# Usage: tests/windows/archive.sh KORVAN_ZIP SOURCE_DIR
set -euo pipefail

zip=$(realpath "$1")
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cd "$work"
cmake -E tar xf "$zip"
[ "$(ls)" = korvan-windows ] || fail "the archive holds more than korvan-windows/: $(ls)"

expected=$(
    cd "$source_dir"
    printf '%s\n' korvan.exe korvan-devsim.exe README.txt
    find js devs data -type f ! -name '*.md'
)
actual=$(cd korvan-windows && find . -type f | sed 's|^\./||')
difference=$(diff <(sort <<<"$expected") <(sort <<<"$actual")) ||
    fail "archive content differs from what users need (< missing, > extra):
$difference"
echo "ok: archive holds $(wc -l <<<"$actual") files, no developer notes"

readme=korvan-windows/README.txt
! grep -q $'[^\r]$' "$readme" || fail "README.txt has lines without CR LF"
! grep -q '^$' "$readme" || fail "README.txt has a bare LF"
version=$(sed -n 's/^project(korvan VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
head -n 1 "$readme" | grep -q "^Korvan $version for Windows"$'\r'"\$" ||
    fail "README.txt's first line: $(head -n 1 "$readme")"
! grep -q '@' "$readme" || fail "README.txt keeps an unfilled @...@"
echo "ok: README.txt with CR LF line ends, version $version"
