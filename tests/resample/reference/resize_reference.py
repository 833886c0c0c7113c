#!/usr/bin/python3
"""Independent reference of the engine's general resize (nearest, linear, cubic) for
8-bit interleaved pixels, written from the filter definitions, not from the engine.

It mirrors the engine's arithmetic step by step: positions by repeated addition in
double precision, the 1e-7 position epsilon, truncation toward zero, 14-bit fixed
point for linear, double-precision cubic with float ring rows and the 0.5000001 bias.

Usage:
  resize_reference.py SRC.raw SRC_W SRC_H CHANNELS ROI_X ROI_Y ROI_W ROI_H \
                      DST_W DST_H X_FACTOR Y_FACTOR INTERPOLATION OUT.raw
SRC.raw holds SRC_H packed rows of SRC_W * CHANNELS bytes. OUT.raw receives the
produced region (out_h rows of out_w * CHANNELS bytes), preceded by a 12-byte header:
int32 status, int32 out_w, int32 out_h (little-endian).
"""
import struct
import sys

import numpy as np

EPS = 1e-7
BIAS = 0.5000001
INT32_MIN = -(2 ** 31)


def trunc32(v):
    """Truncation toward zero; NaN and out-of-range give the most negative int32."""
    if v != v or v >= 2 ** 31 or v <= -(2 ** 31) - 1:
        return INT32_MIN
    return int(v)


def positions(start, step, count):
    out = []
    pos = start + 0.0
    for _ in range(count):
        out.append(pos)
        pos = pos + step
    return out


def geometry(clipped, factor, dst_limit, nearest):
    """Returns (count, start, step) or None for an empty destination."""
    s = clipped * factor
    n = trunc32(s + EPS)
    if n >= dst_limit:
        count = dst_limit
    elif n >= 1:
        count = n
    elif s + EPS < 0.5:
        return None
    else:
        count = 1
    if nearest:
        step = 1.0 / factor
        start = 0.5 * step
    else:
        step = (clipped - 1) / (s - 1) if s > 1 else 0.0
        start = 0.0
    return count, start, step


def nearest_index(pos):
    return trunc32(pos + EPS)


def linear_axis(poss, last):
    """Base index and weight (of the second sample) per position; last = image end - origin - 1."""
    idx, wts = [], []
    for p in poss:
        k = trunc32(p + EPS)
        if k == last:
            idx.append(k - 1)
            wts.append(16384)
        else:
            idx.append(k)
            wts.append(trunc32((p - k) * 16384 + EPS))
    return np.array(idx, dtype=np.int64), np.array(wts, dtype=np.int64)


def cubic_axis(poss, origin, image_size):
    idx, fr = [], []
    for p in poss:
        k = trunc32(p + EPS)
        a = origin + k
        if a == image_size - 1:
            kk, f = k - 2, 2.0
        elif a == 0:
            kk = k + 1
            f = p - kk
        elif a == image_size - 2:
            kk = k - 1
            f = p - kk
        else:
            kk, f = k, p - k
        idx.append(kk)
        fr.append(f)
    return np.array(idx, dtype=np.int64), np.array(fr, dtype=np.float32).astype(np.float64)


def resize(img, roi, dst_w, dst_h, xf, yf, interp):
    src_h, src_w, ch = img.shape
    rx, ry, rw, rh = roi
    if rx < 0 or ry < 0 or rw < 1 or rh < 1:
        return -6, None
    if rx >= src_w or ry >= src_h:
        return 29, None
    if dst_w < 1 or dst_h < 1:
        return -6, None
    if not xf > 0 or not yf > 0:
        return -23, None
    if interp not in (1, 2, 4, 16):
        return -22, None
    if src_w < 8 or src_h < 8:
        if interp == 16:
            interp = 4
    if src_w < 4 or src_h < 4:
        if interp == 4:
            interp = 2
    if src_w < 2 or src_h < 2:
        interp = 1
    if interp == 16:
        raise SystemExit("Lanczos is not covered by this reference")

    cw = min(rw, src_w - rx)
    chh = min(rh, src_h - ry)
    gx = geometry(cw, xf, dst_w, interp == 1)
    if gx is None:
        return -201, None
    gy = geometry(chh, yf, dst_h, interp == 1)
    if gy is None:
        return -201, None
    out_w, x0, xs = gx
    out_h, y0, ys = gy
    px = positions(x0, xs, out_w)
    py = positions(y0, ys, out_h)
    region = img[ry:, rx:, :].astype(np.int64)

    if interp == 1:
        cols = np.array([nearest_index(p) for p in px])
        rows = np.array([nearest_index(p) for p in py])
        return 0, region[rows][:, cols, :].astype(np.uint8)

    if interp == 2:
        cols, wc = linear_axis(px, src_w - rx - 1)
        rows, wr = linear_axis(py, src_h - ry - 1)
        w1 = wc[None, :, None]
        w0 = 16384 - w1
        out = np.empty((out_h, out_w, ch), dtype=np.uint8)
        for i in range(out_h):
            upper = region[rows[i]]
            lower = region[rows[i] + 1]
            ru = (upper[cols] * w0 + upper[cols + 1] * w1 + 128) >> 8
            rl = (lower[cols] * w0 + lower[cols + 1] * w1 + 128) >> 8
            w = int(wr[i])
            out[i] = ((16384 - w) * ru + w * rl + 0x80000) >> 20
        return 0, out

    # Cubic: rows filtered horizontally into float rows, then four rows combined.
    cols, fc = cubic_axis(px, rx, src_w)
    rows, fr = cubic_axis(py, ry, src_h)
    t = fc[:, None]
    c = 1 + t
    d = (t * (1 + t)) * 0.5
    b = ((t - 1) * d) / 3
    regf = region.astype(np.float64)
    cache = {}

    def ring(r):
        if r not in cache:
            row = regf[r]
            pm1, p0, p1, p2 = row[cols - 1], row[cols], row[cols + 1], row[cols + 2]
            d1 = p0 - pm1
            d2 = (p1 - p0) - d1
            d3 = (((p0 - p1) - p1) + p2) - d2
            v = ((pm1 + b * d3) + d * d2) + c * d1
            cache[r] = v.astype(np.float32).astype(np.float64)
        return cache[r]

    out = np.empty((out_h, out_w, ch), dtype=np.uint8)
    for i in range(out_h):
        base = rows[i]
        pm1, p0, p1, p2 = ring(base - 1), ring(base), ring(base + 1), ring(base + 2)
        tt = float(fr[i])
        cc = tt + 1
        dd = (tt * (tt + 1)) * 0.5
        bb = float(np.float32(((tt - 1) * dd) / 3))
        d1 = p0 - pm1
        d2 = (p1 - p0) - d1
        d3 = (((p2 - p1) - p1) + p0) - d2
        v = ((pm1 + d3 * bb) + d2 * dd) + d1 * cc
        v = np.trunc(v + BIAS)
        out[i] = np.clip(v, 0, 255).astype(np.uint8)
    return 0, out


def main(argv):
    if len(argv) != 15:
        print(__doc__, file=sys.stderr)
        return 2
    src_path = argv[1]
    src_w, src_h, ch, rx, ry, rw, rh, dst_w, dst_h = (int(a) for a in argv[2:11])
    xf, yf = float(argv[11]), float(argv[12])
    interp = int(argv[13])
    data = np.fromfile(src_path, dtype=np.uint8)
    img = data.reshape(src_h, src_w, ch)
    status, out = resize(img, (rx, ry, rw, rh), dst_w, dst_h, xf, yf, interp)
    with open(argv[14], "wb") as f:
        if out is None:
            f.write(struct.pack("<iii", status, 0, 0))
        else:
            f.write(struct.pack("<iii", status, out.shape[1], out.shape[0]))
            f.write(out.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
