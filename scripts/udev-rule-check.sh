#!/usr/bin/env bash
# Checks the syntax of udev rule files where `udevadm verify` (systemd 253 and
# later) is missing: every line a comment, blank, or comma-separated
# KEY[{attribute}] OPERATOR "value" pairs with keys udev knows, match operators
# only on match keys and assignments only on assignment keys, every GOTO with
# its LABEL. A strict subset of what udev reads: no escaped quotes in values. Prints each fault with its line; exit status 1 on any.
# Usage: scripts/udev-rule-check.sh FILE...
set -euo pipefail

match_keys=" ACTION DEVPATH KERNEL KERNELS NAME SYMLINK SUBSYSTEM SUBSYSTEMS DRIVER DRIVERS ATTR ATTRS SYSCTL TAG TAGS ENV CONST TEST PROGRAM RESULT "
assign_keys=" NAME SYMLINK OWNER GROUP MODE SECLABEL ATTR SYSCTL ENV TAG RUN LABEL GOTO IMPORT OPTIONS "
needs_attribute=" ATTR ATTRS SYSCTL ENV CONST SECLABEL IMPORT "
may_have_attribute=" ATTR ATTRS SYSCTL ENV CONST SECLABEL IMPORT RUN TEST "
pair='^([A-Z_]+)(\{([^{}"]*)\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"([^"\\]*)"[[:space:]]*(.*)$'

faults=0
fault() {
    echo "$1: $2" >&2
    faults=$((faults + 1))
}

check_file() {
    local file=$1 number=0 line pending= rest key attribute operator labels=" " gotos=()
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        line="${line#"${line%%[![:space:]]*}"}"
        if [ -z "$pending" ] && { [ -z "$line" ] || [ "${line:0:1}" = "#" ]; }; then
            continue
        fi
        # A backslash at the end continues the rule on the next line.
        if [ "${line: -1}" = "\\" ]; then
            pending+="${line%\\} "
            continue
        fi
        rest="$pending$line"
        pending=
        while [ -n "$rest" ]; do
            if ! [[ $rest =~ $pair ]]; then
                fault "$file:$number" "not KEY OPERATOR \"value\": $rest"
                break
            fi
            key=${BASH_REMATCH[1]}
            attribute=${BASH_REMATCH[2]}
            operator=${BASH_REMATCH[4]}
            rest=${BASH_REMATCH[6]}
            if [[ $match_keys != *" $key "* && $assign_keys != *" $key "* ]]; then
                fault "$file:$number" "unknown key $key"
            elif [ -n "$attribute" ] && [[ $may_have_attribute != *" $key "* ]]; then
                fault "$file:$number" "$key takes no {attribute}"
            elif [ -z "$attribute" ] && [[ $needs_attribute == *" $key "* ]]; then
                fault "$file:$number" "$key needs an {attribute}"
            elif [[ $operator == "==" || $operator == "!=" ]]; then
                [[ $match_keys == *" $key "* ]] || fault "$file:$number" "$key cannot be matched"
            else
                [[ $assign_keys == *" $key "* ]] || fault "$file:$number" "$key cannot be assigned"
                if [[ ($key == LABEL || $key == GOTO) && $operator != "=" ]]; then
                    fault "$file:$number" "$key takes only ="
                fi
            fi
            [ "$key" = LABEL ] && labels+="${BASH_REMATCH[5]} "
            [ "$key" = GOTO ] && gotos+=("${BASH_REMATCH[5]}")
            if [ -n "$rest" ]; then
                if [ "${rest:0:1}" != "," ]; then
                    fault "$file:$number" "a comma must separate the pairs: $rest"
                    break
                fi
                rest="${rest:1}"
                rest="${rest#"${rest%%[![:space:]]*}"}"
                [ -n "$rest" ] || fault "$file:$number" "comma at the end of the line"
            fi
        done
    done <"$file"
    [ -z "$pending" ] || fault "$file" "the last line continues into nothing"
    for label in "${gotos[@]}"; do
        [[ $labels == *" $label "* ]] || fault "$file" "GOTO \"$label\" has no LABEL"
    done
}

if [ $# -eq 0 ]; then
    echo "usage: $0 FILE..." >&2
    exit 2
fi
for file in "$@"; do
    check_file "$file"
done
[ "$faults" -eq 0 ]
