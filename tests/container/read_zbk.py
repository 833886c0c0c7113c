#!/usr/bin/env python3
"""Reads a ZBK book and checks it against the container format, independently of
the writer: every count and length, the attribute order, FSIZ, POS4, SIZE and CRC3
of every page (over the descrambled bytes when ENCR is set).

usage: read_zbk.py BOOK [MANIFEST]
MANIFEST holds one expected page a line, "stored name<TAB>source path", in book
order; each page must then carry that name and equal that file byte for byte.
Prints a JSON summary; exits 1 with a message on the first fault.
"""
import json
import struct
import sys
import zlib

HEAD_ORDER = ["GUID", "UUID", "FTIM", "DIRE", "TITL", "ISBN", "WRTR", "PUBL", "DATE",
              "GENR", "COPY", "LINK", "MAKR", "COMT", "OWNR", "UCRC", "ENCR"]
TEXT_KEYS = HEAD_ORDER[4:15]
FIXED_LENGTH = {"GUID": 16, "UUID": 16, "FTIM": 8, "DIRE": 4, "UCRC": 4, "ENCR": 4,
                "VERS": 4, "FSIZ": 4, "POS4": 4, "SIZE": 4, "CRC3": 4, "MTIM": 8}


class Fault(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Fault(what)


def u32(buf, off):
    return struct.unpack_from("<I", buf, off)[0]


class Chunk:
    def __init__(self, data, off, limit):
        need(off + 16 <= limit, "chunk header at %d runs past %d" % (off, limit))
        self.off = off
        self.tag = bytes(data[off:off + 4]).decode("ascii", "replace")
        self.a, self.c, self.d = u32(data, off + 4), u32(data, off + 8), u32(data, off + 12)
        self.size = 16 + self.a + self.c + self.d
        need(off + self.size <= limit, "%s at %d: size %d runs past %d" % (self.tag, off, self.size, limit))
        self.attrs = []  # (key, value) in file order
        pos, end = off + 16, off + 16 + self.a
        while pos < end:
            need(pos + 8 <= end, "%s: attribute header runs past the attributes" % self.tag)
            key = bytes(data[pos:pos + 4]).decode("ascii", "replace")
            n = u32(data, pos + 4)
            need(n >= 1, "%s: attribute %s has length 0" % (self.tag, key))
            need(pos + 8 + n <= end, "%s: attribute %s runs past the attributes" % (self.tag, key))
            self.attrs.append((key, bytes(data[pos + 8:pos + 8 + n])))
            pos += 8 + n
        keys = [k for k, _ in self.attrs]
        need(len(set(keys)) == len(keys), "%s: repeated attribute key in %s" % (self.tag, keys))
        self.children = []
        pos, end = off + 16 + self.a, off + 16 + self.a + self.c
        while pos < end:
            child = Chunk(data, pos, end)
            self.children.append(child)
            pos += child.size
        need(pos == end, "%s: children do not fill their %d bytes" % (self.tag, self.c))
        self.data_off = off + 16 + self.a + self.c

    def attr(self, key):
        for k, v in self.attrs:
            if k == key:
                return v
        return None

    def check_lengths(self):
        for k, v in self.attrs:
            if k in FIXED_LENGTH:
                need(len(v) == FIXED_LENGTH[k], "%s: %s has length %d" % (self.tag, k, len(v)))


def read_book(path, manifest):
    with open(path, "rb") as f:
        data = f.read()
    root = Chunk(data, 0, len(data))
    need(root.tag == "ZBK0", "root tag %r" % root.tag)
    need(root.size == len(data), "root size %d, file length %d" % (root.size, len(data)))
    need(root.d == 0, "root has own data")
    need([k for k, _ in root.attrs] == ["VERS", "FSIZ"], "root attributes %s" % root.attrs)
    root.check_lengths()
    need(u32(root.attr("VERS"), 0) == 0x20080407, "VERS")
    need(u32(root.attr("FSIZ"), 0) == len(data), "FSIZ %d, length %d" % (u32(root.attr("FSIZ"), 0), len(data)))
    need([c.tag for c in root.children] == ["HEAD", "BODY"], "root children")
    head, body = root.children
    need(head.d == 0 and body.d == 0 and body.a == 0, "HEAD/BODY counts")
    head.check_lengths()
    keys = [k for k, _ in head.attrs]
    need(keys[:3] == ["GUID", "UUID", "FTIM"], "HEAD starts with %s" % keys[:3])
    need(all(k in HEAD_ORDER for k in keys), "unknown HEAD key in %s" % keys)
    need(keys == sorted(keys, key=HEAD_ORDER.index), "HEAD keys out of order: %s" % keys)
    for k in TEXT_KEYS:
        v = head.attr(k)
        need(v is None or len(v) % 2 == 0, "%s has an odd length" % k)
    encr = head.attr("ENCR")
    if encr is not None:
        need(u32(encr, 0) == 2, "ENCR %d" % u32(encr, 0))
    need([c.tag for c in head.children] == ["LIST"], "HEAD children")
    lst = head.children[0]
    need(lst.a == 0 and lst.d == 0, "LIST counts")
    need(len(lst.children) == len(body.children), "%d records, %d pages" % (len(lst.children), len(body.children)))

    pages = []
    for i, (rec, page) in enumerate(zip(lst.children, body.children)):
        need(rec.tag == "FINF" and rec.c == 0 and rec.d == 0, "record %d: %s" % (i, rec.tag))
        rkeys = [k for k, _ in rec.attrs]
        need(rkeys in (["NAME", "POS4", "SIZE", "CRC3"], ["NAME", "POS4", "SIZE", "CRC3", "MTIM"]),
             "record %d keys %s" % (i, rkeys))
        rec.check_lengths()
        name = rec.attr("NAME")
        need(len(name) >= 2 and len(name) % 2 == 0 and name[-2:] == b"\0\0", "record %d NAME" % i)
        need(page.tag == "FILE" and page.a == 0 and page.c == 0, "page %d: %s %d %d" % (i, page.tag, page.a, page.c))
        need(u32(rec.attr("POS4"), 0) == page.off, "page %d: POS4 %d, FILE at %d" % (i, u32(rec.attr("POS4"), 0), page.off))
        need(u32(rec.attr("SIZE"), 0) == page.d, "page %d: SIZE %d, data %d" % (i, u32(rec.attr("SIZE"), 0), page.d))
        stored = data[page.data_off:page.data_off + page.d]
        plain = bytes(b ^ (k & 0xFF) for k, b in enumerate(stored)) if encr is not None else stored
        need(zlib.crc32(plain) == u32(rec.attr("CRC3"), 0), "page %d: CRC3" % i)
        pages.append((name[:-2].decode("utf-16-le"), plain, rec.attr("MTIM"), page.off, page.d,
                      u32(rec.attr("CRC3"), 0)))

    if manifest is not None:
        need(len(manifest) == len(pages), "%d pages, %d expected" % (len(pages), len(manifest)))
        for i, ((name, plain, *_), (want_name, source)) in enumerate(zip(pages, manifest)):
            need(name == want_name, "page %d named %r, expected %r" % (i, name, want_name))
            with open(source, "rb") as f:
                need(f.read() == plain, "page %d differs from %s" % (i, source))

    return {
        "length": len(data),
        "pages": len(pages),
        "encr": u32(encr, 0) if encr is not None else 0,
        "head_keys": keys,
        "texts": {k: head.attr(k).decode("utf-16-le") for k in TEXT_KEYS if head.attr(k) is not None},
        "names": [p[0] for p in pages],
        "with_mtim": sum(1 for p in pages if p[2] is not None),
        "pos": [p[3] for p in pages],
        "size": [p[4] for p in pages],
        "crc": [p[5] for p in pages],
    }


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    manifest = None
    if len(sys.argv) == 3:
        with open(sys.argv[2], encoding="utf-8") as f:
            manifest = [tuple(line.rstrip("\n").split("\t", 1)) for line in f if line.strip()]
    try:
        summary = read_book(sys.argv[1], manifest)
    except Fault as fault:
        print("fault: %s" % fault, file=sys.stderr)
        return 1
    print(json.dumps(summary, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
