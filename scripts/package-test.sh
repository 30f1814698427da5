#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), unpacks it into a scratch
# root and checks what a user gets: the file list, the dependencies, the
# desktop entry, the udev rule, the man pages, and the installed programs
# started from another folder finding their data (korvan --demo serving the
# page over loopback). Run by scripts/test.sh; runs alone too.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
started=$(date +%s)

scripts/setup.sh package-test >&2
deb=$(scripts/package.sh | tail -1)

faults=0
fault() {
    echo "package-test: $*" >&2
    faults=$((faults + 1))
}

scratch=$(mktemp -d)
korvan_pid=
cleanup() {
    if [ -n "$korvan_pid" ]; then
        kill "$korvan_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
root=$scratch/root
dpkg -x "$deb" "$root"

# --- control fields ---------------------------------------------------------
for field in Package Version Architecture Maintainer Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fault "control field $field is empty"
done
[ "$(dpkg-deb -f "$deb" Package)" = korvan ] || fault "package name is not korvan"
if dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -qv '^root/root$'; then
    fault "files not owned by root/root"
fi

# --- file list: exactly the programs, the data, and the desktop files -------
expected=(usr/bin/korvan usr/bin/korvan-devsim
          usr/share/applications/korvan.desktop
          usr/share/icons/hicolor/scalable/apps/korvan.svg
          usr/lib/udev/rules.d/70-korvan.rules
          usr/share/man/man1/korvan.1.gz usr/share/man/man1/korvan-devsim.1.gz)
while IFS= read -r file; do
    expected+=("usr/share/korvan/$file")
done < <(find js devs data -type f ! -name README.md | sort)
(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$scratch/packed"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
while IFS= read -r file; do fault "missing from the package: /$file"; done \
    < <(comm -13 "$scratch/packed" "$scratch/expected")
while IFS= read -r file; do fault "not expected in the package: /$file"; done \
    < <(comm -23 "$scratch/packed" "$scratch/expected")
while IFS= read -r file; do
    cmp -s "$file" "$root/usr/share/korvan/$file" || fault "/usr/share/korvan/$file differs from $file"
done < <(find js devs data -type f ! -name README.md)
for program in korvan korvan-devsim; do
    [ -x "$root/usr/bin/$program" ] || fault "/usr/bin/$program is not executable"
done

# --- dependencies: the packages of the libraries the programs link ---------
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
owner_of() {
    local path
    for path in "/usr/lib/$multiarch/$1" "/lib/$multiarch/$1"; do
        if dpkg -S "$path" >/dev/null 2>&1; then
            dpkg -S "$path" | head -1 | cut -d: -f1
            return
        fi
    done
    echo "?$1"
}
needed=$(for program in "$root"/usr/bin/*; do
    readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
owners=$(for library in $needed; do owner_of "$library"; done | sort -u)
# Qt draws the window's SVG icons with a plugin it loads by itself, and reads
# its stock dialogs' texts from translation files: a program linking Qt's GUI
# library needs the packages of both too.
if grep -qE '^libQt6(Gui|Widgets)\.so\.6$' <<<"$needed"; then
    owners=$(printf '%s\nlibqt6svg6\nqt6-translations-l10n\n' "$owners" | sort -u)
fi
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' |
    grep -v '^$' | sort -u)
for owner in $owners; do
    grep -qx "$owner" <<<"$depends" || fault "Depends lacks $owner, which the programs need"
done
for package in $depends; do
    grep -qx "$package" <<<"$owners" || fault "Depends names $package, which the programs do not need"
done

# --- desktop entry, icon, udev rule, man pages -----------------------------
desktop=$root/usr/share/applications/korvan.desktop
desktop-file-validate "$desktop" || fault "desktop entry does not validate"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fault "desktop entry runs '$exec_name', not installed in /usr/bin"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
    fault "desktop entry's icon '$icon_name' is not in the hicolor theme"

rule=$root/usr/lib/udev/rules.d/70-korvan.rules
if udevadm verify --help >/dev/null 2>&1; then
    udevadm verify "$rule" || fault "udevadm verify refuses the udev rule"
fi
"$source_dir/scripts/udev-rule-check.sh" "$rule" || fault "udev rule syntax"
# uaccess is applied by 73-seat-late.rules: the rule must sort before it.
[[ "$(basename "$rule")" < "73" ]] || fault "udev rule does not sort before 73-seat-late.rules"
for device in 'ATTRS{idVendor}=="0483", ATTRS{idProduct}=="5740"' \
              'ATTRS{idVendor}=="0e8d", ATTRS{idProduct}=="0003"'; do
    line=$(grep -F "$device" "$rule" || true)
    [[ $line == *'ENV{ID_MM_DEVICE_IGNORE}="1"'* ]] || fault "ModemManager not told to ignore $device"
    [[ $line == *'TAG+="uaccess"'* ]] || fault "no desktop access for $device"
done

for page in korvan korvan-devsim; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1) ||
        fault "man page $page.1 does not render"
    [ -z "$warnings" ] || fault "man page $page.1: $warnings"
done

# --- the installed programs, started from another folder -------------------
elsewhere=$scratch/elsewhere
mkdir -p "$elsewhere"
mkdir -m 700 "$scratch/run"
# Its own lock folder, so that a copy of Korvan running on this machine does not count.
export XDG_RUNTIME_DIR=$scratch/run
# A build with the window starts it, hidden, on Qt's display-less platform: the
# installed program's window code runs too, the same with or without a desktop.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

http_get() {  # PORT TARGET OUTPUT: the whole answer into OUTPUT (bash's own TCP client)
    # The request goes out in one write, as a browser sends it: printf alone
    # may write it piecemeal.
    printf 'GET %s HTTP/1.1\r\nHost: localhost:%s\r\nConnection: close\r\n\r\n' "$2" "$1" \
        >"$scratch/request"
    (
        exec 3<>"/dev/tcp/127.0.0.1/$1"
        cat "$scratch/request" >&3
        timeout 10 cat <&3 >"$3"
    ) || fault "GET $2 on port $1 failed"
}

(cd "$elsewhere" && exec "$root/usr/bin/korvan" --demo --no-browser --idle-timeout 60 \
    >"$scratch/korvan.out" 2>"$scratch/korvan.err") &
korvan_pid=$!
address=
for _ in $(seq 1 200); do
    address=$(grep -m1 '^http://' "$scratch/korvan.out" || true)
    [ -n "$address" ] && break
    kill -0 "$korvan_pid" 2>/dev/null || break
    sleep 0.1
done
port=${address##*:}
if [ -z "$address" ]; then
    fault "installed korvan printed no address: $(cat "$scratch/korvan.err")"
else
    index=$root/usr/share/korvan/js/index.html
    http_get "$port" / "$scratch/page"
    head -1 "$scratch/page" | grep -q '^HTTP/1.1 200 OK' || fault "GET / did not answer 200"
    tail -c "$(stat -c %s "$index")" "$scratch/page" | cmp -s - "$index" ||
        fault "GET / did not serve the installed index.html"
    http_get "$port" '/tuning/device?id=-1&statusdevice' "$scratch/status"
    grep -q '"result"' "$scratch/status" || fault "the device API did not answer statusdevice"
    # Plugins Qt has loaded by itself so far: dpkg-shlibdeps cannot see them,
    # so their packages must be named in Depends by hand.
    while IFS= read -r plugin; do
        owner=$(dpkg -S "$plugin" 2>/dev/null | head -1 | cut -d: -f1)
        grep -qx "$owner" <<<"$depends" ||
            fault "Depends lacks ${owner:-the package} of $plugin, which the installed korvan loaded"
    done < <(awk '{ print $6 }' "/proc/$korvan_pid/maps" | grep '/qt6/plugins/' | sort -u)
    http_get "$port" '/tuning/device?id=-1&exit' "$scratch/exit"
    status=0
    for _ in $(seq 1 100); do
        kill -0 "$korvan_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$korvan_pid" 2>/dev/null; then
        fault "installed korvan did not end on exit"
    else
        wait "$korvan_pid" || status=$?
        korvan_pid=
        [ "$status" -eq 0 ] || fault "installed korvan ended with status $status"
    fi
fi
# The demo device and the product data come from /usr/share/korvan: nothing
# may be reported missing.
if grep -Ei 'product data|built-in|no js/|cannot' "$scratch/korvan.err"; then
    fault "installed korvan reported missing data (above)"
fi
grep -q '^demo device on ' "$scratch/korvan.err" || fault "the demo device did not start"

(cd "$elsewhere" && exec "$root/usr/bin/korvan-devsim" \
    >"$scratch/devsim.out" 2>"$scratch/devsim.err") &
devsim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$scratch/devsim.out" ] && break
    sleep 0.1
done
kill -TERM "$devsim_pid" 2>/dev/null || true
status=0
wait "$devsim_pid" || status=$?
grep -q '^/dev/' "$scratch/devsim.out" || fault "installed korvan-devsim printed no port"
[ "$status" -eq 0 ] || fault "installed korvan-devsim ended with status $status"
[ ! -s "$scratch/devsim.err" ] || fault "installed korvan-devsim: $(cat "$scratch/devsim.err")"

if [ "$faults" -ne 0 ]; then
    echo "package-test: $faults fault(s) in $deb" >&2
    exit 1
fi
echo "package-test: $(basename "$deb") passed in $(($(date +%s) - started)) s"
