// Application core benchmarks: a bind-only job against a plain copy of the same bytes,
// and a convert job of large JPEGs to JPEG XR with where its time goes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "app/ConversionJob.h"
#include "app/TempFolders.h"
#include "app/PageResize.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <unistd.h>

#ifdef TOMELET_HAVE_IMAGING
#include "imaging/PicloBilinear.h"
#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#endif

namespace fs = std::filesystem;
using namespace tomelet;

namespace {

// Discards all job feedback, so reporting adds nothing to the timings.
class CQuietReporter : public IJobReporter {
 public:
  void SetStatusText(const std::u16string&) override {}
  void SetControlsEnabled(bool) override {}
  void Finished(const SJobOutcome&) override {}
};

// Scratch files that live for the whole run.
CPrivateTempFolder& Scratch() {
  // The folder is created on first use and lives until exit. A failed Create is retried on the
  // next call.
  static CPrivateTempFolder folder;
  if (!folder.IsValid()) folder.Create("tomelet-bench-");
  return folder;
}

// 300 pages of 1 MiB each, so one iteration moves 300 MiB.
constexpr int kBindPages = 300;
constexpr size_t kBindPageBytes = 1 << 20;

// The pages are written once and then cached. Their bytes are random from a fixed seed, so every
// run gets the same content. The .jpg names are only names, since the bind job does not decode
// them.
const std::vector<SFileInfo>& BindPages() {
  static std::vector<SFileInfo> pages;
  if (!pages.empty()) return pages;
  fs::path dir = Scratch().path() / "bind";
  fs::create_directories(dir);
  std::mt19937 rng(1);
  std::string bytes(kBindPageBytes, '\0');
  for (int i = 0; i < kBindPages; ++i) {
    // Each rng() value is truncated to its low byte.
    for (auto& b : bytes) b = static_cast<char>(rng());
    char name[32];
    std::snprintf(name, sizeof name, "%03d.jpg", i);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    SFileInfo page;
    page.sPath = dir / name;
    page.sName = Utf8ToUtf16(name);
    page.nSize = static_cast<int64_t>(bytes.size());
    pages.push_back(page);
  }
  return pages;
}

// Each iteration runs the whole job again onto the same target book.
void BM_BindOnlyJob(benchmark::State& state) {
  const auto& pages = BindPages();
  fs::path out = Scratch().path() / "out";
  fs::create_directories(out);
  SJobRequest r;
  r.settings.bArchiveZBK = 1;
  r.settings.nImageConvert = kConvertNone;
  r.pages = pages;
  r.target = out / "book.zbk";
  r.destFolder = out;
  CQuietReporter reporter;
  for (auto _ : state) {
    // A fresh stop flag per iteration that is never set, so every job runs to the end.
    std::atomic<bool> stop{false};
    if (!CConversionJob::Run(r, reporter, stop)) state.SkipWithError("job failed");
  }
  // Example: 5 iterations report 5 × 300 × 1048576 = 1572864000 bytes.
  state.SetBytesProcessed(state.iterations() * int64_t{kBindPages} * int64_t{kBindPageBytes});
}
BENCHMARK(BM_BindOnlyJob)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied into one file, through the same kind of temporary file, sync
// and rename: the floor a bind-only job is measured against.
void BM_PlainCopy(benchmark::State& state) {
  const auto& pages = BindPages();
  fs::path out = Scratch().path() / "out";
  fs::create_directories(out);
  std::vector<char> buffer(256 * 1024);
  for (auto _ : state) {
    // Writing to a temporary name and renaming at the end matches the job's final step.
    fs::path temp = out / ".copy.part";
    FileHandle dst = FileHandle::Open(temp, FileMode::CreateAlways);
    for (const auto& page : pages) {
      FileHandle src = FileHandle::Open(page.sPath, FileMode::Read);
      int64_t n;
      while ((n = src.Read(buffer.data(), buffer.size())) > 0) dst.Write(buffer.data(), static_cast<size_t>(n));
    }
    // The data is synced before close and rename, so the copy pays the same disk cost as the job.
    fdatasync(dst.Fd());
    dst.Close();
    fs::rename(temp, out / "copy.bin");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kBindPages} * int64_t{kBindPageBytes});
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TOMELET_HAVE_IMAGING
constexpr int kConvertPages = 50;
// 4000 × 3000 pixels at 3 bytes each is 36 MB per decoded page.
constexpr uint32_t kPhotoW = 4000, kPhotoH = 3000;  // twelve megapixels

// A photo-like 12-megapixel JPEG (smooth ramps with noise), made once.
const fs::path& PhotoJpeg() {
  static fs::path path;
  if (!path.empty()) return path;
  CPicloImage image;
  image.Create(kPhotoW, kPhotoH, 24, 0, nullptr);
  std::mt19937 rng(2);
  for (uint32_t y = 0; y < kPhotoH; ++y) {
    uint8_t* p = image.GetPixelAddress(0, y);
    for (uint32_t x = 0; x < kPhotoW; ++x, p += 3) {
      // x / 16 reaches 249 at x = 3999, so with noise up to 15 the value can pass 255 and wrap in
      // the cast. The other two channels have the same range.
      p[0] = static_cast<uint8_t>(x / 16 + (rng() & 15));
      p[1] = static_cast<uint8_t>(y / 12 + (rng() & 15));
      p[2] = static_cast<uint8_t>((x + y) / 28 + (rng() & 15));
    }
  }
  path = Scratch().path() / "photo.jpg";
  // Saved at quality 90.
  PicloSaveJpeg(path, &image, 90);
  return path;
}

// All 50 pages point at the same photo under different names. A single iteration keeps the run
// short.
void BM_ConvertJobJpegXR(benchmark::State& state) {
  const fs::path& photo = PhotoJpeg();
  fs::path out = Scratch().path() / "convert";
  fs::create_directories(out);
  SJobRequest r;
  r.settings.bArchiveZBK = 0;
  r.settings.nImageConvert = kConvertJpegXR;
  r.settings.bImageResize = 1;
  r.settings.nImageResizeW = 1600;
  r.settings.nImageResizeH = 2400;
  r.settings.nImageResizeFilter = kFilterBilinear;
  r.destFolder = out;
  for (int i = 0; i < kConvertPages; ++i) {
    SFileInfo page;
    page.sPath = photo;
    page.sName = Utf8ToUtf16(std::to_string(i) + ".jpg");
    r.pages.push_back(page);
  }
  CQuietReporter reporter;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    if (!CConversionJob::Run(r, reporter, stop)) state.SkipWithError("job failed");
  }
  // The rate divides iterations × 50 pages by the measured time.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kConvertPages,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertJobJpegXR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The stages of one page of that job, each on its own.
void BM_Stage_Decode(benchmark::State& state) {
  const fs::path& photo = PhotoJpeg();
  for (auto _ : state) {
    CPicloImage image;
    FileHandle file = FileHandle::Open(photo, FileMode::Read);
    PicloLoadImage(photo, &image, file);
    PicloConvertTo24Bit(&image);
  }
}
BENCHMARK(BM_Stage_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage_ScaleBilinear(benchmark::State& state) {
  CPicloImage source;
  FileHandle file = FileHandle::Open(PhotoJpeg(), FileMode::Read);
  PicloLoadImage(PhotoJpeg(), &source, file);
  // The target takes the size FitIntoBox gives for the photo in the job's 1600 × 2400 box. The
  // load stays outside the loop, so only the resize is timed.
  SPageSize size = FitIntoBox(kPhotoW, kPhotoH, 1600, 2400);
  for (auto _ : state) {
    CPicloImage target;
    target.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), 24, 0, nullptr);
    PicloResizeBilinear(source, target);
  }
}
BENCHMARK(BM_Stage_ScaleBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage_EncodeJpegXRAndWrite(benchmark::State& state) {
  CPicloImage source, target;
  FileHandle in = FileHandle::Open(PhotoJpeg(), FileMode::Read);
  PicloLoadImage(PhotoJpeg(), &source, in);
  SPageSize size = FitIntoBox(kPhotoW, kPhotoH, 1600, 2400);
  target.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), 24, 0, nullptr);
  PicloResizeBilinear(source, target);
  fs::path out = Scratch().path() / "stage.hdp";
  for (auto _ : state) {
    // CreateAlways rewrites the same output each iteration, so file creation is part of the timing
    // along with the encode at quality 40.
    FileHandle file = FileHandle::Open(out, FileMode::CreateAlways);
    PicloSaveJpegXR(40, &target, file);
  }
}
BENCHMARK(BM_Stage_EncodeJpegXRAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
