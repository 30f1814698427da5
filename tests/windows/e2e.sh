#!/usr/bin/env bash
# End to end on Windows: korvan.exe under Wine serves the API on loopback and
# talks to the Linux korvan-devsim through COM5 (a dosdevices link to the
# stand-in's pseudo-terminal), exactly as the page drives it. Then the
# single-instance rule and the stand-in inside korvan.exe (--demo, a named pipe).
#
# Usage: tests/windows/e2e.sh KORVAN_EXE KORVAN_DEVSIM SOURCE_DIR
# Needs WINEPREFIX set to a prepared prefix; exits non-zero on the first failure.
set -euo pipefail

korvan_exe=$1
devsim=$2
source_dir=$(cd "$3" && pwd)
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"

cleanup() {
    windows_cleanup
    rm -f "$WINEPREFIX/dosdevices/com5"
    rm -rf "$work"
}
trap cleanup EXIT

workdir=$(windows_path "$source_dir")

# --- The help as built for Windows: its own folders, ports and ending ----------
help=$("$wine" "$korvan_exe" --help | tr -d '\r')
[[ $help == *"the folder of korvan.exe"* && $help == *COM7* ]] || fail "korvan.exe --help: $help"
for linux_only in /usr/share share/korvan KORVAN_DRIVES_ROOT sys/; do
    [[ $help != *"$linux_only"* ]] || fail "korvan.exe --help mentions $linux_only"
done
devsim_help=$("$wine" "$(dirname "$korvan_exe")/korvan-devsim.exe" --help | tr -d '\r')
[[ $devsim_help == *"named pipe"* && $devsim_help != *pseudo-terminal* ]] ||
    fail "korvan-devsim.exe --help: $devsim_help"
pass "the help describes Windows"

# --- The Linux stand-in device on COM5 ---------------------------------------
"$devsim" --workdir "$source_dir" --type N2016 >"$work/devsim.out" 2>"$work/devsim.err" &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$work/devsim.out" ] && break
    sleep 0.1
done
pty=$(head -n 1 "$work/devsim.out")
[[ $pty == /dev/* ]] || fail "korvan-devsim printed no port"
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"

start_korvan first --workdir "$workdir" --port COM5
pass "korvan.exe serves on port $port"

[ "$(api cmd=11)" = "$ok" ] || fail "cmd=11"
wait_status '"com":["COM5"]' || fail "COM5 not listed"
pass "COM5 listed"

choose_port COM5
pass "telemetry through COM5"

login COM5
configuration_and_events COM5

# A second copy is refused while the first one runs.
status=0
"$wine" "$korvan_exe" --headless --no-browser >"$work/second.out" 2>"$work/second.err" || status=$?
[ "$status" -eq 1 ] || fail "second copy ended with $status"
grep -q "The program is already running" "$work/second.err" || fail "second copy message"
[[ $(api version=1) == *result* ]] || fail "first copy stopped serving"
pass "second copy refused"

stop_korvan
pass "exit query ends korvan.exe with status 0"

# --- The stand-in inside korvan.exe, on a named pipe ---------------------------
start_korvan demo --workdir "$workdir" --demo
pipe=$(sed -n 's/^demo device on \([^ ]*\) .*/\1/p' "$work/demo.err" | head -n 1)
[[ $pipe == '\\.\pipe\'* ]] || fail "demo device port: '$pipe'"
choose_port "$pipe"
stop_korvan
pass "demo device on $pipe"
