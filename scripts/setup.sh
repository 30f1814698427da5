#!/usr/bin/env bash
# Installs the Debian packages that building and testing Korvan need, only the
# ones that are missing. Works as root, or as a user with sudo.
#
#   scripts/setup.sh               every group: all that scripts/test.sh runs
#   scripts/setup.sh GROUP...      only these groups, e.g. "build package"
#   scripts/setup.sh --list        the groups and their packages
#
# The "page" group also installs the page tests' node packages (locked).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A groups=(
    # Building korvan and korvan-devsim, with the debug window (Qt 6 Widgets),
    # Qt's translations of its stock dialogs, and libxcb to try the display
    # before Qt starts.
    [build]="g++ cmake ninja-build make pkg-config qt6-base-dev qt6-svg-dev qt6-translations-l10n libxcb1-dev"
    # Running Korvan: xdg-open starts the browser.
    [run]="xdg-utils"
    # A build with the tests configured (the debug and release presets).
    [unit]="libgtest-dev libgmock-dev libbenchmark-dev"
    # Formatting, and the window's tests and screenshots under a virtual display.
    [check]="clang-format xvfb xauth"
    # Fuzzing: clang's libFuzzer runtime is only a recommended package of clang.
    [fuzz]="clang libclang-rt-14-dev"
    # Page tests: Debian's browser, driven by playwright-core from npm.
    [page]="chromium nodejs npm"
    # Windows build: the mingw-w64 cross compiler, GoogleTest sources, Wine to
    # run the tests, curl to drive them, zip, and the locale definitions from
    # which the tests make the locales that set Wine's code page; the icons
    # (SVG drawn and packed as ICO), the installer (wixl makes the MSI), and a
    # virtual display on which the window's tests run.
    [windows]="g++-mingw-w64-x86-64-posix googletest wine64 zip curl locales librsvg2-bin icoutils wixl xvfb xauth"
    # Building the Debian package (dpkg-shlibdeps finds its dependencies).
    [package]="dpkg-dev"
    # Checking the Debian package: its desktop entry and its man pages.
    [package-test]="desktop-file-utils groff-base"
)
all_groups=(build run unit check fuzz page windows package package-test)

if [ "${1:-}" = "--list" ]; then
    for group in "${all_groups[@]}"; do
        printf '%-13s %s\n' "$group" "${groups[$group]}"
    done
    exit 0
fi
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${all_groups[@]}")

packages=()
for group in "${chosen[@]}"; do
    if [ -z "${groups[$group]+set}" ]; then
        echo "setup: no group '$group'; the groups are: ${all_groups[*]}" >&2
        exit 2
    fi
    read -ra listed <<<"${groups[$group]}"
    packages+=("${listed[@]}")
done

missing=()
for package in "${packages[@]}"; do
    # A tool that is already on the PATH from elsewhere (node, npm) counts as present.
    if command -v "$package" >/dev/null 2>&1; then
        continue
    fi
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        echo "setup: missing packages (${missing[*]}); run this script as root or install sudo" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node packages of the page tests, exactly as locked; no browser is downloaded.
if [[ " ${chosen[*]} " == *" page "* ]] && [ -f package-lock.json ] && [ ! -d node_modules ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
