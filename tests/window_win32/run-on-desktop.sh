#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual desktop of its own
# (a fresh X display, and Wine's desktop, which gives the tray icon a home).
# Wine's desktop does not pass the program's exit status on, so the verdict
# is read from the test program's own summary.
#
# Usage: run-on-desktop.sh WINE PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
wine=$1
program=$2
shift 2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
windows_program="Z:${program//\//\\}"
xvfb-run -a -s "-screen 0 1280x800x24" \
    "$wine" explorer /desktop=korvan-test,1280x800 "$windows_program" "$@" >"$log" 2>&1
cat "$log"
grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"
