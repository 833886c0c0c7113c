#!/usr/bin/python3
# Makes the whole-block reduction fixtures: an RGB page with noise, ramps and flat
# extremes, and what Pillow's Image.reduce(2) and reduce(4) make of it (Debian
# python3-pil). Run from this folder: /usr/bin/python3 make_reduce_fixtures.py
import numpy as np
from PIL import Image

rng = np.random.default_rng(20261214)
h, w = 64, 96
a = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
a[:16, :48] = np.linspace(0, 255, 48, dtype=np.uint8)[None, :, None]  # ramp
a[16:32, :24] = 255
a[16:32, 24:48] = 0
a[32:48, :48] = rng.choice(np.array([0, 1, 127, 128, 254, 255], np.uint8), (16, 48, 3))
src = Image.fromarray(a, "RGB")
src.save("reduce_src.ppm")
src.reduce(2).save("reduce_by2.ppm")
src.reduce(4).save("reduce_by4.ppm")
