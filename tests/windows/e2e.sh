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
wine=${KORVAN_WINE:-/usr/lib/wine/wine64}
work=$(mktemp -d)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -f "$WINEPREFIX/dosdevices/com5"
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.err; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
    done
    exit 1
}

pass() {
    echo "ok: $*"
}

# The Windows path of a Linux folder (Wine's Z: drive is the Linux root).
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

port=0
api() {
    curl -sS --max-time 30 -H "Host: localhost:$port" -H "Sec-Fetch-Site: same-origin" \
        "http://127.0.0.1:$port/tuning/device?id=-1&$1"
}

post() {
    curl -sS --max-time 30 -H "Host: localhost:$port" -H "Sec-Fetch-Site: same-origin" \
        -H "Content-Type: text/plain;charset=UTF-8" --data-binary "$2" \
        "http://127.0.0.1:$port/tuning/device?id=-1&$1"
}

# Polls the status report until it contains $1 (generous: Wine on a loaded machine).
wait_status() {
    local report=""
    for _ in $(seq 1 240); do
        report=$(api statusdevice || true)
        if [[ $report == *"$1"* ]]; then
            return 0
        fi
        sleep 0.5
    done
    echo "last status: $report" >&2
    return 1
}

# Starts korvan.exe with arguments; sets `port` from its first output line.
start_korvan() {
    local name=$1
    shift
    "$wine" "$korvan_exe" --headless --no-browser --journal --idle-timeout 120 \
        --workdir "$(windows_path "$source_dir")" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    korvan_pid=$!
    pids+=("$korvan_pid")
    for _ in $(seq 1 240); do
        if [ -s "$work/$name.out" ]; then
            break
        fi
        kill -0 "$korvan_pid" 2>/dev/null || fail "$name ended before serving"
        sleep 0.5
    done
    local address
    address=$(head -n 1 "$work/$name.out" | tr -d '\r')
    [[ $address == http://localhost:* ]] || fail "$name printed no address: '$address'"
    port=${address##*:}
}

# Sends the exit query and waits for the exit status.
stop_korvan() {
    api exit >/dev/null || true
    local status=0
    wait "$korvan_pid" || status=$?
    [ "$status" -eq 0 ] || fail "korvan.exe ended with status $status"
}

entry() {  # key value...
    local key=$1
    shift
    local text="{\"key\":\"$key\",\"subvalues\":[" index=1
    for value in "$@"; do
        [ "$index" -gt 1 ] && text+=","
        text+="{\"value\":\"$value\",\"index\":$index}"
        index=$((index + 1))
    done
    printf '%s]}' "$text"
}

ok='{"result":"ok","description":""}'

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

start_korvan first --port COM5
pass "korvan.exe serves on port $port"

[ "$(api cmd=11)" = "$ok" ] || fail "cmd=11"
wait_status '"com":["COM5"]' || fail "COM5 not listed"
pass "COM5 listed"

[ "$(api 'cmd=11&com=COM5')" = "$ok" ] || fail "choosing COM5"
wait_status '"devtype":"N2016"' || fail "no telemetry through COM5"
pass "telemetry through COM5"

answer=$(api 'cmd=12&pass=123456')
for _ in $(seq 1 60); do
    [[ $answer == *continue* ]] || break
    sleep 0.4
    answer=$(api 'cmd=12&pass=123456&continue')
done
[ "$answer" = "$ok" ] || fail "login: $answer"
pass "login"

[ "$(api cmd=32)" = "$ok" ] || fail "cmd=32"
wait_status '"update":true' || fail "configuration read"
config=$(api configstate=)
[[ $config == *'"key":"td"'* && $config == *'"key":"zona16"'* ]] || fail "configuration: $config"
pass "configuration read ($(grep -o '"key"' <<<"$config" | wc -l) parameters)"

site='Склад №7'
set_body="{\"config\":[$(entry zona5 1 1 5),$(entry ws "$site")]}"
[ "$(post configset "$set_body")" = "$ok" ] || fail "configset"
[ "$(api cmd=31)" = "$ok" ] || fail "cmd=31"
wait_status '"status":"3"' || fail "configuration write did not end"
# Read back: the model is emptied first, so the values come from the device.
[ "$(api cmd=32)" = "$ok" ] || fail "second cmd=32"
wait_status '"update":true' || fail "configuration read back"
[ "$(api configstate=zona5)" = "{\"result\":{\"config\":[ $(entry zona5 1 1 5)]}}" ] ||
    fail "zona5 read back: $(api configstate=zona5)"
[ "$(api configstate=ws)" = "{\"result\":{\"config\":[ $(entry ws "$site")]}}" ] ||
    fail "ws read back: $(api configstate=ws)"
pass "configuration written and read back"

[ "$(api cmd=91)" = "$ok" ] || fail "cmd=91"
wait_status '"rmsg":"2"' || fail "events read"
events=$(api getmessage)
[[ $events == *'"event":"'* ]] || fail "events: $events"
pass "events read ($(grep -o '"event":"' <<<"$events" | wc -l) records)"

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
start_korvan demo --demo
pipe=$(sed -n 's/^demo device on \([^ ]*\) .*/\1/p' "$work/demo.err" | head -n 1)
[[ $pipe == '\\.\pipe\'* ]] || fail "demo device port: '$pipe'"
api cmd=11 >/dev/null
[ "$(api "cmd=11&com=$pipe")" = "$ok" ] || fail "choosing the demo port"
wait_status '"devtype":"N2016"' || fail "no telemetry from the demo device"
stop_korvan
pass "demo device on $pipe"
