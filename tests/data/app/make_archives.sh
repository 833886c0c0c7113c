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
