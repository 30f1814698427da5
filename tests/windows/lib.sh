# Shared steps of the Windows end-to-end tests, sourced by each of them: start
# korvan.exe under Wine, talk to its API as the page does, drive a device
# through login, configuration read and write, and events.
#
# The sourcing script sets korvan_exe and work (a scratch folder) and calls
# windows_cleanup on exit; WINEPREFIX and KORVAN_WINE come from
# scripts/windows-test.sh.

wine=${KORVAN_WINE:-/usr/lib/wine/wine64}
pids=()
port=0
korvan_pid=0
ok='{"result":"ok","description":""}'

windows_cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}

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

# The Windows path of a Linux path (Wine's Z: drive is the Linux root).
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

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

# Starts $korvan_exe in the current folder with the given arguments; sets
# `port` from its first output line and `korvan_pid`.
start_korvan() {
    local name=$1
    shift
    "$wine" "$korvan_exe" --headless --no-browser --journal --idle-timeout 120 "$@" \
        >"$work/$name.out" 2>"$work/$name.err" &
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

# The page itself: index.html from js/, as the browser first asks for it.
check_page_served() {
    local page
    page=$(curl -sS --max-time 30 -H "Host: localhost:$port" "http://127.0.0.1:$port/") ||
        fail "GET / ($1)"
    [[ $page == *"<html"* ]] || fail "GET / gave no page ($1): '${page:0:80}'"
}

# Korvan started as $1 found its page, product data and demo template: it
# names none of them as missing on standard error.
check_data_found() {
    local missing
    missing=$(grep -E 'No js/ folder|product data:|demo device: ' "$work/$1.err" || true)
    [ -z "$missing" ] || fail "$1: $missing"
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

# Chooses port $1 in the served korvan.exe and waits for the device's telemetry.
choose_port() {
    api cmd=11 >/dev/null
    [ "$(api "cmd=11&com=$1")" = "$ok" ] || fail "choosing $1"
    wait_status '"devtype":"N2016"' || fail "no telemetry through $1"
}

login() {
    local answer
    answer=$(api 'cmd=12&pass=123456')
    for _ in $(seq 1 60); do
        [[ $answer == *continue* ]] || break
        sleep 0.4
        answer=$(api 'cmd=12&pass=123456&continue')
    done
    [ "$answer" = "$ok" ] || fail "login ($1): $answer"
    pass "login ($1)"
}

# With a chosen port and a login: the configuration read, written with a
# changed zone and a site name in Cyrillic and read back, then the events.
configuration_and_events() {
    [ "$(api cmd=32)" = "$ok" ] || fail "cmd=32 ($1)"
    wait_status '"update":true' || fail "configuration read ($1)"
    local config
    config=$(api configstate=)
    [[ $config == *'"key":"td"'* && $config == *'"key":"zona16"'* ]] ||
        fail "configuration ($1): $config"
    pass "configuration read, $(grep -o '"key"' <<<"$config" | wc -l) parameters ($1)"

    local site='Склад №7'
    local set_body="{\"config\":[$(entry zona5 1 1 5),$(entry ws "$site")]}"
    [ "$(post configset "$set_body")" = "$ok" ] || fail "configset ($1)"
    [ "$(api cmd=31)" = "$ok" ] || fail "cmd=31 ($1)"
    wait_status '"status":"3"' || fail "configuration write did not end ($1)"
    # Read back: the model is emptied first, so the values come from the device.
    [ "$(api cmd=32)" = "$ok" ] || fail "second cmd=32 ($1)"
    wait_status '"update":true' || fail "configuration read back ($1)"
    [ "$(api configstate=zona5)" = "{\"result\":{\"config\":[ $(entry zona5 1 1 5)]}}" ] ||
        fail "zona5 read back ($1): $(api configstate=zona5)"
    [ "$(api configstate=ws)" = "{\"result\":{\"config\":[ $(entry ws "$site")]}}" ] ||
        fail "ws read back ($1): $(api configstate=ws)"
    pass "configuration written and read back ($1)"

    [ "$(api cmd=91)" = "$ok" ] || fail "cmd=91 ($1)"
    wait_status '"rmsg":"2"' || fail "events read ($1)"
    local events
    events=$(api getmessage)
    [[ $events == *'"event":"'* ]] || fail "events ($1): $events"
    pass "events read, $(grep -o '"event":"' <<<"$events" | wc -l) records ($1)"
}
