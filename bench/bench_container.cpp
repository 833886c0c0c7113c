// Binding is a copy with a CRC: compare it with a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "container/VornBook.h"
#include "container/VornCrc32.h"

namespace {

// Each bind and each copy moves 300 pages of 1 MiB, 300 MiB in all.
constexpr int kPages = 300;
constexpr size_t kPageSize = 1 << 20;

// 300 pages of 1 MB, written once; the first iteration brings them into the page cache.
struct PageSet {
  std::filesystem::path dir;
  std::vector<std::filesystem::path> pages;
  PageSet() {
    char tmpl[] = "/tmp/tomelet-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
    std::vector<uint8_t> bytes(kPageSize);
    for (int i = 0; i < kPages; ++i) {
      // Byte k of page i is (k * 131 + i) truncated to 8 bits, so pages differ only by their
      // offset; page 2, byte 1 is 133.
      for (size_t k = 0; k < kPageSize; ++k) bytes[k] = static_cast<uint8_t>(k * 131 + static_cast<size_t>(i));
      pages.push_back(dir / ("page" + std::to_string(i) + ".jpg"));
      int fd = ::open(pages.back().c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      // Any failed open or short write aborts, since a partial page set would skew every
      // benchmark.
      if (fd < 0 || ::write(fd, bytes.data(), kPageSize) != static_cast<ssize_t>(kPageSize)) std::abort();
      ::close(fd);
    }
  }
  // Runs at static destruction, after all benchmarks, and removes the pages together with book.zbk
  // and copy.bin.
  ~PageSet() { std::filesystem::remove_all(dir); }
};

PageSet& Pages() {
  // Built on first use and shared by all benchmarks in this file, so the pages are written once.
  static PageSet set;
  return set;
}

void BindBook(benchmark::State& state, bool scrambled) {
  PageSet& set = Pages();
  // Every iteration rewrites the same book.zbk next to the pages.
  const auto target = set.dir / "book.zbk";
  for (auto _ : state) {
    CVornChunk_ZBK book;
    book.bEncrypt = scrambled;
    // SkipWithError does not leave the loop body, so the rest of this iteration still runs.
    if (!book.CreateContainerTree(tomelet::Guid{})) state.SkipWithError("tree");
    for (int i = 0; i < kPages; ++i) book.AddPageFile(set.pages[static_cast<size_t>(i)], u"page.jpg");
    auto out = CVornIOWin::Create(target, true);
    if (!out || !book.WriteContainer(out.get()) || !out->Close()) state.SkipWithError("write");
  }
  // Counts only the page bytes, not container overhead: 5 iterations give 5 × 300 × 1,048,576 =
  // 1,572,864,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPages * static_cast<int64_t>(kPageSize));
}

void BM_BindBook(benchmark::State& state) { BindBook(state, false); }
void BM_BindBookScrambled(benchmark::State& state) { BindBook(state, true); }

// What cat does: read each page and write it to one file, same block size as the writer.
void BM_PlainCopy(benchmark::State& state) {
  PageSet& set = Pages();
  const auto target = set.dir / "copy.bin";
  // The copy block size comes from CVornChunk_File::kCopyBlock, so both sides move data in equal
  // chunks.
  std::vector<uint8_t> block(CVornChunk_File::kCopyBlock);
  for (auto _ : state) {
    int out = ::open(target.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    for (const auto& page : set.pages) {
      int in = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t n;
      // Reads until end of file (0) or an error (negative), writing each chunk as read.
      while ((n = ::read(in, block.data(), block.size())) > 0)
        if (::write(out, block.data(), static_cast<size_t>(n)) != n) state.SkipWithError("write");
      ::close(in);
    }
    ::close(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPages * static_cast<int64_t>(kPageSize));
}

void BM_VornCrc32(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 131 + 7);
  // Each call starts from the previous result, so every iteration depends on the last and
  // DoNotOptimize keeps the work from being removed.
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = VornCrc32(data.data(), static_cast<uint32_t>(data.size()), crc);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Each way of computing, on 1 MB: 0 zlib's table loop, 1 128-bit folds, 2 512-bit folds.
void BM_VornCrc32Path(benchmark::State& state) {
  // The argument 0, 1 or 2 from DenseRange is taken as the CrcPath to force.
  const auto path = static_cast<tomelet::CrcPath>(state.range(0));
  // A path the processor cannot run is skipped rather than timed.
  if (!tomelet::CrcPathAvailable(path)) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::vector<uint8_t> data(1 << 20);
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 131 + 7);
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = tomelet::VornCrc32On(path, data.data(), static_cast<uint32_t>(data.size()), crc);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BindBook)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BindBookScrambled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Two sizes: 4096 bytes for per-call overhead and 1 MiB for bulk throughput.
BENCHMARK(BM_VornCrc32)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_VornCrc32Path)->DenseRange(0, 2);

BENCHMARK_MAIN();
