// Lanczos and super-sampling timings, single-threaded, through the public entry point:
// an A4 page at 300 dpi to the size a reader shows it at (Lanczos), and a 600 dpi page
// reduced by 4 in both directions (whole 4 x 4 blocks). bench/compare_resample_filters.py
// times Pillow and vips on the same sizes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

// Deterministic texture with edges and smooth areas, like a scanned page.
std::vector<uint8_t> MakePage(int32_t width, int32_t height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3);
  uint32_t state = 12345;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const size_t i = (static_cast<size_t>(y) * width + x) * 3;
      const uint8_t base = ((x / 37 + y / 53) % 2) ? 230 : 20;
      px[i] = static_cast<uint8_t>(base + (state >> 29));
      px[i + 1] = static_cast<uint8_t>((x * 255) / width);
      px[i + 2] = static_cast<uint8_t>(state >> 24);
    }
  }
  return px;
}

void Resize(benchmark::State& state, int32_t sw, int32_t sh, int32_t dw, int32_t dh,
            int32_t interpolation) {
  const std::vector<uint8_t> src = MakePage(sw, sh);
  std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh * 3);
  const double fx = static_cast<double>(dw) / sw, fy = static_cast<double>(dh) / sh;
  for (auto _ : state) {
    const ResampleStatus s = ResizeRgb8(src.data(), {sw, sh}, sw * 3, {0, 0, sw, sh},
                                        dst.data(), dw * 3, {dw, dh}, fx, fy, interpolation);
    if (s != ResampleStatus::Ok) state.SkipWithError("resize failed");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{sw} * sh);
}

void BM_LanczosA4Page(benchmark::State& state) { Resize(state, 2480, 3508, 1600, 2263, 16); }
void BM_SuperSampleQuarter(benchmark::State& state) { Resize(state, 4960, 7016, 1240, 1754, 8); }

BENCHMARK(BM_LanczosA4Page)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SuperSampleQuarter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace tomelet

BENCHMARK_MAIN();
