#!/usr/bin/env bash
# Renders the icon's PNG sizes from vesk-tavrel.svg (needs rsvg-convert, Debian
# librsvg2-bin). The PNGs are kept in the repository; run this after a change
# of the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" vesk-tavrel.svg --output "vesk-tavrel-$size.png"
done
