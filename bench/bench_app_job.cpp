// The conversion job as a user runs it: 40 pages of 12 MP JPEG into a 1600 x 2400 box
// with bicubic, converted to JPEG at quality 80 (or JPEG XR at 40) and bound into a
// book, with one worker and with one per core; converted to JPEG files in a folder
// (no book), where each run replaces the files of the run before; and, for reference, `vips thumbnail`
// over all cores through xargs (the JPEG case, no book). Counters: pages_per_s and
// peak_MiB, the resident memory of the whole process tree (decode helpers included)
// above what it held before.
//
// And 16 pages of JPEG 2000 (the same picture through opj_compress) with one worker per
// core, whose counter peak_threads is the most threads the process ran at once: the
// library's own threads come out of the cores the running pages leave free.
//
// The pages are made once by ImageMagick into $TOMELET_JOB_FIXTURES (default: a folder
// under the temporary directory that is kept for the next run).
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/ConversionJob.h"
#include "app/PagePool.h"
#include "bench/BenchMemory.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using namespace tomelet;
using tomelet::bench::CTreeMemorySampler;
using tomelet::bench::MiB;

namespace {

constexpr int kPages = 40;

fs::path Folder() {
  static fs::path folder = [] {
    const char* env = std::getenv("TOMELET_JOB_FIXTURES");
    fs::path f = env && *env ? fs::path(env) : fs::temp_directory_path() / "tomelet-job-fixtures";
    fs::create_directories(f / "pages");
    return f;
  }();
  return folder;
}

// 40 pages of 4000 x 3000, photograph-like (a plasma fractal), at quality 90.
bool MakePages() {
  const fs::path pages = Folder() / "pages";
  const fs::path first = pages / "p01.jpg";
  if (!fs::exists(first)) {
    const std::string command = "convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -quality 90 '" +
                                first.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
  }
  for (int i = 2; i <= kPages; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02d.jpg", i);
    std::error_code ec;
    if (!fs::exists(pages / name)) fs::copy_file(first, pages / name, ec);
    if (ec) return false;
  }
  return true;
}

constexpr int kJpeg2000Pages = 16;

bool MakeJpeg2000Pages() {
  if (!MakePages()) return false;
  const fs::path pages = Folder() / "pages";
  const fs::path first = pages / "j01.jp2";
  if (!fs::exists(first)) {
    const std::string command = "convert '" + (pages / "p01.jpg").string() + "' '" + (Folder() / "j.ppm").string() +
                                "' && opj_compress -i '" + (Folder() / "j.ppm").string() + "' -o '" + first.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
  }
  for (int i = 2; i <= kJpeg2000Pages; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "j%02d.jp2", i);
    std::error_code ec;
    if (!fs::exists(pages / name)) fs::copy_file(first, pages / name, ec);
    if (ec) return false;
  }
  return true;
}

size_t ThreadCount() {
  size_t n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* task = readdir(tasks)) n += task->d_name[0] != '.';
    closedir(tasks);
  }
  return n;
}

class CQuiet : public IJobReporter {
 public:
  void SetStatusText(const std::u16string&) override {}
  void SetControlsEnabled(bool) override {}
  void Finished(const SJobOutcome& outcome) override { success = outcome.success; }
  bool success = false;
};

// A job over the made pages named by pattern (1 to count), resized into a 1600 x 2400
// box, into out.
SJobRequest Request(const fs::path& out, int mode, bool binding, const char* pattern, int count) {
  SJobRequest r;
  r.settings.bArchiveZBK = binding;
  r.settings.nImageConvert = mode;
  r.settings.nImageQualityJPG = 80;
  r.settings.nImageQualityHDP = 40;
  r.settings.bImageResize = 1;
  r.settings.nImageResizeW = 1600;
  r.settings.nImageResizeH = 2400;
  r.settings.nImageResizeFilter = kFilterBicubic;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, pattern, i);
    SFileInfo page;
    page.sPath = Folder() / "pages" / name;
    page.sName = Utf16FromPath(fs::path(name));
    r.pages.push_back(page);
  }
  r.target = out / "book.zbk";
  r.destFolder = out / "files";
  fs::create_directories(r.destFolder);
  r.workRoot = out / "work";
  return r;
}

void BM_Job(benchmark::State& state, int mode, bool allCores, bool binding = true) {
  if (!MakePages()) {
    state.SkipWithError("the pages could not be made (ImageMagick missing?)");
    return;
  }
  const fs::path out = Folder() / "out";
  fs::remove_all(out);
  fs::create_directories(out / "work");
  SJobRequest r = Request(out, mode, binding, "p%02d.jpg", kPages);
  r.workers = allCores ? DefaultWorkerCount() : 1;
  uint64_t peak = 0;
  bool success = true;
  for (auto _ : state) {
    CQuiet quiet;
    std::atomic<bool> stop{false};
    CTreeMemorySampler sampler;
    CConversionJob::Run(r, quiet, stop);
    sampler.Stop();
    peak = std::max(peak, sampler.PeakGrowth());
    success = success && quiet.success;
  }
  if (!success) state.SkipWithError("the job failed");
  state.counters["workers"] = static_cast<double>(r.workers);
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = MiB(peak);
}

void BM_VipsThumbnailXargs(benchmark::State& state) {
  if (!MakePages() || std::system("vips --version >/dev/null 2>&1") != 0) {
    state.SkipWithError("vips or the pages missing");
    return;
  }
  const fs::path out = Folder() / "vips";
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string command = "cd '" + (Folder() / "pages").string() + "' && ls *.jpg | xargs -P " +
                              std::to_string(DefaultWorkerCount()) + " -I{} vips thumbnail {} '" + out.string() +
                              "/{}[Q=80]' 1600 --height 2400";
  uint64_t peak = 0;
  bool success = true;
  for (auto _ : state) {
    CTreeMemorySampler sampler;
    success = std::system(command.c_str()) == 0 && success;
    sampler.Stop();
    peak = std::max(peak, sampler.PeakGrowth());
  }
  if (!success) state.SkipWithError("the pipeline failed");
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = MiB(peak);
}

void BM_Jpeg2000Job(benchmark::State& state) {
  if (!MakeJpeg2000Pages()) {
    state.SkipWithError("the pages could not be made (ImageMagick or opj_compress missing?)");
    return;
  }
  const fs::path out = Folder() / "out-j2k";
  fs::remove_all(out);
  fs::create_directories(out / "work");
  SJobRequest r = Request(out, kConvertJpeg, true, "j%02d.jp2", kJpeg2000Pages);
  r.workers = DefaultWorkerCount();
  size_t peakThreads = 0;
  bool success = true;
  for (auto _ : state) {
    CQuiet quiet;
    std::atomic<bool> stop{false}, done{false};
    std::thread sampler([&] {
      while (!done.load()) {
        peakThreads = std::max(peakThreads, ThreadCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    CConversionJob::Run(r, quiet, stop);
    done.store(true);
    sampler.join();
    success = success && quiet.success;
  }
  if (!success) state.SkipWithError("the job failed");
  state.counters["workers"] = static_cast<double>(r.workers);
  state.counters["pages_per_s"] = benchmark::Counter(kJpeg2000Pages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_threads"] = static_cast<double>(peakThreads);
}

BENCHMARK_CAPTURE(BM_Job, jpeg_one_worker, kConvertJpeg, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Job, jpeg_all_cores, kConvertJpeg, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Job, jpegxr_one_worker, kConvertJpegXR, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Job, jpegxr_all_cores, kConvertJpegXR, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Job, jpeg_files_all_cores, kConvertJpeg, true, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Jpeg2000Job)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VipsThumbnailXargs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
