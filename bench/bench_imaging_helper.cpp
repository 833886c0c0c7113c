// The decode helper's time limit against the largest legal pages: a DNG and a JPEG XR
// at the picture cap (13377 x 13377, 24 bits), each decoded once through the loader.
// Counters: the helper's CPU seconds against the CPU limit, and the seconds waited
// against the parent's wait limit, each with how many times over the limit leaves the
// page room. Slow (about a minute of one core for the DNG) and large (some 3 GiB at
// once). On 8 cores under a load of 27 the DNG took 62 s of CPU and 190 s of waiting,
// the JPEG XR 19 s and 23 s.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloIsolate.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "tests/imaging/formats/DngWriter.h"

namespace {

constexpr uint32_t kSide = 13377;  // the largest square page within the pixel cap

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void DecodeOnce(benchmark::State& state, const std::vector<uint8_t>& bytes, std::u16string_view name) {
  if (bytes.empty()) {
    state.SkipWithError("no page");
    return;
  }
  double cpu = 0, waited = 0;
  for (auto _ : state) {
    const double before = ChildCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    CPicloMemoryIO io(bytes.data(), bytes.size());
    CPicloImage image;
    if (PicloLoadFromIO(&io, &image, name) == 0 || image.nWidth != static_cast<int32_t>(kSide)) {
      state.SkipWithError("the page did not decode");
      return;
    }
    cpu = ChildCpuSeconds() - before;
    waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["helper_cpu_s"] = cpu;
  state.counters["limit_s"] = kPicloIsolatedDecodeSeconds;
  state.counters["limit_over_cpu"] = cpu > 0 ? kPicloIsolatedDecodeSeconds / cpu : 0;
  state.counters["waited_s"] = waited;
  state.counters["wait_s"] = kPicloIsolatedWaitSeconds;
  state.counters["wait_over_waited"] = waited > 0 ? kPicloIsolatedWaitSeconds / waited : 0;
}

void BM_HelperLargestDng(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "tomelet-bench-largest.dng";
  tomelet::test::DngRecipe recipe;
  recipe.width = recipe.height = kSide;
  std::vector<uint8_t> bytes;
  if (tomelet::test::WriteDng(path, recipe)) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
      bytes.resize(std::filesystem::file_size(path));
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
      std::fclose(f);
    }
  }
  std::filesystem::remove(path);
  DecodeOnce(state, bytes, u"largest.dng");
}

void BM_HelperLargestJpegXR(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  {
    CPicloImage picture;
    if (picture.Create(kSide, kSide, 24, 0, nullptr)) {
      for (uint32_t y = 0; y < kSide; ++y) {
        uint8_t* row = picture.GetPixelAddress(0, static_cast<int32_t>(y));
        for (uint32_t x = 0; x < kSide * 3; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 3 + (x ^ y));
      }
      CPicloMemoryIO encoded;
      if (PicloSaveJpegXRToIO(&picture, &encoded, 10)) bytes = encoded.Data();
    }
  }
  DecodeOnce(state, bytes, u"largest.jxr");
}

}  // namespace

BENCHMARK(BM_HelperLargestDng)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HelperLargestJpegXR)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
