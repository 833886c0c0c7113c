#!/usr/bin/python3
"""Times Pillow and libvips on the sizes of bench_resample_filters.cpp.

Usage: /usr/bin/python3 bench/compare_resample_filters.py
Both run single-threaded on pixels in memory (Debian python3-pil; libvips42 from
libvips-tools, through ctypes, operation cache off); the best of several runs is
reported, in milliseconds:
  Lanczos 2480 x 3508 -> 1600 x 2263: Pillow resize LANCZOS, vips reduce lanczos3, vips resize
  whole 4 x 4 blocks 4960 x 7016 -> 1240 x 1754: Pillow reduce(4), vips shrink, vips resize
"""
import ctypes

import numpy as np
from PIL import Image

from bench_resample_reference import VIPS_FORMAT_UCHAR, best

VIPS_KERNEL_LANCZOS3 = 5


def page(w, h):
    # The texture of bench_resample_filters.cpp, near enough for timing.
    rng = np.random.default_rng(12345)
    y, x = np.mgrid[0:h, 0:w]
    a = np.empty((h, w, 3), np.uint8)
    a[..., 0] = np.where(((x // 37 + y // 53) % 2) == 1, 230, 20) + rng.integers(0, 8, (h, w))
    a[..., 1] = (x * 255) // w
    a[..., 2] = rng.integers(0, 256, (h, w))
    return Image.fromarray(a, "RGB")


class Vips:
    def __init__(self):
        v = ctypes.CDLL("libvips.so.42")
        if v.vips_init(b"compare_resample_filters") != 0:
            raise RuntimeError("vips_init failed")
        v.vips_concurrency_set(1)
        v.vips_cache_set_max(0)
        vp = ctypes.c_void_p
        v.vips_image_new_from_memory.restype = vp
        v.vips_image_new_from_memory.argtypes = [vp, ctypes.c_size_t, ctypes.c_int,
                                                 ctypes.c_int, ctypes.c_int, ctypes.c_int]
        # Doubles only among the fixed arguments; the variadic ones are pointers and ints.
        v.vips_reduce.argtypes = [vp, ctypes.POINTER(vp), ctypes.c_double, ctypes.c_double,
                                  ctypes.c_char_p, ctypes.c_int, vp]
        v.vips_shrink.argtypes = [vp, ctypes.POINTER(vp), ctypes.c_double, ctypes.c_double, vp]
        v.vips_resize.argtypes = [vp, ctypes.POINTER(vp), ctypes.c_double, vp]
        v.vips_image_write_to_memory.restype = vp
        v.vips_image_write_to_memory.argtypes = [vp, ctypes.POINTER(ctypes.c_size_t)]
        v.g_free.argtypes = [vp]
        v.g_object_unref.argtypes = [vp]
        self.v = v

    def time(self, img, operation):
        """operation(vips, image, out pointer) -> status; timed with the write to memory."""
        v, vp = self.v, ctypes.c_void_p
        pixels = img.tobytes()
        buffer = ctypes.create_string_buffer(pixels, len(pixels))
        image = v.vips_image_new_from_memory(buffer, len(pixels), img.width, img.height, 3,
                                             VIPS_FORMAT_UCHAR)

        def run():
            out = vp()
            if operation(v, image, ctypes.byref(out)) != 0:
                raise RuntimeError("vips operation failed")
            size = ctypes.c_size_t()
            memory = v.vips_image_write_to_memory(out, ctypes.byref(size))
            if not memory:
                raise RuntimeError("vips_image_write_to_memory failed")
            v.g_free(memory)
            v.g_object_unref(out)

        ms = best(run)
        v.g_object_unref(image)
        return ms


def main():
    vips = Vips()
    a4, big = page(2480, 3508), page(4960, 7016)
    print("Lanczos 2480x3508 -> 1600x2263")
    print("  pillow resize LANCZOS: %.1f ms" % best(lambda: a4.resize((1600, 2263), Image.LANCZOS)))
    print("  vips reduce lanczos3: %.1f ms" % vips.time(
        a4, lambda v, i, o: v.vips_reduce(i, o, 2480 / 1600, 3508 / 2263, b"kernel",
                                          VIPS_KERNEL_LANCZOS3, None)))
    print("  vips resize: %.1f ms" % vips.time(a4, lambda v, i, o: v.vips_resize(i, o, 1600 / 2480, None)))
    print("Whole 4 x 4 blocks 4960x7016 -> 1240x1754")
    print("  pillow reduce(4): %.1f ms" % best(lambda: big.reduce(4)))
    print("  vips shrink 4: %.1f ms" % vips.time(big, lambda v, i, o: v.vips_shrink(i, o, 4.0, 4.0, None)))
    print("  vips resize 0.25: %.1f ms" % vips.time(big, lambda v, i, o: v.vips_resize(i, o, 0.25, None)))


if __name__ == "__main__":
    main()
