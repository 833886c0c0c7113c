#!/usr/bin/python3
"""Times the same page resize in Pillow and in libvips, for comparison with bench_resample.

Usage: TOMELET_BENCH_PPM=/tmp/page.ppm build/.../bench_resample --benchmark_filter=Rgb8_Cubic
       /usr/bin/python3 bench/bench_resample_reference.py /tmp/page.ppm
Both run single-threaded on the pixels in memory; the best of several runs is reported, in
milliseconds. libvips (libvips42 from libvips-tools) is called through ctypes: its
reduce with the cubic kernel, evaluated into memory, operation cache off.
"""
import ctypes
import sys
import time

from PIL import Image

DST = (1600, 2263)
RUNS = 9
VIPS_FORMAT_UCHAR = 0
VIPS_KERNEL_CUBIC = 2


def best(fn):
    times = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times) * 1000.0


def time_vips(page):
    vips = ctypes.CDLL("libvips.so.42")
    if vips.vips_init(b"bench_resample_reference") != 0:
        raise RuntimeError("vips_init failed")
    vips.vips_concurrency_set(1)
    vips.vips_cache_set_max(0)
    vips.vips_version_string.restype = ctypes.c_char_p
    vp = ctypes.c_void_p
    vips.vips_image_new_from_memory.restype = vp
    vips.vips_image_new_from_memory.argtypes = [vp, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_int]
    # Only pointers and ints among the variadic arguments, so a plain ctypes call is sound.
    vips.vips_reduce.argtypes = [vp, ctypes.POINTER(vp), ctypes.c_double, ctypes.c_double,
                                 ctypes.c_char_p, ctypes.c_int, vp]
    vips.vips_image_write_to_memory.restype = vp
    vips.vips_image_write_to_memory.argtypes = [vp, ctypes.POINTER(ctypes.c_size_t)]
    vips.g_free.argtypes = [vp]
    vips.g_object_unref.argtypes = [vp]

    pixels = page.tobytes()
    buffer = ctypes.create_string_buffer(pixels, len(pixels))
    image = vips.vips_image_new_from_memory(buffer, len(pixels), page.width, page.height, 3,
                                            VIPS_FORMAT_UCHAR)
    if not image:
        raise RuntimeError("vips_image_new_from_memory failed")

    def run():
        out = vp()
        if vips.vips_reduce(image, ctypes.byref(out), page.width / DST[0],
                            page.height / DST[1], b"kernel", VIPS_KERNEL_CUBIC, None) != 0:
            raise RuntimeError("vips_reduce failed")
        size = ctypes.c_size_t()
        memory = vips.vips_image_write_to_memory(out, ctypes.byref(size))
        if not memory or size.value != DST[0] * DST[1] * 3:
            raise RuntimeError("vips_image_write_to_memory failed")
        vips.g_free(memory)
        vips.g_object_unref(out)

    ms = best(run)
    vips.g_object_unref(image)
    return vips.vips_version_string().decode(), ms


def main():
    page = Image.open(sys.argv[1])
    page.load()
    ms = best(lambda: page.resize(DST, Image.BICUBIC))
    print(f"pillow {Image.__version__} resize BICUBIC: {ms:.1f} ms")
    version, ms = time_vips(page)
    print(f"libvips {version} reduce kernel=cubic: {ms:.1f} ms")


if __name__ == "__main__":
    main()
