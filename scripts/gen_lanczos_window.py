#!/usr/bin/env python3
"""Prints the three-lobe Lanczos window at distances 0.00 ... 3.00 (step 0.01), each entry
the float32 nearest to 3 sin(pi x) sin(pi x / 3) / (pi x)^2, as C++ hex-float literals.
Output feeds resample/core/LanczosWindow.inc."""
import struct
import mpmath

mpmath.mp.dps = 60


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def neighbours(f):
    bits = struct.unpack('<I', struct.pack('<f', f))[0]
    out = [f]
    for b in (bits - 1, bits + 1):
        if 0 <= b < 0x7F800000 or 0x80000000 <= b < 0xFF800000:
            out.append(struct.unpack('<f', struct.pack('<I', b))[0])
    return out


def nearest_float(v):
    best = None
    for c in neighbours(f32(float(v))):
        err = abs(mpmath.mpf(c) - v)
        if best is None or err < best[0]:
            best = (err, c)
    return best[1]


for i in range(301):
    x = mpmath.mpf(i) / 100
    if i == 0:
        v = mpmath.mpf(1)
    elif i % 100 == 0:
        v = mpmath.mpf(0)
    else:
        px = mpmath.pi * x
        v = 3 * mpmath.sin(px) * mpmath.sin(px / 3) / (px * px)
    f = nearest_float(v)
    print(f"    {float(f).hex()}f,  // {i / 100:.2f}")
print("    0x0p+0f,  // read with weight 0 by the vector classes at distance 3")
