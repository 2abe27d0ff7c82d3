#!/usr/bin/env bash
# Renders the icon's PNG sizes from vesk-tavrel.svg (needs rsvg-convert, Debian
# librsvg2-bin). The PNGs are kept in the repository; run this after a change
# of the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" vesk-tavrel.svg --output "vesk-tavrel-$size.png"
done
# The program's icon in Explorer and the taskbar on Windows, from the same PNGs.
python3 make_ico.py vesk-tavrel.ico vesk-tavrel-{16,24,32,48,64,128,256}.png
