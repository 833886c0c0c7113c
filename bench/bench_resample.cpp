// Resampling engine timings: a scanned page (2480 x 3508, 300 dpi A4) resized to the size a
// reader shows it at, single-threaded, through the public entry point.
//
// TOMELET_BENCH_PPM=<path> also writes the source pixels as a binary PPM, so that other
// tools can be timed on the same pixels (bench/bench_resample_reference.py).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

constexpr int32_t kSrcWidth = 2480, kSrcHeight = 3508;
constexpr int32_t kDstWidth = 1600, kDstHeight = 2263;

// Text-like content: paper white with dark strokes and some smooth shading, so the
// filter sees both flat areas and edges.
std::vector<uint8_t> MakePage(int32_t channels) {
  std::vector<uint8_t> page(static_cast<size_t>(kSrcWidth) * kSrcHeight * channels);
  uint32_t state = 12345;
  for (int32_t y = 0; y < kSrcHeight; ++y) {
    for (int32_t x = 0; x < kSrcWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const bool stroke = ((x / 3) % 11 == 0 && (y / 40) % 2 == 0) || (state >> 28) == 0;
      const int32_t shade = 235 + ((x + y) >> 8) % 20;
      for (int32_t c = 0; c < channels; ++c) {
        page[(static_cast<size_t>(y) * kSrcWidth + x) * channels + c] =
            static_cast<uint8_t>(stroke ? 20 + c * 10 + (state >> 24) % 30 : shade - c * 3);
      }
    }
  }
  return page;
}

void WritePpm(const std::vector<uint8_t>& page, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", kSrcWidth, kSrcHeight);
  std::fwrite(page.data(), 1, page.size(), f);
  std::fclose(f);
}

void Resize(benchmark::State& state, int32_t channels, int32_t interpolation) {
  const std::vector<uint8_t> src = MakePage(channels);
  if (const char* path = std::getenv("TOMELET_BENCH_PPM"); path != nullptr && channels == 3) {
    WritePpm(src, path);
  }
  std::vector<uint8_t> dst(static_cast<size_t>(kDstWidth) * kDstHeight * channels);
  const double xFactor = static_cast<double>(kDstWidth) / kSrcWidth;
  const double yFactor = static_cast<double>(kDstHeight) / kSrcHeight;
  const auto resize = channels == 3 ? ResizeRgb8 : ResizeRgba8;
  for (auto _ : state) {
    const ResampleStatus status =
        resize(src.data(), {kSrcWidth, kSrcHeight}, kSrcWidth * channels,
               {0, 0, kSrcWidth, kSrcHeight}, dst.data(), kDstWidth * channels,
               {kDstWidth, kDstHeight}, xFactor, yFactor, interpolation);
    if (status != ResampleStatus::Ok) state.SkipWithError("resize failed");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kDstWidth} * kDstHeight);
}

void BM_ResizeRgb8_Cubic(benchmark::State& state) { Resize(state, 3, 4); }
void BM_ResizeRgba8_Cubic(benchmark::State& state) { Resize(state, 4, 4); }
void BM_ResizeRgb8_Linear(benchmark::State& state) { Resize(state, 3, 2); }
void BM_ResizeRgb8_Nearest(benchmark::State& state) { Resize(state, 3, 1); }
void BM_ResizeRgb8_Lanczos(benchmark::State& state) { Resize(state, 3, 16); }
void BM_ResizeRgb8_SuperSample(benchmark::State& state) { Resize(state, 3, 8); }

BENCHMARK(BM_ResizeRgb8_Cubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeRgba8_Cubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeRgb8_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeRgb8_Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeRgb8_Lanczos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeRgb8_SuperSample)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tomelet

BENCHMARK_MAIN();
