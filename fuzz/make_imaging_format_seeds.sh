#!/usr/bin/env bash
# Makes the seed files of the GIF, BMP, PSD, TGA, PNG, TIFF, JPEG 2000 and DNG decoders
# for fuzz_imaging_load, in fuzz/corpus/imaging_load (beside the JPEG and JPEG XR
# seeds of make_imaging_seeds.sh), with ImageMagick, tiffcp, opj_compress and, for the
# DNG files, which no tool here writes, a few lines of Python.
# Seeds are small (a few hundred bytes to a few KiB) so that the fuzzer mutates fast.
# The fuzz target picks the ".dng" name when the input's last byte is odd: the DNG
# seeds get one trailing byte 0x01, the TIFF seeds 0x00 (TIFF readers ignore it).
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/imaging_load"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 19x13 gradient:navy-orange -depth 8 "$tmp/src.ppm"
convert -size 19x13 pattern:checkerboard -colors 4 -depth 8 "$tmp/few.ppm"

# GIF
convert "$tmp/src.ppm" "$out/plain.gif"
convert "$tmp/src.ppm" -interlace GIF "$out/interlaced.gif"
convert "$tmp/few.ppm" -transparent white -page 30x20+5+4 "$out/offset-transparent.gif"
convert "$tmp/few.ppm" \( "$tmp/src.ppm" \) -delay 5 "$out/animated.gif"
# BMP
convert "$tmp/src.ppm" "BMP3:$out/rgb24.bmp"
convert "$tmp/src.ppm" -type Palette -compress None "BMP3:$out/pal8.bmp"
convert "$tmp/src.ppm" -type Palette -compress RLE "BMP3:$out/rle8.bmp"
convert "$tmp/few.ppm" -type Palette -compress None "BMP3:$out/pal4.bmp"
convert "$tmp/few.ppm" -type Bilevel "BMP3:$out/bilevel.bmp"
convert "$tmp/src.ppm" -define bmp:subtype=RGB565 "BMP3:$out/rgb565.bmp"
convert "$tmp/src.ppm" "BMP2:$out/os2.bmp"
# PSD
convert "$tmp/src.ppm" -compress RLE "$out/rgb-rle.psd"
convert "$tmp/src.ppm" -compress None -colorspace Gray "$out/grey-raw.psd"
convert "$tmp/src.ppm" -colorspace CMYK "$out/cmyk.psd"
convert "$tmp/src.ppm" -depth 16 "$out/rgb16.psd"
# TGA
convert "$tmp/src.ppm" -compress RLE "$out/rgb-rle.tga"
convert "$tmp/src.ppm" -type Palette "$out/palette.tga"
convert "$tmp/src.ppm" -type Grayscale -compress RLE -orient TopLeft "$out/grey-rle-top.tga"
# PNG
convert "$tmp/src.ppm" "PNG24:$out/rgb.png"
convert "$tmp/src.ppm" -alpha on -define png:exclude-chunk=bKGD "PNG64:$out/rgba16.png"
convert "$tmp/few.ppm" -transparent white "PNG8:$out/palette-trns.png"
convert "$tmp/few.ppm" -define png:color-type=0 -define png:bit-depth=2 "$out/grey2.png"
convert "$tmp/src.ppm" -interlace PNG "$out/adam7.png"
# TIFF (a trailing 0x00 keeps the fuzz target on the TIFF reader)
convert "$tmp/src.ppm" -compress LZW "$tmp/rgb-lzw.tif"
convert "$tmp/src.ppm" -define tiff:tile-geometry=16x16 "$tmp/rgb-tiles.tif"
convert "$tmp/src.ppm" -type Palette "$tmp/palette.tif"
convert "$tmp/few.ppm" -type Bilevel -depth 1 "$tmp/bilevel.tif"
convert "$tmp/src.ppm" -colorspace Lab "$tmp/lab.tif"
convert "$tmp/src.ppm" -colorspace CMYK "$tmp/cmyk.tif"
convert "$tmp/src.ppm" -type Grayscale -depth 16 "$tmp/grey.tif"
tiffcp -t -w 16 -l 16 "$tmp/grey.tif" "$tmp/grey16-tiles.tif"
for f in rgb-lzw rgb-tiles palette bilevel lab cmyk grey16-tiles; do
  cat "$tmp/$f.tif" <(printf '\x00') > "$out/$f.tif"
done
# JPEG 2000
opj_compress -n 2 -i "$tmp/src.ppm" -o "$out/rgb.jp2" >/dev/null
opj_compress -n 2 -i "$tmp/src.ppm" -o "$out/rgb.j2k" >/dev/null
convert "$tmp/src.ppm" -colorspace Gray "$tmp/grey.pgm"
opj_compress -n 2 -t 8,8 -i "$tmp/grey.pgm" -o "$out/grey-tiles.j2k" >/dev/null
# DNG: an RGGB mosaic and a linear file, 32 x 24, 16-bit samples, little-endian.
python3 - "$out" <<'EOF'
import struct, sys

def dng(path, linear, orientation):
    w, h, spp = 32, 24, (3 if linear else 1)  # LibRaw takes no raw under 22 pixels a side
    pixels = b''.join(struct.pack('<H', (x * 4096 + y * 1000) & 0xFFFF)
                      for y in range(h) for x in range(w * spp))
    SHORT, LONG, BYTE, ASCII, SRATIONAL = 3, 4, 1, 2, 10
    tags = [  # (tag, type, values)
        (254, LONG, [0]), (256, LONG, [w]), (257, LONG, [h]), (258, SHORT, [16] * spp),
        (259, SHORT, [1]), (262, SHORT, [34892 if linear else 32803]), (271, ASCII, b'Tomelet\0'),
        (272, ASCII, b'Seed\0'), (273, LONG, [0]), (274, SHORT, [orientation]),
        (277, SHORT, [spp]), (278, LONG, [h]), (279, LONG, [len(pixels)]), (284, SHORT, [1]),
        (50706, BYTE, [1, 4, 0, 0]), (50708, ASCII, b'Tomelet Seed\0'),
        (50717, LONG, [65535]), (50721, SRATIONAL, [1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1]),
        (50728, SRATIONAL, [1, 1, 1, 1, 1, 1]), (50778, SHORT, [21]),
    ]
    if not linear:
        tags += [(33421, SHORT, [2, 2]), (33422, BYTE, [0, 1, 1, 2])]
    tags.sort()
    size = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, SRATIONAL: 4}
    fmt = {BYTE: 'B', SHORT: 'H', LONG: 'I', SRATIONAL: 'i'}
    ifd_size = 2 + 12 * len(tags) + 4
    extra_at = 8 + ifd_size
    extra = b''
    entries = b''
    data_at = None
    blobs = []
    for tag, typ, vals in tags:
        raw = vals if typ == ASCII else b''.join(struct.pack('<' + fmt[typ], v) for v in vals)
        count = len(vals) // 2 if typ == SRATIONAL else len(vals)
        if len(raw) <= 4:
            entries += struct.pack('<HHI', tag, typ, count) + raw.ljust(4, b'\0')
        else:
            entries += struct.pack('<HHII', tag, typ, count, extra_at + len(extra))
            extra += raw + (b'\0' if len(raw) % 2 else b'')
    data_at = extra_at + len(extra)
    # point StripOffsets (273) at the pixel data
    head = struct.pack('<2sHI', b'II', 42, 8)
    ifd = struct.pack('<H', len(tags)) + entries + struct.pack('<I', 0)
    i = [t[0] for t in tags].index(273)
    off = 2 + 12 * i + 8
    ifd = ifd[:off] + struct.pack('<I', data_at) + ifd[off + 4:]
    with open(path, 'wb') as f:
        f.write(head + ifd + extra + pixels + b'\x01')

dng(sys.argv[1] + '/mosaic.dng', False, 1)
dng(sys.argv[1] + '/linear-turned.dng', True, 6)
EOF
