#!/usr/bin/python3
"""Times the same page resize in Pillow and in vips, for comparison with bench_resample.

Usage: TOMELET_BENCH_PPM=/tmp/page.ppm build/.../bench_resample --benchmark_filter=Rgb8_Cubic
       /usr/bin/python3 bench/bench_resample_reference.py /tmp/page.ppm
Both single-threaded; the best of several runs is reported, in milliseconds.
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

DST = (1600, 2263)
RUNS = 15


def best(fn):
    times = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times) * 1000.0


def main():
    path = sys.argv[1]
    page = Image.open(path)
    page.load()
    ms = best(lambda: page.resize(DST, Image.BICUBIC))
    print(f"pillow {Image.__version__} bicubic: {ms:.1f} ms")

    env = dict(os.environ, VIPS_CONCURRENCY="1")
    # tmpfs where there is one, so that disk writes do not swamp the resize.
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=scratch) as tmp:
        src_v = os.path.join(tmp, "page.v")
        subprocess.run(["vips", "copy", path, src_v], check=True, env=env)
        out_v = os.path.join(tmp, "out.v")
        hscale = DST[0] / page.width
        vscale = DST[1] / page.height
        resize = ["vips", "resize", src_v, out_v, repr(hscale), "--vscale", repr(vscale),
                  "--kernel", "cubic"]
        copy = ["vips", "copy", src_v, out_v]
        # The command line's own load, start-up and save, measured by a plain copy.
        base = best(lambda: subprocess.run(copy, check=True, env=env))
        total = best(lambda: subprocess.run(resize, check=True, env=env))
        version = subprocess.run(["vips", "--version"], capture_output=True, text=True).stdout.strip()
        print(f"{version} resize --kernel cubic: {total:.1f} ms whole command, "
              f"{total - base:.1f} ms after subtracting a copy ({base:.1f} ms)")


if __name__ == "__main__":
    main()
