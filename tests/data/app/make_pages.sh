#!/bin/sh
# Small page images of several formats for the conversion tests, made by ImageMagick.
# Run from this folder.
set -e
convert -size 37x23 gradient:red-blue pages_rgb.png
convert -size 30x40 plasma:fractal -seed 7 -colors 16 pages_palette.gif
convert -size 25x25 gradient:white-black -type Grayscale pages_grey.jpg
convert -size 19x31 gradient:green-yellow -type Palette BMP3:pages_palette8.bmp
convert -size 16x16 xc:none -fill '#80ff0040' -draw 'circle 8,8 8,2' pages_alpha.png
