#!/usr/bin/env bash
# The Windows installer under Wine: builds the MSI (and an older one from the
# same files), installs silently, upgrades over the older version, runs the
# installed korvan.exe --demo from another folder (page and API served), then
# uninstalls and checks that the program's files, its Start-menu entry and its
# uninstall entry are gone while a file the user made stays.
#
# Usage: scripts/windows-installer-test.sh
# Run by scripts/windows-test.sh after the Windows build; standalone it needs
# build/windows built and makes a Wine prefix of its own when WINEPREFIX is unset.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
started=$(date +%s)

cmake --build --preset windows --target windows-msi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi="$build/korvan-$version-x64.msi"
[ -f "$msi" ] || { echo "FAILED: no $msi" >&2; exit 1; }

export WINEDEBUG=-all
# No Linux menu entries from the Start-menu shortcut, no .NET or Gecko prompts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work=$(mktemp -d)
korvan_exe='C:\Program Files\Korvan\korvan.exe'
# The shared Wine steps: fail/pass, start_korvan, stop_korvan, check_page_served, api.
source tests/windows/lib.sh
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
own_prefix=0
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$work/wineprefix"
    own_prefix=1
    "$wine" wineboot --init >/dev/null 2>&1 || true
fi
cleanup() {
    windows_cleanup
    if [ "$own_prefix" = 1 ]; then
        "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Korvan"
# Windows puts a per-machine shortcut in the common Start menu; Wine's installer
# service keeps it in the user's. Either is the menu the user sees.
start_menus=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
             "$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
menu_entries() {
    local menu
    for menu in "${start_menus[@]}"; do
        [ -f "$menu/Korvan.lnk" ] && echo "$menu/Korvan.lnk"
    done
    return 0
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

msiexec() {
    "$wine" msiexec "$@" /qn >"$work/msiexec.out" 2>"$work/msiexec.err" ||
        fail "msiexec $* ended with $?"
}
# The uninstall entries named Korvan, one "DisplayVersion" line each.
uninstall_entries() {
    "$wine" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ {key=$0} /DisplayName/ && /Korvan/ {found[key]=1}
             /DisplayVersion/ {version[key]=$NF}
             END {for (k in found) print version[k]}'
}

# An older release of the same product: the same files and one that the new
# release no longer has, under an older version number.
old_stage="$work/old-stage"
cp -r "$build/korvan-windows" "$old_stage"
echo "left over from 0.0.1" >"$old_stage/obsolete.txt"
old_msi="$work/korvan-0.0.1-x64.msi"
packaging/windows/build-msi.sh "$old_stage" 0.0.1 "$build/icons/korvan.ico" "$old_msi" 2>/dev/null

msiexec /i "$(winepath -w "$old_msi" 2>/dev/null || echo "Z:${old_msi//\//\\}")"
[ -f "$installed/obsolete.txt" ] || fail "the older version did not install"
[ "$(uninstall_entries)" = "0.0.1" ] || fail "uninstall entry of 0.0.1: '$(uninstall_entries)'"
pass "older version 0.0.1 installed"

msi_windows="Z:$(cd "$(dirname "$msi")" && pwd)/$(basename "$msi")"
msi_windows=${msi_windows//\//\\}
msiexec /i "$msi_windows"
[ -f "$installed/korvan.exe" ] || fail "korvan.exe not in Program Files\\Korvan"
for item in korvan-devsim.exe README.txt js/index.html devs data; do
    [ -e "$installed/$item" ] || fail "$item not installed"
done
[ ! -e "$installed/obsolete.txt" ] || fail "the upgrade left the older version's file"
cmp -s "$build/korvan.exe" "$installed/korvan.exe" || fail "installed korvan.exe is not the built one"
[ "$(menu_entries | wc -l)" = 1 ] || fail "Start-menu entries: $(menu_entries)"
[ "$(uninstall_entries)" = "$version" ] ||
    fail "uninstall entries after the upgrade: '$(uninstall_entries | tr '\n' ' ')'"
pass "upgrade to $version: files in Program Files\\Korvan, Start-menu entry, one uninstall entry"

# The installed program, started from another folder, finds its page and data.
mkdir -p "$drive_c/users/korvan-test"
cd "$drive_c/users/korvan-test"
start_korvan installed --demo
cd - >/dev/null
check_page_served "installed"
[[ $(api statusdevice) == *'"status"'* ]] || fail "no status report"
stop_korvan
pass "installed korvan.exe --demo serves the page and the API from another folder"

# A window program still answers --help on a redirected standard output.
"$wine" 'C:\Program Files\Korvan\korvan.exe' --help >"$work/help.out" 2>"$work/help.err" ||
    fail "korvan.exe --help ended with $?"
grep -q -- '--demo' "$work/help.out" || fail "--help wrote nothing to the redirected output"
pass "the installed korvan.exe --help writes to a redirected standard output"

# Something the user made in the program's folder: their own device template.
echo "[user]" >"$installed/devs/MY.ini"
msiexec /x "$msi_windows"
left=$(cd "$drive_c/Program Files" && find Korvan -type f 2>/dev/null || true)
[ "$left" = "Korvan/devs/MY.ini" ] || fail "after uninstall Program Files\\Korvan holds: $left"
[ -z "$(menu_entries)" ] || fail "the Start-menu entry stayed: $(menu_entries)"
[ -z "$(uninstall_entries)" ] || fail "the uninstall entry stayed"
pass "uninstall removes files, Start-menu entry and uninstall entry; the user's file stays"

echo "windows-installer-test: all passed in $(($(date +%s) - started)) s; installer $msi"
