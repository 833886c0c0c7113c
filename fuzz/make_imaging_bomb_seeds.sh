#!/usr/bin/env bash
# Makes the bomb-like seed files of fuzz_imaging_load in fuzz/corpus/imaging_load: small
# files that declare far more than they hold (huge sides, a 2 GiB chunk, strips without
# offsets), so that the fuzzer starts from the inputs that make decoders allocate or
# loop. Each is a valid small file made by ImageMagick or opj_compress, patched by a few
# lines of Python; the names start with "bomb-".
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/imaging_load"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 12x9 gradient:teal-gold -depth 8 "$tmp/src.ppm"
convert "$tmp/src.ppm" "PNG24:$tmp/a.png"
convert "$tmp/src.ppm" -define tiff:rows-per-strip=3 -compress None "$tmp/a.tif"
convert "$tmp/src.ppm" "$tmp/a.gif"
convert "$tmp/src.ppm" -compress RLE "$tmp/a.psd"
opj_compress -n 2 -i "$tmp/src.ppm" -o "$tmp/a.j2k" >/dev/null

python3 - "$tmp" "$out" <<'PY'
import struct, sys, zlib
tmp, out = sys.argv[1], sys.argv[2]
read = lambda name: bytearray(open(f"{tmp}/{name}", "rb").read())
def write(name, data):
    open(f"{out}/{name}", "wb").write(bytes(data))

def png_chunk(kind, data, declared=None):
    body = kind + data
    length = len(data) if declared is None else declared
    return struct.pack(">I", length) + body + struct.pack(">I", zlib.crc32(body))

# PNG: a text chunk that declares 2 GiB; sides of 1,000,000 with a few rows of data.
png = read("a.png")
head = 8 + 25
write("bomb-png-text-2gib.png", png[:head] + png_chunk(b"tEXt", b"x" * 2300, 0x7FFFFFFF) + png[head:])
ihdr = struct.pack(">IIBBBBB", 1000000, 1000000, 8, 2, 0, 0, 0)
rows = zlib.compress(b"".join(b"\0" + bytes(3000000) for _ in range(2)), 9)
write("bomb-png-million-square.png", png[:8] + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", rows) + png_chunk(b"IEND", b""))

# TIFF (trailing 0x00: the fuzz target then takes the TIFF reader): three strips with
# one offset; sides of 60000 with the same few strips.
def tiff_entries(d):
    ifd = struct.unpack_from("<I", d, 4)[0]
    n = struct.unpack_from("<H", d, ifd)[0]
    return [ifd + 2 + 12 * i for i in range(n)]
tif = read("a.tif")
for e in tiff_entries(tif):
    tag, typ, count, value = struct.unpack_from("<HHII", tif, e)
    if tag == 273:
        first = struct.unpack_from("<I", tif, value)[0]
        struct.pack_into("<II", tif, e + 4, 1, first)
write("bomb-tiff-one-offset.tif", tif + b"\0")
tif = read("a.tif")
for e in tiff_entries(tif):
    tag, typ = struct.unpack_from("<HH", tif, e)
    if tag in (256, 257):
        struct.pack_into("<HI", tif, e + 2, 4, 1) or struct.pack_into("<I", tif, e + 8, 60000)
write("bomb-tiff-60k-square.tif", tif + b"\0")

# TGA: 16-bit grayscale, raw and run-length.
grey = bytes(v for i in range(12 * 9) for v in (i * 2 % 256, 255))
write("bomb-tga-grey16.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 3, 0, 0, 0, 0, 0, 12, 9, 16, 0x28) + grey)
write("bomb-tga-grey16-rle.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 11, 0, 0, 0, 0, 0, 65535, 65535, 16, 0x28)
      + b"\xff\x80\x01" * 40)

# GIF and PSD: the largest sides their headers hold.
gif = read("a.gif")
struct.pack_into("<HH", gif, 6, 65535, 65535)
write("bomb-gif-64k-screen.gif", gif)
psd = read("a.psd")
struct.pack_into(">II", psd, 14, 30000, 30000)
write("bomb-psd-30k-square.psd", psd)

# JPEG 2000: the image and tile sides of the SIZ marker at their largest.
j2k = read("a.j2k")
siz = j2k.index(b"\xff\x51")
struct.pack_into(">IIIIIIII", j2k, siz + 6, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0)
write("bomb-j2k-huge-siz.j2k", j2k)
PY
