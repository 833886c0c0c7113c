#!/usr/bin/python3
# Times Pillow (Debian python3-pil) and `vips resize` (libvips-tools) on the sizes of
# bench_resample_filters.cpp, single-threaded, best of several runs. vips runs as a command on
# .v files (raw, memory-mapped), so its times include starting the program and writing
# the result; `vips copy` of the same source to a .v file is shown for scale.
import os
import subprocess
import tempfile
import time

import numpy as np
from PIL import Image


def page(w, h):
    rng = np.random.default_rng(12345)
    y, x = np.mgrid[0:h, 0:w]
    base = np.where(((x // 37 + y // 53) % 2) == 1, 230, 20)
    a = np.empty((h, w, 3), np.uint8)
    a[..., 0] = base + rng.integers(0, 8, (h, w))
    a[..., 1] = (x * 255) // w
    a[..., 2] = rng.integers(0, 256, (h, w))
    return Image.fromarray(a, "RGB")


def best(fn, runs=7):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times) * 1000


def vips_ms(src, args, tmp):
    env = dict(os.environ, VIPS_CONCURRENCY="1")
    out = os.path.join(tmp, "out.v")
    def run(cmd):
        return best(lambda: subprocess.run(cmd, check=True, env=env), runs=5)
    return run(["vips", *args[:1], src, out, *args[1:]]), run(["vips", "copy", src, out])


with tempfile.TemporaryDirectory() as tmp:
    a4 = page(2480, 3508)
    big = page(4960, 7016)
    a4v, bigv = os.path.join(tmp, "a4.v"), os.path.join(tmp, "big.v")
    a4.save(os.path.join(tmp, "a4.png")); big.save(os.path.join(tmp, "big.png"))
    subprocess.run(["vips", "copy", os.path.join(tmp, "a4.png"), a4v], check=True)
    subprocess.run(["vips", "copy", os.path.join(tmp, "big.png"), bigv], check=True)
    print("Pillow Lanczos 2480x3508 -> 1600x2263: %.1f ms" %
          best(lambda: a4.resize((1600, 2263), Image.LANCZOS)))
    print("Pillow reduce(4) 4960x7016 -> 1240x1754: %.1f ms" % best(lambda: big.reduce(4)))
    print("vips resize (lanczos3) 2480x3508 -> 1600x2263: %.1f ms (copy %.1f ms)" %
          vips_ms(a4v, ["resize", str(1600 / 2480), "--vscale", str(2263 / 3508)], tmp))
    print("vips resize 4960x7016 -> 1240x1754: %.1f ms (copy %.1f ms)" %
          vips_ms(bigv, ["resize", "0.25"], tmp))
