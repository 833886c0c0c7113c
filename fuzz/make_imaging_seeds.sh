#!/usr/bin/env bash
# Makes the small seed files of fuzz_imaging_load in fuzz/corpus/imaging_load with
# ImageMagick, cjpeg and JxrEncApp. Decoders of further formats add their seeds here.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/imaging_load"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 24x17 gradient:red-blue -depth 8 "$tmp/src.ppm"
convert "$tmp/src.ppm" -quality 60 "$out/baseline.jpg"
convert "$tmp/src.ppm" -colorspace Gray -quality 60 "$out/grey.jpg"
convert "$tmp/src.ppm" -interlace Plane -quality 60 "$out/progressive.jpg"
convert "$tmp/src.ppm" -define jpeg:restart-interval=1 -sampling-factor 1x1 -quality 60 "$out/restart444.jpg"
convert "$tmp/src.ppm" -colorspace CMYK -quality 60 "$out/cmyk.jpg"
cjpeg -quality 50 -optimize -outfile "$out/optimized.jpg" "$tmp/src.ppm"
convert "$tmp/src.ppm" -type TrueColor "BMP3:$tmp/src.bmp"
JxrEncApp -i "$tmp/src.bmp" -o "$out/bgr.jxr" -c 0 -q 40 >/dev/null
JxrEncApp -i "$tmp/src.ppm" -o "$out/rgb.jxr" -c 9 >/dev/null
convert "$tmp/src.ppm" -colorspace Gray -depth 8 "$tmp/grey.tif"
JxrEncApp -i "$tmp/grey.tif" -o "$out/grey.jxr" -c 2 >/dev/null 2>&1
convert "$tmp/src.ppm" -alpha set -channel A -fx "i/w" -depth 8 "$tmp/rgba.tif"
JxrEncApp -i "$tmp/rgba.tif" -o "$out/bgra.jxr" -c 22 >/dev/null 2>&1
