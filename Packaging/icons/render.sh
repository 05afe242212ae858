#!/bin/sh
# Renders the PNG sizes of the icon from tamberlyn.svg (needs rsvg-convert, librsvg2-bin).
# Run after changing the SVG; the PNGs are kept in the repository.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$size"
  rsvg-convert -w "$size" -h "$size" tamberlyn.svg -o "$size/tamberlyn.png"
done
