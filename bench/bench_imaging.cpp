// The image library against the command-line tools of the libraries it drives, on the
// same 12-megapixel page: decode (djpeg), JPEG encode (cjpeg) and JPEG XR encode
// (JxrEncApp). The adaptors should add nothing measurable to the libraries' own work:
// compare BM_Ours* with BM_Tool* (the tools also pay for process start and for
// reading or writing an uncompressed file, so a ratio at or below 1 is expected).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "imaging/PicloBilinear.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "platform/File.h"

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;  // 12 megapixels
constexpr int kJpegQuality = 90;
constexpr int kJpegXRQuality = 40;

// A page-like picture: smooth gradients, hard edges and some noise.
void MakePage(CPicloImage* image) {
  image->Create(kWidth, kHeight, 24, 0, nullptr);
  uint32_t state = 12345;
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < kWidth; ++x) {
      state = state * 1103515245u + 12345u;
      uint8_t noise = static_cast<uint8_t>(state >> 27);
      bool ink = ((x / 40) % 7 == 0) && ((y / 60) % 3 != 2);
      row[x * 3 + 0] = static_cast<uint8_t>(ink ? 20 + noise : 230 - (y * 40) / kHeight + noise);
      row[x * 3 + 1] = static_cast<uint8_t>(ink ? 20 + noise : 225 - (x * 30) / kWidth + noise);
      row[x * 3 + 2] = static_cast<uint8_t>(ink ? 30 + noise : 215 + noise);
    }
  }
}

struct Fixture {
  std::filesystem::path dir;
  std::filesystem::path jpeg, ppm, bmp, jxr;
  CPicloImage page;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tomelet-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    jpeg = dir / "page.jpg";
    ppm = dir / "page.ppm";
    bmp = dir / "page.bmp";
    jxr = dir / "page.jxr";
    MakePage(&page);
    if (!PicloSaveJpeg(jpeg, &page, kJpegQuality)) std::abort();
    WriteUncompressed();
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void WriteUncompressed() {
    std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::ofstream p(ppm, std::ios::binary);
    p << header;
    std::vector<char> row(kWidth * 3);
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* s = page.GetPixelAddress(0, y);
      for (uint32_t x = 0; x < kWidth; ++x) {
        row[x * 3] = static_cast<char>(s[x * 3 + 2]);
        row[x * 3 + 1] = static_cast<char>(s[x * 3 + 1]);
        row[x * 3 + 2] = static_cast<char>(s[x * 3]);
      }
      p.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    // A bottom-up 24-bit BMP, the input JxrEncApp takes as 24bppBGR.
    std::ofstream b(bmp, std::ios::binary);
    uint32_t imageBytes = page.nPitch * kHeight;
    auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.put(static_cast<char>(v >> (8 * i))); };
    auto le16 = [&](uint16_t v) { b.put(static_cast<char>(v)); b.put(static_cast<char>(v >> 8)); };
    b.put('B'); b.put('M'); le32(54 + imageBytes); le32(0); le32(54);
    le32(40); le32(kWidth); le32(kHeight); le16(1); le16(24); le32(0); le32(imageBytes);
    le32(2835); le32(2835); le32(0); le32(0);
    for (uint32_t y = kHeight; y-- > 0;)
      b.write(reinterpret_cast<const char*>(page.GetPixelAddress(0, y)), page.nPitch);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

using tomelet::bench::RunQuiet;

void BM_OursDecodeJpeg(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    tomelet::FileHandle file = tomelet::FileHandle::Open(f.jpeg, tomelet::FileMode::Read);
    CPicloImage image;
    if (!PicloLoadImage(f.jpeg, &image, file)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pBits);
  }
}

void BM_ToolDjpeg(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state)
    if (!RunQuiet({"djpeg", "-outfile", "/dev/null", f.jpeg.string()})) state.SkipWithError("djpeg failed");
}

// djpeg keeping the whole picture, as the decoder must: written out as a PPM.
void BM_ToolDjpegToFile(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string out = (f.dir / "out.ppm").string();
  for (auto _ : state)
    if (!RunQuiet({"djpeg", "-outfile", out, f.jpeg.string()})) state.SkipWithError("djpeg failed");
}

// Both encoders write to /dev/null, so the comparison leaves out the disk (and our
// writer's final flush, which a character device does not take).
void BM_OursEncodeJpeg(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    tomelet::FileHandle out = tomelet::FileHandle::Open("/dev/null", tomelet::FileMode::ReadWrite);
    if (!PicloSaveJpegToHandle(&f.page, out, kJpegQuality)) state.SkipWithError("encode failed");
  }
}

void BM_ToolCjpeg(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string q = std::to_string(kJpegQuality);
  for (auto _ : state)
    if (!RunQuiet({"cjpeg", "-quality", q, "-outfile", "/dev/null", f.ppm.string()})) state.SkipWithError("cjpeg failed");
}

// JPEG XR seeks back to finish its header, so both write a real file.
void BM_OursEncodeJpegXR(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    tomelet::FileHandle out = tomelet::FileHandle::Open(f.jxr, tomelet::FileMode::CreateAlways);
    if (!PicloSaveJpegXR(kJpegXRQuality, &f.page, out)) state.SkipWithError("encode failed");
  }
}

void BM_ToolJxrEncApp(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string q = std::to_string(kJpegXRQuality);
  for (auto _ : state)
    if (!RunQuiet({"JxrEncApp", "-i", f.bmp.string(), "-o", f.jxr.string(), "-c", "0", "-q", q, "-d", "3", "-l", "1"}))
      state.SkipWithError("JxrEncApp failed");
}

// For information: JPEG XR decoding runs in a child process (imaging/PicloIsolate.h);
// this shows what the isolation costs next to jxrlib's own decoder tool.
void BM_OursDecodeJpegXR(benchmark::State& state) {
  Fixture& f = TheFixture();
  {
    tomelet::FileHandle out = tomelet::FileHandle::Open(f.jxr, tomelet::FileMode::CreateAlways);
    if (!PicloSaveJpegXR(kJpegXRQuality, &f.page, out)) state.SkipWithError("encode failed");
  }
  for (auto _ : state) {
    tomelet::FileHandle file = tomelet::FileHandle::Open(f.jxr, tomelet::FileMode::Read);
    CPicloImage image;
    if (!PicloLoadImage(f.jxr, &image, file)) state.SkipWithError("decode failed");
  }
}

void BM_ToolJxrDecApp(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string out = (f.dir / "out.bmp").string();
  for (auto _ : state)
    if (!RunQuiet({"JxrDecApp", "-i", f.jxr.string(), "-o", out})) state.SkipWithError("JxrDecApp failed");
}

void BM_OursBilinearHalf(benchmark::State& state) {
  Fixture& f = TheFixture();
  CPicloImage half;
  half.Create(kWidth / 2, kHeight / 2, 24, 0, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(PicloResizeBilinear(f.page, half));
}

BENCHMARK(BM_OursDecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolDjpegToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursEncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursEncodeJpegXR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolJxrEncApp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursDecodeJpegXR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolJxrDecApp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBilinearHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
