#!/usr/bin/python3
"""Independent reference of the library's bilinear scaler (whole 24-bit images),
written from the scaler's definition: 14.18 fixed-point steps truncated from double,
per-column source index and fraction, weights reduced to 9 bits, a truncating shift.
Positions are formed in wide integers, so sources wider than 8192 pixels work too.

Usage: bilinear_reference.py SRC.raw SRC_W SRC_H DST_W DST_H OUT.raw
SRC.raw holds SRC_H packed rows of SRC_W * 3 bytes; OUT.raw receives DST_H such rows.
"""
import sys

import numpy as np

ONE = 0x40000


def scale(img, dst_w, dst_h):
    src_h, src_w, _ = img.shape
    if dst_w == src_w and dst_h == src_h:
        return img.copy()
    x_step = int((src_w - 1) / dst_w * ONE)
    y_step = int((src_h - 1) / dst_h * ONE)
    u = np.arange(dst_w, dtype=np.int64) * x_step
    cols = u >> 18
    frac = u & 0x3FFFF
    fx = (frac >> 9)[:, None]
    gx = ((ONE - frac) >> 9)[:, None]
    src = img.astype(np.int64)
    out = np.empty((dst_h, dst_w, 3), dtype=np.uint8)
    for j in range(dst_h):
        v = j * y_step
        r = min(v >> 18, src_h - 2)
        fy = v - (r << 18)
        wy = fy >> 9
        wy_ = (ONE - fy) >> 9
        upper, lower = src[r], src[r + 1]
        total = (upper[cols] * gx * wy_ + upper[cols + 1] * fx * wy_ +
                 lower[cols] * gx * wy + lower[cols + 1] * fx * wy)
        out[j] = (total >> 18).astype(np.uint8)
    return out


def main(argv):
    if len(argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    src_w, src_h, dst_w, dst_h = (int(a) for a in argv[2:6])
    img = np.fromfile(argv[1], dtype=np.uint8).reshape(src_h, src_w, 3)
    scale(img, dst_w, dst_h).tofile(argv[6])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
