// Decoding a 12-megapixel page as PNG, TIFF (LZW) and lossless JPEG 2000: our loader
// against ImageMagick's `convert FILE ppm:-` on the same file. The goal is at most 1.1
// times convert's time for each format (convert also starts a process and writes the
// PPM to a pipe, which is discarded here). Also the refusal of a 2.4 KB PNG whose text
// chunk declares 2 GiB: the goal is a few milliseconds, not the seconds it takes to
// allocate and clear what the chunk declares.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloLoad.h"
#include "platform/File.h"

namespace {

constexpr uint32_t kPageWidth = 4000, kPageHeight = 3000;

// A scanned-page look: paper with a slow tone change, lines of dark text blocks, and a
// little grain so that the lossless coders have real work.
void WritePagePpm(const std::filesystem::path& path) {
  std::string header = "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + "\n255\n";
  std::vector<uint8_t> data(header.begin(), header.end());
  data.reserve(data.size() + size_t{kPageWidth} * kPageHeight * 3);
  uint32_t grain = 2463534242u;
  for (uint32_t y = 0; y < kPageHeight; ++y) {
    for (uint32_t x = 0; x < kPageWidth; ++x) {
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      const int g = static_cast<int>(grain & 7);
      const bool text = (y % 90) > 30 && (y % 90) < 70 && (x % 23) < 15 && x > 300 && x < 3700;
      const int paper = 235 - static_cast<int>(y / 200);
      data.push_back(static_cast<uint8_t>(text ? 30 + g : paper + g));
      data.push_back(static_cast<uint8_t>(text ? 28 + g : paper - 3 + g));
      data.push_back(static_cast<uint8_t>(text ? 35 + g : paper - 12 + g));
    }
  }
  tomelet::FileHandle file = tomelet::FileHandle::Open(path, tomelet::FileMode::CreateAlways);
  if (!file.Write(data.data(), data.size())) std::abort();
}

using tomelet::bench::RunQuiet;

struct Pages {
  std::filesystem::path dir, png, tiff, jp2;
  Pages() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tomelet-formats-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    const std::string ppm = (dir / "page.ppm").string();
    WritePagePpm(ppm);
    png = dir / "page.png";
    tiff = dir / "page.tif";
    jp2 = dir / "page.jp2";
    if (!RunQuiet({"convert", ppm, png.string()}) ||
        !RunQuiet({"convert", ppm, "-compress", "LZW", tiff.string()}) ||
        !RunQuiet({"opj_compress", "-i", ppm, "-o", jp2.string()}))
      std::abort();
  }
  ~Pages() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Pages& ThePages() {
  static Pages pages;
  return pages;
}

void Ours(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state) {
    tomelet::FileHandle file = tomelet::FileHandle::Open(path, tomelet::FileMode::Read);
    CPicloImage image;
    if (!PicloLoadImage(path, &image, file)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pBits);
  }
}

void Convert(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state)
    if (!RunQuiet({"convert", path.string(), "ppm:-"})) state.SkipWithError("convert failed");
}

void BM_OursPng(benchmark::State& state) { Ours(state, ThePages().png); }
void BM_ConvertPng(benchmark::State& state) { Convert(state, ThePages().png); }
void BM_OursTiff(benchmark::State& state) { Ours(state, ThePages().tiff); }
void BM_ConvertTiff(benchmark::State& state) { Convert(state, ThePages().tiff); }
void BM_OursJpeg2000(benchmark::State& state) { Ours(state, ThePages().jp2); }
void BM_ConvertJpeg2000(benchmark::State& state) { Convert(state, ThePages().jp2); }

// A 4 x 4 PNG with a tEXt chunk that declares 2 GiB and holds 2300 bytes.
std::vector<uint8_t> HugeChunkPng() {
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto put32 = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto chunk = [&](const char* type, std::vector<uint8_t> data, uint32_t declared) {
    put32(declared);
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : typed) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    out.insert(out.end(), typed.begin(), typed.end());
    put32(~crc);
  };
  chunk("IHDR", {0, 0, 0, 4, 0, 0, 0, 4, 8, 2, 0, 0, 0}, 13);
  chunk("tEXt", std::vector<uint8_t>(2300, 'x'), 0x7FFFFFFF);
  return out;
}

void BM_OursPngRefusesHugeChunk(benchmark::State& state) {
  const std::vector<uint8_t> file = HugeChunkPng();
  for (auto _ : state) {
    CPicloMemoryIO io(file.data(), file.size());
    CPicloImage image;
    if (PicloLoadFromIO(&io, &image, u"page.png")) state.SkipWithError("decoded");
  }
}

BENCHMARK(BM_OursPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursJpeg2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertJpeg2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursPngRefusesHugeChunk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
