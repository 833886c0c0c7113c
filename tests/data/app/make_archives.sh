#!/bin/sh
# Makes the ZIP fixtures of the page-list tests with Info-ZIP's zip. Run from this folder.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(pwd)
cd "$work"

# book.zip: two images in a folder, a text file, an upper-case extension, and a nested
# archive holding one more image.
mkdir -p a inner
printf 'first page' > a/1.jpg
printf 'second page, a bit longer' > a/2.PNG
printf 'not a page' > notes.txt
printf 'inner page' > inner/9.gif
(cd inner && zip -q -X ../nested.zip 9.gif)
zip -q -X -r "$here/book.zip" a notes.txt nested.zip

# deep.zip: eleven archives one inside the next, each level with one image
# (level0.jpg .. level10.jpg); the reader stops after eight levels.
printf 'level 10' > level10.jpg
zip -q -X z10.zip level10.jpg
i=9
while [ $i -ge 0 ]; do
  printf "level $i" > level$i.jpg
  zip -q -X z$i.zip level$i.jpg z$((i + 1)).zip
  i=$((i - 1))
done
cp z0.zip "$here/deep.zip"

# damaged.zip: good.jpg intact, bad.jpg with its deflated data overwritten (CRC error).
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("damaged.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("good.jpg", b"good page " * 50)
    z.writestr("bad.jpg", b"bad page " * 200)
data = bytearray(open("damaged.zip", "rb").read())
with zipfile.ZipFile("damaged.zip") as z:
    info = z.getinfo("bad.jpg")
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
for k in range(start + 2, start + 8):
    data[k] ^= 0x5A
open("damaged.zip", "wb").write(bytes(data))
PY
cp damaged.zip "$here/damaged.zip"

# notzip.zip: a file with the extension and no archive inside.
printf 'PK but not really an archive' > "$here/notzip.zip"

# unextractable.zip: one good page and entries that cannot be extracted: encrypted
# (zip -P), compressed with bzip2 (a method the reader does not take), a CRC that does
# not match its data, and an encrypted nested archive.
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("unextractable.zip", "w") as z:
    z.writestr("good.jpg", b"good page " * 50, zipfile.ZIP_DEFLATED)
    z.writestr("packed.jpg", b"packed page " * 50, zipfile.ZIP_BZIP2)
    z.writestr("bad.jpg", b"bad page " * 200, zipfile.ZIP_STORED)
data = bytearray(open("unextractable.zip", "rb").read())
with zipfile.ZipFile("unextractable.zip") as z:
    info = z.getinfo("bad.jpg")
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
data[start + 5] ^= 0x5A
open("unextractable.zip", "wb").write(bytes(data))
PY
printf 'locked page' > locked.jpg
printf 'inner page' > inside.jpg
zip -q -X inner.zip inside.jpg
zip -q -X -P secret unextractable.zip locked.jpg inner.zip
cp unextractable.zip "$here/unextractable.zip"

# overlap.zip: four directory records 1.jpg .. 4.jpg that all point at one local header
# and its deflate stream of 64 KiB of zeros, the way zip bombs multiply their data.
python3 - <<'PY'
import struct, zlib
size = 1 << 16
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
data = packer.compress(bytes(size)) + packer.flush()
crc = zlib.crc32(bytes(size))
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x52CF, crc, len(data), size, 5, 0) + b"1.jpg" + data
central = b"".join(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x52CF, crc, len(data), size,
                               5, 0, 0, 0, 0, 0o100644 << 16, 0) + b"%d.jpg" % i for i in range(1, 5))
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 4, 4, len(central), len(local), 0)
open("overlap.zip", "wb").write(local + central + end)
PY
cp overlap.zip "$here/overlap.zip"

# sizes.zip: p1.jpg .. p4.jpg of 1000 bytes each, stored.
for i in 1 2 3 4; do head -c 1000 /dev/zero | tr '\0' "$i" > p$i.jpg; done
zip -q -X -0 "$here/sizes.zip" p1.jpg p2.jpg p3.jpg p4.jpg
