// Extraction of a 200 MB archive of JPEG pages, stored and deflated, against
// `unzip -o -q` of the same archive into the same folder. Goal: at most 1.2 times
// unzip's time. The archives are made once (ImageMagick `convert`, Info-ZIP `zip`) and
// kept in $TMPDIR/tomelet-bench-archive.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/ZarnArchive.h"
#include "platform/Path.h"

namespace {

namespace fs = std::filesystem;

// Only four distinct JPEGs are rendered; the 140 pages cycle through them, so page i is a copy of
// seed i % 4 (page005.jpg is seed1.jpg).
constexpr int kDistinctPages = 4;
// 140 pages at about 1.45 MB give roughly 203 MB, the archive size the benchmark targets.
constexpr int kPages = 140;  // about 1.45 MB each

fs::path CacheDir() { return fs::temp_directory_path() / "tomelet-bench-archive"; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Makes the two archives unless they are there already.
const fs::path& Archives() {
  // A function-local static initialised by a lambda, so the check and any build run at most once
  // per process; later calls return the cached folder.
  static const fs::path dir = [] {
    fs::path d = CacheDir();
    // Only existence is checked: if either archive is missing, the whole folder is removed and
    // both are rebuilt from scratch.
    if (fs::exists(d / "stored.zip") && fs::exists(d / "deflated.zip")) return d;
    fs::remove_all(d);
    fs::create_directories(d / "pages");
    for (int i = 0; i < kDistinctPages; ++i)
      Run("convert -seed " + std::to_string(i + 1) + " -size 1600x2400 plasma:fractal -quality 92 '" +
          (d / ("seed" + std::to_string(i) + ".jpg")).string() + "'");
    for (int i = 0; i < kPages; ++i) {
      char name[32];
      // Zero-padded names, page000.jpg to page139.jpg, so the archive lists pages in sorted order.
      snprintf(name, sizeof name, "page%03d.jpg", i);
      fs::copy_file(d / ("seed" + std::to_string(i % kDistinctPages) + ".jpg"), d / "pages" / name);
    }
    // Zipping from inside pages with "." keeps entry names free of any folder prefix; -0 stores,
    // -6 deflates.
    Run("cd '" + (d / "pages").string() + "' && zip -q -0 -r ../stored.zip . && zip -q -6 -r ../deflated.zip .");
    return d;
  }();
  return dir;
}

// Both benchmarks extract into this same folder, which is never cleared, so each run overwrites
// the files of the run before.
fs::path OutDir() {
  fs::path out = CacheDir() / "out";
  fs::create_directories(out);
  return out;
}

void ExtractWithReader(benchmark::State& state, const char* archiveName) {
  fs::path archivePath = Archives() / archiveName;
  std::u16string path = tomelet::Utf16FromPath(archivePath);
  std::u16string out = tomelet::Utf16FromPath(OutDir());
  int64_t bytes = 0;
  for (auto _ : state) {
    // A fresh archive each iteration, so opening and reading the entry list are part of the
    // measured time.
    CZarnArchive archive;
    if (!archive.Open(path.c_str())) {
      state.SkipWithError("open failed");
      return;
    }
    SZarnEntryList* list = archive.pExtractor->GetEntryList();
    for (int i = 0; i < list->nCount; ++i) {
      archive.pExtractor->SelectEntry(i);
      if (!archive.pExtractor->ExtractToFolder(out.c_str(), nullptr)) {
        state.SkipWithError("extraction failed");
        return;
      }
      // Sums uncompressed sizes over every iteration, which SetBytesProcessed turns into a
      // throughput.
      bytes += list->At(i)->nUncompressedSize;
    }
  }
  state.SetBytesProcessed(bytes);
}

void ExtractWithUnzip(benchmark::State& state, const char* archiveName) {
  std::string command = "unzip -o -q '" + (Archives() / archiveName).string() + "' -d '" + OutDir().string() + "'";
  // A failing unzip ends the whole process through Run rather than skipping only this benchmark.
  for (auto _ : state) Run(command);
}

BENCHMARK_CAPTURE(ExtractWithReader, stored, "stored.zip")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(ExtractWithUnzip, stored, "stored.zip")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(ExtractWithReader, deflated, "deflated.zip")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(ExtractWithUnzip, deflated, "deflated.zip")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
