#!/usr/bin/python3
"""Independent reference of the resampling engine for 8-bit interleaved pixels (3 or 4
samples), written from the filter definitions, not from the engine: nearest, linear,
cubic and three-lobe Lanczos through the general driver, area averaging through the
super-sampling driver, and the image library's choice between them.

It mirrors the engine's arithmetic step by step: positions by repeated addition in
double precision, the 1e-7 position epsilon, truncation toward zero, 14-bit fixed
point for linear, double-precision cubic and Lanczos sums with float ring rows and the
0.5000001 bias, float accumulators for fractional area averaging. Area-averaging
outputs saturate to 0..255, and source rows past the region contribute nothing.

Usage:
  resize_reference.py SRC.raw SRC_W SRC_H CHANNELS ROI_X ROI_Y ROI_W ROI_H \
                      DST_W DST_H X_FACTOR Y_FACTOR INTERPOLATION OUT.raw
      one engine request (ResizeRgb8 / ResizeRgba8 arguments).
  resize_reference.py --whole SRC.raw SRC_W SRC_H CHANNELS DST_W DST_H INTERPOLATION ALLOW_SS OUT.raw
      the image library's resize of a whole image into a whole image.
SRC.raw holds SRC_H packed rows of SRC_W * CHANNELS bytes. OUT.raw receives a 16-byte
header (int32 status, int32 out_w, int32 out_h, int32 interpolation used; little-endian)
and then the produced region, out_h rows of out_w * CHANNELS bytes.
"""
import math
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


def lanczos_table():
    table = []
    for i in range(301):
        x = i / 100
        if i == 0:
            v = 1.0
        elif i % 100 == 0:
            v = 0.0
        else:
            v = 3 * math.sin(math.pi * x) * math.sin(math.pi * x / 3) / (math.pi * x) ** 2
        table.append(float(np.float32(v)))
    return table


LANCZOS_TABLE = lanczos_table()


def lanczos_weights(fraction):
    """Six normalised float weights for taps k-2 .. k+3 of a position k + fraction."""
    t = LANCZOS_TABLE
    d = -2 - fraction
    stored = []
    total = 0.0
    for _ in range(6):
        if -3 < d < 3:
            p = 100 * abs(d)
            m = trunc32(p)
            w = t[m] + (p - m) * (t[m + 1] - t[m])
        else:
            w = 0.0
        stored.append(float(np.float32(w)))
        total = total + w
        d = d + 1
    return [float(np.float32(w / total)) for w in stored]


def lanczos_axis(poss):
    idx, wts = [], []
    for p in poss:
        k = trunc32(p + EPS)
        f = float(np.float32(p - k))
        idx.append(k)
        wts.append(lanczos_weights(f))
    return idx, wts


def lanczos_row(row, cols, wts, left, avail):
    """Horizontal pass over one source row. row[n + 2] is pixel n of the region (the two
    pixels left of it may be absent); left = pixels left of the region, avail = pixels
    from the region's first to the image's right edge."""
    ch = row.shape[1]
    out = np.empty((len(cols), ch), dtype=np.float32)
    b = avail

    def P(n):
        return row[n + 2].astype(np.float64)

    for j, p in enumerate(cols):
        w = wts[j]
        if left == 0 and p == 0:
            v = ((P(1) * w[3] + P(2) * w[4]) + P(3) * w[5]) + P(0) * ((w[0] + w[1]) + w[2])
        elif left == 0 and p == 1:
            v = (((P(1) * w[2] + P(2) * w[3]) + P(3) * w[4]) + P(4) * w[5]) + P(0) * (w[0] + w[1])
        elif left == 1 and p == 0:
            v = (((P(0) * w[2] + P(1) * w[3]) + P(2) * w[4]) + P(3) * w[5]) + P(-1) * (w[0] + w[1])
        elif p < b - 3:
            v = ((((P(p - 2) * w[0] + P(p - 1) * w[1]) + P(p) * w[2]) + P(p + 1) * w[3]) + P(p + 2) * w[4]) + P(p + 3) * w[5]
        elif p == b - 3:
            v = (((P(p - 2) * w[0] + P(p - 1) * w[1]) + P(p) * w[2]) + P(p + 1) * w[3]) + P(b - 1) * (w[4] + w[5])
        elif p == b - 2:
            v = ((P(p - 2) * w[0] + P(p - 1) * w[1]) + P(p) * w[2]) + P(b - 1) * ((w[3] + w[4]) + w[5])
        else:
            v = (P(p - 2) * w[0] + P(p - 1) * w[1]) + P(b - 1) * (((w[2] + w[3]) + w[4]) + w[5])
        out[j] = v.astype(np.float32)
    return out


def lanczos(img, rx, ry, px, py):
    src_h, src_w, ch = img.shape
    cols, cw = lanczos_axis(px)
    rows, rw = lanczos_axis(py)
    top, avail_rows = ry, src_h - ry
    left, avail_cols = rx, src_w - rx
    # Pad two absent pixels on the left so that pixel n of the region is index n + 2.
    padded = np.zeros((src_h, src_w + 2, ch), dtype=np.int64)
    padded[:, 2:, :] = img
    first = rx  # index of the region's pixel -2 in the padded row
    cache = {}

    def ring(r):
        r = min(max(r, -top), avail_rows - 1)
        if r not in cache:
            row = padded[ry + r, first:, :]
            cache[r] = lanczos_row(row, cols, cw, left, avail_cols).astype(np.float64)
        return cache[r]

    out = np.empty((len(py), len(px), ch), dtype=np.uint8)
    for i, n in enumerate(rows):
        w = rw[i]
        s = ring(n - 2) * w[0] + ring(n - 1) * w[1]
        for k in range(2, 6):
            s = s + ring(n - 2 + k) * w[k]
        s = np.trunc(s + BIAS)
        out[i] = np.clip(s, 0, 255).astype(np.uint8)
    return out


def check_request(img, roi, dst_w, dst_h, xf, yf):
    """The checks both drivers make first, in their order; 0 when all pass."""
    src_h, src_w, _ = img.shape
    rx, ry, rw, rh = roi
    if rx < 0 or ry < 0 or rw < 1 or rh < 1:
        return -6
    if rx >= src_w or ry >= src_h:
        return 29
    if dst_w < 1 or dst_h < 1:
        return -6
    if not xf > 0 or not yf > 0:
        return -23
    return 0


def supersample(img, roi, dst_w, dst_h, xf, yf):
    src_h, src_w, ch = img.shape
    rx, ry, rw, rh = roi
    status = check_request(img, roi, dst_w, dst_h, xf, yf)
    if status:
        return status, None
    cw = min(rw, src_w - rx)
    chh = min(rh, src_h - ry)
    gx = geometry(cw, xf, dst_w, False)
    gy = geometry(chh, yf, dst_h, False)
    if gx is None or gy is None:
        return -201, None
    out_w, out_h = gx[0], gy[0]
    xs, ys = 1 / xf, 1 / yf
    area = xf * yf
    cols = min(trunc32((out_w + 1) * xs) + 1, cw)
    x_whole = xs == math.trunc(xs)
    y_whole = ys == math.trunc(ys)
    mode = (0 if x_whole else 2) + (0 if y_whole else 1)
    rows_per, cols_per = math.floor(ys), math.floor(xs)
    region = img[ry:ry + chh, rx:rx + cols, :]
    out = np.empty((out_h, out_w, ch), dtype=np.uint8)
    cursor = 0
    o = 0.0

    def row_at(r):
        # Rows past the region add nothing.
        return region[r].astype(np.float64) if r < chh else None

    for i in range(out_h):
        if mode == 0:
            acc = region[cursor:cursor + rows_per].astype(np.int64).sum(axis=0)
            cursor += rows_per
        else:
            acc = np.zeros((cols, ch), dtype=np.float32)

            def whole_add(r):
                nonlocal acc
                s = row_at(r)
                if s is not None:
                    acc = (acc.astype(np.float64) + s).astype(np.float32)

            def weighted_add(r, w):
                nonlocal acc
                s = row_at(r)
                if s is not None:
                    acc = (acc.astype(np.float64) + w * s).astype(np.float32)

            if mode == 2:
                for _ in range(rows_per):
                    whole_add(cursor)
                    cursor += 1
            elif i == 0:
                o = ys - rows_per
                for _ in range(rows_per):
                    whole_add(cursor)
                    cursor += 1
                if o != 0:
                    weighted_add(cursor, o)
            else:
                lead = 1 - o
                t = ys - lead
                n = math.floor(t + EPS)
                o = t - n
                if lead > EPS:
                    weighted_add(cursor, lead)
                cursor += 1
                for _ in range(n):
                    whole_add(cursor)
                    cursor += 1
                if o > EPS:
                    weighted_add(cursor, o)

        def slot(p):
            return acc[p].astype(np.float64) if p < cols else None

        sums = []
        if mode in (0, 1):
            for k in range(out_w):
                lo = k * cols_per
                if mode == 0:
                    sums.append(acc[lo:min(lo + cols_per, cols)].sum(axis=0).astype(np.float64))
                else:
                    s = np.zeros(ch)
                    for p in range(lo, min(lo + cols_per, cols)):
                        s = s + slot(p)
                    sums.append(s.astype(np.float32).astype(np.float64))
        else:
            f = xs - cols_per
            s = np.zeros(ch)
            for p in range(cols_per):
                if p < cols:
                    s = s + slot(p)
            if cols_per < cols:
                s = s + f * slot(cols_per)
            sums.append(s.astype(np.float32).astype(np.float64))
            j = cols_per
            for k in range(1, out_w):
                lead = 1 - f
                t = xs - lead
                n = math.floor(t + EPS)
                f = t - n
                s = lead * slot(j) if (lead > EPS and j < cols) else np.zeros(ch)
                for p in range(j + 1, j + n + 1):
                    if p < cols:
                        s = s + slot(p)
                if f > EPS and j + n + 1 < cols:
                    s = s + f * slot(j + n + 1)
                sums.append(s.astype(np.float32).astype(np.float64))
                j = j + n + 1
        v = np.array(sums) * area + 0.5
        v = np.nan_to_num(np.trunc(v), nan=0.0)
        out[i] = np.clip(v, 0, 255).astype(np.uint8)
    return 0, out


def whole_image(img, dst_w, dst_h, interp, allow_ss):
    """The image library's resize of a whole 24- or 32-bit image: strong reductions
    become area averaging when allowed."""
    src_h, src_w, _ = img.shape
    if dst_w == src_w and dst_h == src_h:
        return 0, img.copy(), interp
    if interp in (2, 4, 16) and allow_ss and 2 * dst_w < src_w and 2 * dst_h < src_h:
        interp = 8
    xf, yf = dst_w / src_w, dst_h / src_h
    status, out = engine(img, (0, 0, src_w, src_h), dst_w, dst_h, xf, yf, interp)
    return status, out, interp


def engine(img, roi, dst_w, dst_h, xf, yf, interp):
    """The engine's front end: area averaging for 8 with both factors at most 1."""
    if interp == 8 and xf <= 1 and yf <= 1:
        return supersample(img, roi, dst_w, dst_h, xf, yf)
    return resize(img, roi, dst_w, dst_h, xf, yf, interp)


def resize(img, roi, dst_w, dst_h, xf, yf, interp):
    src_h, src_w, ch = img.shape
    rx, ry, rw, rh = roi
    status = check_request(img, roi, dst_w, dst_h, xf, yf)
    if status:
        return status, None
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

    if interp == 16:
        return 0, lanczos(img, rx, ry, px, py)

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
    # The taps may reach left of and above the region: index the whole image.
    cols, fc = cubic_axis(px, rx, src_w)
    rows, fr = cubic_axis(py, ry, src_h)
    cols = cols + rx
    rows = rows + ry
    t = fc[:, None]
    c = 1 + t
    d = (t * (1 + t)) * 0.5
    b = ((t - 1) * d) / 3
    regf = img.astype(np.float64)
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


def write(path, status, out, interp):
    with open(path, "wb") as f:
        if out is None:
            f.write(struct.pack("<iiii", status, 0, 0, interp))
        else:
            f.write(struct.pack("<iiii", status, out.shape[1], out.shape[0], interp))
            f.write(np.ascontiguousarray(out).tobytes())


def main(argv):
    if len(argv) == 11 and argv[1] == "--whole":
        src_w, src_h, ch, dst_w, dst_h, interp, allow = (int(a) for a in argv[3:10])
        img = np.fromfile(argv[2], dtype=np.uint8).reshape(src_h, src_w, ch)
        status, out, used = whole_image(img, dst_w, dst_h, interp, allow != 0)
        write(argv[10], status, out, used)
        return 0
    if len(argv) != 15:
        print(__doc__, file=sys.stderr)
        return 2
    src_w, src_h, ch, rx, ry, rw, rh, dst_w, dst_h = (int(a) for a in argv[2:11])
    xf, yf = float(argv[11]), float(argv[12])
    interp = int(argv[13])
    img = np.fromfile(argv[1], dtype=np.uint8).reshape(src_h, src_w, ch)
    status, out = engine(img, (rx, ry, rw, rh), dst_w, dst_h, xf, yf, interp)
    write(argv[14], status, out, interp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
