#!/usr/bin/env bash
# Draws an SVG at several sizes and packs them into one Windows icon, so the
# system picks a sharp image at every scale (100 % to 200 %, Explorer's views).
#
# Usage: svg-to-ico.sh IN.svg OUT.ico SIZE...
set -euo pipefail
svg=$1
ico=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in "$@"; do
    rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg"
    # The large image is kept as PNG inside the icon, as Windows does, to keep it small.
    if [ "$size" -ge 256 ]; then
        pngs+=(-r "$work/$size.png")
    else
        pngs+=("$work/$size.png")
    fi
done
icotool -c -o "$ico.part" "${pngs[@]}"
mv "$ico.part" "$ico"
