#!/usr/bin/env bash
# Installs the Debian packages that building and testing Korvan need, only the
# ones that are missing, then the page tests' node packages (locked). Works as
# root, or as a user with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build and unit tests.
packages=(g++ cmake ninja-build make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          clang-format xdg-utils)
# The debug window (Qt 6 Widgets), Qt's translations of its stock dialogs, libxcb
# to try the display before Qt starts, and screenshots under a virtual display.
packages+=(qt6-base-dev qt6-svg-dev qt6-translations-l10n libxcb1-dev xvfb xauth)
# Fuzzing: clang's libFuzzer runtime is only a recommended package of clang.
packages+=(clang libclang-rt-14-dev)
# Page tests: Debian's browser, driven by playwright-core from npm.
packages+=(chromium nodejs npm)
# Windows build: the mingw-w64 cross compiler, GoogleTest sources, Wine to run the tests.
# curl drives the Windows end-to-end test.
packages+=(g++-mingw-w64-x86-64-posix googletest wine64 zip curl)
# Windows icons (SVG drawn and packed as ICO) and the installer (wixl makes the MSI).
packages+=(librsvg2-bin icoutils wixl)
# Debian package: building it and checking what it installs.
packages+=(dpkg-dev fakeroot desktop-file-utils groff-base)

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
if [ -f package-lock.json ] && [ ! -d node_modules ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
