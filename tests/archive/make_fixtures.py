#!/usr/bin/env python3
"""Builds the archive reader's test archives into OUTDIR (run by the build).

real/     archives made by zip, 7z and python3 zipfile, each with
          <name>.list   one line per entry as python3 zipfile reports it:
                        hex(UTF-8 name) size crc is_dir (metadata_encoding for CP949)
          <name>.unzip  `unzip -p [-P password] <name>`: every file entry's bytes, in order
hostile/  small archives with one defect each, patched from a python3-made base archive;
          the table in ZarnHostileTest.cpp lists the outcome expected of each.
other/    archives of other kinds, made by their own tools, for recognition.

Everything is deterministic: fixed contents, fixed times, TZ=UTC for the tools.
"""

import io
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

OUT = sys.argv[1]
REAL = os.path.join(OUT, "real")
HOSTILE = os.path.join(OUT, "hostile")
OTHER = os.path.join(OUT, "other")
SRC = os.path.join(OUT, "src")
ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
PASSWORD = "tomelet-secret"
FIXED_TIME = (2021, 6, 15, 13, 45, 30)
FIXED_EPOCH = 1623764730  # FIXED_TIME in UTC

rng = random.Random(20261214)


def run(args, cwd=None, stdout=None, ok_codes=(0,)):
    r = subprocess.run(args, cwd=cwd, env=ENV, stdout=stdout or subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode not in ok_codes:
        sys.exit(f"{args} failed ({r.returncode}): {r.stderr.decode(errors='replace')}")
    return r


def fake_jpeg(size):
    # Looks like a page: a JPEG start, then bytes that barely compress.
    return b"\xff\xd8\xff\xe0" + bytes(rng.getrandbits(8) for _ in range(size - 6)) + b"\xff\xd9"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (FIXED_EPOCH, FIXED_EPOCH))


def make_sources():
    write(os.path.join(SRC, "001.jpg"), fake_jpeg(20000))
    write(os.path.join(SRC, "002.jpg"), fake_jpeg(9000))
    write(os.path.join(SRC, "notes.txt"), b"".join(b"line %d of the notes\n" % i for i in range(3000)))
    write(os.path.join(SRC, "empty.txt"), b"")
    write(os.path.join(SRC, "sub", "003.jpg"), fake_jpeg(5000))
    write(os.path.join(SRC, "sub", "deeper", "004.txt"), b"deep\n" * 100)
    for d in ("sub/deeper", "sub", ""):
        os.utime(os.path.join(SRC, d), (FIXED_EPOCH, FIXED_EPOCH))


def manifest(name, password=None, encoding=None):
    path = os.path.join(REAL, name)
    with zipfile.ZipFile(path, metadata_encoding=encoding) as z, open(path + ".list", "w") as out:
        for info in z.infolist():
            out.write("%s %d %d %d\n" % (info.filename.encode().hex(), info.file_size, info.CRC, info.is_dir()))
    args = ["unzip", "-p"] + (["-P", password] if password else []) + [path]
    with open(path + ".unzip", "wb") as out:
        # 1: unzip warns about a self-extractor's prefix but extracts everything.
        run(args, stdout=out, ok_codes=(0, 1))


def zip_tool(name, *flags, piped=False, files=(".",)):
    path = os.path.join(REAL, name)
    if piped:
        # Output to a pipe cannot seek back: zip writes data descriptors.
        with open(path, "wb") as out:
            p1 = subprocess.Popen(["zip", "-q", "-r", "-X", *flags, "-", *files], cwd=SRC, env=ENV,
                                  stdout=subprocess.PIPE)
            out.write(p1.stdout.read())
            if p1.wait() != 0:
                sys.exit(f"zip to a pipe failed for {name}")
    else:
        run(["zip", "-q", "-r", "-X", *flags, path, *files], cwd=SRC)


def python_zip(path, entries, flags_mask=0, seekable=True, **kwargs):
    """entries: (name, data, compress_type); an entry whose name ends with / is a folder."""
    raw = io.BytesIO()
    target = raw if seekable else Unseekable(raw)
    with zipfile.ZipFile(target, "w", **kwargs) as z:
        for name, data, method in entries:
            made_entries[name] = data
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = method
            info.external_attr = (0o40755 << 16 | 0x10) if name.endswith("/") else (0o100644 << 16)
            z.writestr(info, data)
    data = raw.getvalue()
    if path:
        write(path, data)
    return data


class Unseekable(io.RawIOBase):
    def __init__(self, inner):
        self.inner = inner

    def writable(self):
        return True

    def write(self, b):
        return self.inner.write(b)

    def seekable(self):
        return False

    def tell(self):
        raise OSError("unseekable")

    def flush(self):
        pass


def exe_stub():
    # A pretend executable: "MZ" and bytes that hold no archive signature.
    body = bytes(rng.getrandbits(8) for _ in range(4094))
    return b"MZ" + body.replace(b"PK", b"pk")


def make_real():
    zip_tool("zip_stored.zip", "-0")
    zip_tool("zip_deflate.zip", "-9")
    zip_tool("zip_encrypted.zip", "-P", PASSWORD)
    zip_tool("zip_encrypted_stored.zip", "-0", "-P", PASSWORD)
    zip_tool("zip_piped.zip", piped=True, files=("001.jpg", "notes.txt", "empty.txt", "sub/003.jpg"))
    zip_tool("zip_piped_stored.zip", "-0", piped=True, files=("001.jpg", "notes.txt"))
    zip_tool("zip_piped_encrypted.zip", "-P", PASSWORD, piped=True, files=("002.jpg", "notes.txt"))
    for name in ("zip_stored.zip", "zip_deflate.zip", "zip_piped.zip", "zip_piped_stored.zip"):
        manifest(name)
    for name in ("zip_encrypted.zip", "zip_encrypted_stored.zip", "zip_piped_encrypted.zip"):
        manifest(name, PASSWORD)

    # A self-extractor: a stub in front, the offsets left as zip wrote them.
    with open(os.path.join(REAL, "zip_deflate.zip"), "rb") as f:
        plain = f.read()
    write(os.path.join(REAL, "sfx.exe"), exe_stub() + plain)
    manifest("sfx.exe")

    run(["7z", "a", "-tzip", "-mx=5", os.path.join(REAL, "7z_deflate.zip"), "."], cwd=SRC)
    manifest("7z_deflate.zip")

    python_zip(os.path.join(REAL, "py_utf8.zip"), [
        ("한글/", b"", zipfile.ZIP_STORED),
        ("한글/표지.jpg", fake_jpeg(3000), zipfile.ZIP_DEFLATED),
        ("café/Ünïcödé.txt", b"accents\n" * 50, zipfile.ZIP_DEFLATED),
        ("plain.txt", b"plain ascii\n", zipfile.ZIP_STORED),
    ])
    manifest("py_utf8.zip")

    # CP949 names without the UTF-8 flag: written under ASCII stand-ins of the same
    # length, then the name bytes are swapped in (no CRC covers them).
    names = ["만화/001.jpg", "만화/표지.txt"]
    standins = ["AAAA/001.jpg", "AAAA/BBBB.txt"]
    data = python_zip(None, [
        (standins[0], fake_jpeg(2000), zipfile.ZIP_DEFLATED),
        (standins[1], "표지 설명\n".encode("cp949") * 20, zipfile.ZIP_STORED),
    ])
    for standin, name in zip(standins, names):
        encoded = name.encode("cp949")
        assert len(encoded) == len(standin)
        data = data.replace(standin.encode(), encoded)
    write(os.path.join(REAL, "py_cp949.zip"), data)
    manifest("py_cp949.zip", encoding="cp949")

    # An archive inside an archive.
    with open(os.path.join(REAL, "zip_stored.zip"), "rb") as f:
        inner = f.read()
    python_zip(os.path.join(REAL, "nested.zip"), [
        ("inner.zip", inner, zipfile.ZIP_DEFLATED),
        ("cover.jpg", fake_jpeg(1500), zipfile.ZIP_STORED),
    ])
    manifest("nested.zip")

    # Methods the reader does not support, from a real tool.
    run(["7z", "a", "-tzip", "-mm=LZMA", os.path.join(REAL, "7z_lzma.zip"), "notes.txt"], cwd=SRC)
    run(["7z", "a", "-tzip", "-mm=BZip2", os.path.join(REAL, "7z_bzip2.zip"), "notes.txt"], cwd=SRC)


# ---------------------------------------------------------------- hostile archives

BASE_ENTRIES = [
    ("a.txt", b"".join(b"alpha %d\n" % i for i in range(800)), zipfile.ZIP_DEFLATED),
    ("b.bin", bytes(range(256)) * 4, zipfile.ZIP_STORED),
    ("c.txt", b"".join(b"gamma %d\n" % i for i in range(500)), zipfile.ZIP_DEFLATED),
    ("d.bin", bytes(rng.getrandbits(8) for _ in range(700)), zipfile.ZIP_STORED),
    ("e.txt", b"epsilon\n" * 300, zipfile.ZIP_DEFLATED),
]


class Layout:
    """Offsets of the records in a python3-made archive without comments."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.eocd = data.rindex(b"PK\x05\x06")
        self.central_offset = struct.unpack_from("<I", data, self.eocd + 16)[0]
        self.central = []
        self.local = []
        pos = self.central_offset
        while data[pos:pos + 4] == b"PK\x01\x02":
            self.central.append(pos)
            self.local.append(struct.unpack_from("<I", data, pos + 42)[0])
            n, m, k = struct.unpack_from("<HHH", data, pos + 28)
            pos += 46 + n + m + k

    def data_offset(self, i):
        lo = self.local[i]
        n, m = struct.unpack_from("<HH", self.data, lo + 26)
        return lo + 30 + n + m

    def put(self, fmt, offset, *values):
        struct.pack_into(fmt, self.data, offset, *values)
        return self

    def both(self, local_field, central_field, fmt, i, value):
        # The same field in the local header and in the central record.
        self.put(fmt, self.local[i] + local_field, value)
        return self.put(fmt, self.central[i] + central_field, value)


def base():
    return Layout(python_zip(None, BASE_ENTRIES))


# The entries put into the hostile archive being made, by name: what an entry that is
# expected to extract must give back.
made_entries = {}


def hostile(name, data):
    write(os.path.join(HOSTILE, name), bytes(data))
    # <name>.expected: a line per entry, the hex of its name and of the bytes it was made
    # from. Bombs and other large entries are never expected to extract: only small ones.
    lines = ["%s %s\n" % (entry.encode().hex(), content.hex())
             for entry, content in made_entries.items() if len(content) <= 65536]
    write(os.path.join(HOSTILE, name + ".expected"), "".join(lines).encode())
    made_entries.clear()


def local_header(name, method, crc, csize, usize):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x52CF, crc, csize, usize, len(name), 0) + name


def central_record(name, method, crc, csize, usize, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x52CF, crc, csize, usize,
                       len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name


def end_record(count, size, offset):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, offset, 0)


def shared_stream_bomb(entries, size):
    """One local header and deflate stream of `size` zero bytes, listed `entries` times."""
    stream = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = stream.compress(bytes(size)) + stream.flush()
    crc = zlib.crc32(bytes(size))
    local = local_header(b"0.bin", 8, crc, len(data), size) + data
    made_entries["0.bin"] = bytes(size)
    central = b"".join(central_record(b"%d.bin" % i, 8, crc, len(data), size, 0) for i in range(entries))
    return local + central + end_record(entries, len(central), len(local))


def quoted_bomb():
    """Entry a.bin stores entry b.bin whole, so that b.bin's bytes are also a.bin's."""
    inner_data = b"inner data\n" * 20
    inner = local_header(b"b.bin", 0, zlib.crc32(inner_data), len(inner_data), len(inner_data)) + inner_data
    outer_head = local_header(b"a.bin", 0, zlib.crc32(inner), len(inner), len(inner))
    body = outer_head + inner
    made_entries.update({"a.bin": inner, "b.bin": inner_data})
    central = (central_record(b"a.bin", 0, zlib.crc32(inner), len(inner), len(inner), 0) +
               central_record(b"b.bin", 0, zlib.crc32(inner_data), len(inner_data), len(inner_data), len(outer_head)))
    return body + central + end_record(2, len(central), len(body))


def make_hostile():
    made_entries.clear()
    b = base()
    hostile("base.zip", b.data)

    b = base()
    hostile("central_broken_after3.zip", b.put("<I", b.central[3], 0x12345678).data)
    b = base()
    hostile("central_offset_wrong.zip", b.put("<I", b.eocd + 16, b.central_offset + 7).data)
    b = base()
    hostile("central_offset_past_end.zip", b.put("<I", b.eocd + 16, 0xFFFFFF00).data)
    b = base()
    hostile("local_signature_bad.zip", b.put("<I", b.local[1], 0x05034B50).data)
    b = base()
    hostile("local_offset_past_end.zip", b.put("<I", b.central[4] + 42, 0x7FFFFFFF).data)
    b = base()
    b.data[b.data_offset(0)] = 0xFF  # final block of the reserved type 3
    hostile("deflate_corrupt.zip", b.data)
    b = base()
    crc2 = struct.unpack_from("<I", b.data, b.central[2] + 16)[0]
    crc3 = struct.unpack_from("<I", b.data, b.central[3] + 16)[0]
    b.both(14, 16, "<I", 2, crc2 ^ 1).both(14, 16, "<I", 3, crc3 ^ 0x80000000)
    hostile("crc_mismatch.zip", b.data)
    b = base()
    size0 = struct.unpack_from("<I", b.data, b.central[0] + 24)[0]
    size1 = struct.unpack_from("<I", b.data, b.central[1] + 24)[0]
    b.both(22, 24, "<I", 0, size0 // 2).both(22, 24, "<I", 1, size1 - 1)
    hostile("declared_size_smaller.zip", b.data)
    b = base()
    size0 = struct.unpack_from("<I", b.data, b.central[0] + 24)[0]
    hostile("declared_size_larger.zip", b.both(22, 24, "<I", 0, size0 + 100).data)
    b = base()
    hostile("method_14.zip", b.both(8, 10, "<H", 2, 14).data)
    b = base()
    b.data[b.central[2] + 46] = 0  # the name starts with NUL: empty as a C string
    hostile("central_name_empty.zip", b.data)
    b = base()
    hostile("central_name_past_end.zip", b.put("<H", b.central[4] + 28, 60000).data)
    b = base()
    hostile("comment_past_end.zip", b.put("<H", b.eocd + 20, 65535).data)
    b = base()
    b.data[b.local[3]:b.local[3] + 4] = b"\0\0\0\0"
    hostile("zero_signature.zip", b.data[:b.central_offset])  # scan mode: no end record
    b = base()
    hostile("truncated_in_stored.zip", b.data[:b.data_offset(1) + 700])
    hostile("truncated_in_deflate.zip", b.data[:b.data_offset(0) + 900])
    b = base()
    # No directory (walked): FF FF FF FF where the third local header would begin.
    hostile("ffff_signature.zip", b.data[:b.local[2]] + b"\xff\xff\xff\xff" + b.data[b.local[2]:b.central_offset])
    # An end record beyond the last 64 KiB: its comment is longer than 65535 - 22 bytes.
    raw = io.BytesIO(python_zip(None, BASE_ENTRIES))
    with zipfile.ZipFile(raw, "a") as z:
        z.comment = b"c" * 65535
    hostile("long_comment.zip", raw.getvalue())
    hostile("end_record_only.zip", struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0))
    hostile("three_bytes.zip", b"PK\x03")
    hostile("four_bytes.zip", b"PK\x03\x04")
    hostile("five_bytes.zip", b"abcde")
    hostile("not_zip.zip", b"PK\x03\x04" + b"\xff" * 26 + bytes(200))

    # Names longer than a local header may carry, and names that climb out.
    hostile("local_name_300.zip", python_zip(None, [("n" * 296 + ".txt", b"long name\n", zipfile.ZIP_STORED),
                                                     ("ok.txt", b"fine\n", zipfile.ZIP_STORED)]))
    hostile("local_name_300_scan.zip", exe_stub() + python_zip(None, [("n" * 296 + ".txt", b"long\n", zipfile.ZIP_STORED)]))
    hostile("climbing_names.zip", python_zip(None, [
        ("../evil.txt", b"evil\n", zipfile.ZIP_STORED),
        ("/abs.txt", b"abs\n", zipfile.ZIP_STORED),
        ("ok/../../up.txt", b"up\n", zipfile.ZIP_STORED),
        ("C:\\drive.txt", b"drive\n", zipfile.ZIP_STORED),
        ("safe/ok.txt", b"safe\n", zipfile.ZIP_STORED),
    ]))

    # A deflate stream that gives far more than its declared size.
    b = Layout(python_zip(None, [("bomb.bin", bytes(4 << 20), zipfile.ZIP_DEFLATED)]))
    hostile("deflate_bomb.zip", b.both(22, 24, "<I", 0, 1000).data)

    # Overlapping entries, the way one compressed stream is made to stand for many:
    # directory records that all point at one local header; an entry whose stored data
    # holds the next entry whole (local header included); data that runs into the
    # central directory.
    hostile("overlap_shared_stream.zip", shared_stream_bomb(5, 1 << 16))
    hostile("overlap_quoted.zip", quoted_bomb())
    b = Layout(python_zip(None, [("last.bin", bytes(range(100)), zipfile.ZIP_STORED)]))
    hostile("overlap_directory.zip", b.both(18, 20, "<I", 0, 110).both(22, 24, "<I", 0, 110).data)

    # A stored entry cut short whose (zero) CRC the copied bytes would not be checked
    # against: one local header, sizes 100, 40 data bytes, no directory.
    name = b"short.bin"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x52CF, 0, 100, 100, len(name), 0)
    hostile("stored_short_scan.zip", local + name + bytes(range(40)))

    # Data descriptors (sizes 0 in the local headers) read in scan mode.
    stub = exe_stub()
    hostile("stored_descriptor_scan.zip", stub + python_zip(None, [("s.bin", bytes(range(200)), zipfile.ZIP_STORED)],
                                                            seekable=False))
    hostile("deflated_descriptor_scan.zip", stub + python_zip(None, [("d.txt", b"deflated\n" * 200,
                                                                       zipfile.ZIP_DEFLATED)], seekable=False))
    # ZIP64: a local extra field only (forced on a small entry), and whole ZIP64 records
    # (python3 zipfile with its limit lowered, as if the archive were beyond 4 GiB).
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as z:
        info = zipfile.ZipInfo("z64.txt", FIXED_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as f:
            f.write(b"zip64 entry\n" * 40)
    made_entries["z64.txt"] = b"zip64 entry\n" * 40
    hostile("zip64_local_extra.zip", raw.getvalue())
    limit = zipfile.ZIP64_LIMIT
    zipfile.ZIP64_LIMIT = 100
    try:
        hostile("zip64_records.zip", python_zip(None, BASE_ENTRIES[:2]))
    finally:
        zipfile.ZIP64_LIMIT = limit


def make_other():
    os.makedirs(OTHER, exist_ok=True)
    run(["7z", "a", "-t7z", os.path.join(OTHER, "pages.7z"), "notes.txt"], cwd=SRC)
    shutil.copy(os.path.join(OTHER, "pages.7z"), os.path.join(OTHER, "pages.7z.001"))
    shutil.copy(os.path.join(REAL, "zip_deflate.zip"), os.path.join(OTHER, "pages.zip.001"))
    with open(os.path.join(SRC, "notes.txt"), "rb") as f:
        notes = f.read()
    import bz2
    import gzip
    write(os.path.join(OTHER, "notes.txt.gz"), gzip.compress(notes, mtime=0))
    write(os.path.join(OTHER, "notes.txt.bz2"), bz2.compress(notes))
    run(["tar", "--mtime=@%d" % FIXED_EPOCH, "-cf", os.path.join(OTHER, "pages.tar"), "notes.txt"], cwd=SRC)
    shutil.copy(os.path.join(OTHER, "pages.tar"), os.path.join(OTHER, "pages.tarball"))


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(REAL)
    os.makedirs(HOSTILE)
    make_sources()
    make_real()
    make_hostile()
    make_other()
    with open(os.path.join(OUT, "stamp"), "w") as f:
        f.write("ok\n")


main()
