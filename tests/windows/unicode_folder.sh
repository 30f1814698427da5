#!/usr/bin/env bash
# A Windows user's folder named in their own letters: the release archive
# unpacked into "C:\Мои программы\Корван 1 Ω" (Cyrillic, blanks, and a letter
# outside every code page that has Cyrillic), run under Wine with a system code
# page that lacks Cyrillic (1252) and again with the Cyrillic one (1251):
# - korvan.exe --demo started in that folder: the page is served, and login,
#   configuration read and write and events go through;
# - korvan.exe started from another folder finds its data beside itself;
# - --workdir naming that folder, given to a korvan.exe that lies elsewhere;
# - korvan-devsim.exe started in that folder reads its cipher table, so the
#   login through it succeeds.
#
# Usage: tests/windows/unicode_folder.sh KORVAN_ZIP KORVAN_EXE
# (KORVAN_EXE: a korvan.exe outside any folder with js/, for --workdir).
# Needs WINEPREFIX set to a prepared prefix; exits non-zero on the first failure.
set -euo pipefail

zip=$(realpath "$1")
built_exe=$(realpath "$2")
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"

folder_name='Мои программы/Корван 1 Ω'
folder="$WINEPREFIX/drive_c/$folder_name"
folder_windows="C:\\${folder_name//\//\\}"
elsewhere="$WINEPREFIX/drive_c/elsewhere"

cleanup() {
    windows_cleanup
    rm -rf "$WINEPREFIX/drive_c/Мои программы" "$elsewhere" "$work"
}
trap cleanup EXIT

rm -rf "$folder"
mkdir -p "$(dirname "$folder")" "$elsewhere"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
mv "$work/unpacked/korvan-windows" "$folder"

# Wine takes the system code page from the locale; the locales are made here
# rather than installed, so the machine's own settings stay as they are.
export LOCPATH="$work/locales"
mkdir -p "$LOCPATH"
for locale in en_US ru_RU; do
    localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" ||
        fail "cannot make the locale $locale.UTF-8"
done

# Starts the demo device's korvan.exe and chooses its named pipe.
choose_demo_port() {
    local name=$1
    local pipe
    pipe=$(sed -n 's/^demo device on \([^ ]*\) .*/\1/p' "$work/$name.err" | head -n 1)
    [[ $pipe == '\\.\pipe\'* ]] || fail "demo device port ($name): '$pipe'"
    choose_port "$pipe"
}

# Each locale with the byte a program's "Ж" becomes in its ANSI code page:
# none in 1252 ('?'), 0xC6 in 1251.
for setting in en_US.UTF-8:3f ru_RU.UTF-8:c6; do
    locale=${setting%%:*}
    export LANG=$locale LC_ALL=$locale
    zhe=$("$wine" cmd /c echo Ж | od -An -tx1 -N1 | tr -d ' ')
    [ "$zhe" = "${setting##*:}" ] || fail "Wine did not take $locale ('Ж' became 0x$zhe)"
    case=$locale

    cd "$folder"
    korvan_exe="$folder/korvan.exe"
    start_korvan "here-$case" --demo
    check_data_found "here-$case"
    check_page_served "started in $folder_windows, $case"
    pass "page served from $folder_windows ($case)"
    choose_demo_port "here-$case"
    login "demo, $case"
    configuration_and_events "demo, $case"
    stop_korvan

    # Started from another folder, it finds js/, devs/ and data/ beside itself.
    cd "$elsewhere"
    start_korvan "beside-$case" --demo
    check_data_found "beside-$case"
    check_page_served "data beside the program, $case"
    choose_demo_port "beside-$case"
    login "data beside the program, $case"
    stop_korvan

    # --workdir naming the folder, given to a copy that lies elsewhere.
    korvan_exe=$built_exe
    start_korvan "workdir-$case" --workdir "$folder_windows" --demo
    check_data_found "workdir-$case"
    check_page_served "--workdir $folder_windows, $case"
    choose_demo_port "workdir-$case"
    login "--workdir, $case"
    stop_korvan

    # The stand-in as a program of its own, started in that folder.
    cd "$folder"
    "$wine" "$folder/korvan-devsim.exe" >"$work/devsim-$case.out" 2>"$work/devsim-$case.err" &
    devsim_pid=$!
    pids+=("$devsim_pid")
    for _ in $(seq 1 240); do
        [ -s "$work/devsim-$case.out" ] && break
        kill -0 "$devsim_pid" 2>/dev/null || fail "korvan-devsim.exe ended ($case)"
        sleep 0.5
    done
    line=$(head -n 1 "$work/devsim-$case.out" | tr -d '\r')
    [[ $line == '\\.\pipe\'* ]] || fail "korvan-devsim.exe printed no line ($case): '$line'"
    ! grep -q 'refused' "$work/devsim-$case.err" ||
        fail "korvan-devsim.exe: $(cat "$work/devsim-$case.err")"
    cd "$elsewhere"
    start_korvan "devsim-$case" --workdir "$folder_windows" --port "$line"
    check_data_found "devsim-$case"
    choose_port "$line"
    login "korvan-devsim.exe started in $folder_windows, $case"
    stop_korvan
    kill "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
done
cd /
