#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick: the 32 x 32 application icon (16 colours) and
# the 333 x 67 banner (24 bits per pixel). The PNGs are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
plain=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# Icon: a flash chip with its pins, and an arrow going into it.
convert -size 32x32 xc:none \
  -fill '#1c2f6b' -stroke '#0b1433' -draw 'roundrectangle 5,9 26,30 2,2' \
  -stroke '#c0c0c0' -strokewidth 1 \
  -draw 'line 8,6 8,9'  -draw 'line 13,6 13,9' -draw 'line 18,6 18,9' -draw 'line 23,6 23,9' \
  -stroke none -fill '#ffd200' -draw 'polygon 11,13 20,13 20,18 24,18 15.5,27 7,18 11,18' \
  -fill '#ffffff' -draw 'circle 8,27 9,27' \
  -colors 16 PNG8:kx905.png

# Banner: a dark blue band with the product name, a chip and a line of what the tool does.
convert -size 333x67 gradient:'#0b1a4a'-'#23479c' -rotate 0 \
  -fill '#13286a' -draw 'rectangle 0,58 333,67' \
  -fill '#ffd200' -draw 'rectangle 0,58 333,59' \
  -fill '#0e1d4f' -stroke '#8fa6e0' -draw 'roundrectangle 12,12 52,50 3,3' \
  -stroke '#c9d3ee' -strokewidth 2 \
  -draw 'line 18,6 18,12' -draw 'line 26,6 26,12' -draw 'line 34,6 34,12' -draw 'line 42,6 42,12' -draw 'line 48,6 48,12' \
  -draw 'line 18,50 18,56' -draw 'line 26,50 26,56' -draw 'line 34,50 34,56' -draw 'line 42,50 42,56' -draw 'line 48,50 48,56' \
  -stroke none -fill '#ffd200' -draw 'polygon 27,19 37,19 37,28 43,28 32,41 21,28 27,28' \
  -font "$font" -pointsize 22 -fill '#ffffff' -annotate +64+31 'KX905 Flashdesk' \
  -font "$plain" -pointsize 10 -fill '#c9d3ee' -annotate +65+49 'USB flash writer · sound converter · image packer' \
  -type TrueColor PNG24:banner.png
