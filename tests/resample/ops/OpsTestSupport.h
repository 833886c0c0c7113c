#pragma once
// Shared pieces of the image-operation tests: processor classes, images with padding and
// guard bytes, and outside tools run in a private folder.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/ops/ImageOps.h"
#include "tests/support/Tools.h"

namespace tomelet::testing {

inline const char* ClassName(int cls) {
  static const char* const kNames[] = {"Generic", "Sse", "Sse2", "Sse3", "Ssse3", "Sse41"};
  return kNames[cls];
}

// Classes 3 to 5 may run only where their instruction sets exist.
inline bool ClassRunsHere(int cls) {
#if defined(__x86_64__) || defined(__i386__)
  switch (cls) {
    case 3: return __builtin_cpu_supports("sse3");
    case 4: return __builtin_cpu_supports("ssse3");
    case 5: return __builtin_cpu_supports("sse4.1");
    default: return true;
  }
#else
  return cls == 0;
#endif
}

#define TOMELET_SKIP_UNLESS_CLASS_RUNS(cls) \
  if (!::tomelet::testing::ClassRunsHere(cls)) GTEST_SKIP() << "processor lacks class " << (cls)

// A block of exactly size bytes starting on a 32-byte boundary, so that the address
// sanitizer catches any access past its end while offsets from the start select alignments.
class ExactBuffer {
 public:
  explicit ExactBuffer(size_t size, uint8_t fill = 0) : size_(size) {
    void* p = nullptr;
    if (posix_memalign(&p, 32, size == 0 ? 1 : size) != 0) std::abort();
    data_ = static_cast<uint8_t*>(p);
    std::fill(data_, data_ + size, fill);
  }
  ~ExactBuffer() { std::free(data_); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  uint8_t* data_ = nullptr;
  size_t size_;
};

// One dispatch entry of an operation that has a four-byte and a three-byte pixel form.
struct EntryCase {
  int cls;
  bool fourByte;
  friend void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << ClassName(c.cls) << (c.fourByte ? " four-byte" : " three-byte");
  }
};

inline std::vector<EntryCase> EveryEntry() {
  std::vector<EntryCase> cases;
  for (int cls = 0; cls < kProcessorClassCount; ++cls)
    for (bool fourByte : {true, false}) cases.push_back({cls, fourByte});
  return cases;
}

inline std::string EntryCaseName(const ::testing::TestParamInfo<EntryCase>& info) {
  return std::string(ClassName(info.param.cls)) + (info.param.fourByte ? "_FourByte" : "_ThreeByte");
}

// Runs each test once per entry of the two dispatch tables, skipping classes that the
// processor lacks.
template <const ImageOpFunction* FourByteTable, const ImageOpFunction* ThreeByteTable>
class EntryTest : public ::testing::TestWithParam<EntryCase> {
 protected:
  void SetUp() override { TOMELET_SKIP_UNLESS_CLASS_RUNS(GetParam().cls); }
  ImageOpFunction entry() const { return (GetParam().fourByte ? FourByteTable : ThreeByteTable)[GetParam().cls]; }
  int pixelBytes() const { return GetParam().fourByte ? 4 : 3; }
};

// The checks of every (src, srcStep, dst, dstStep, width, height) operation: null images,
// then sizes, then steps, with nothing written on any failure. The source has room around
// it, as the sharpen filter's neighbourhood would need, though nothing may be read.
inline void ExpectChecksInOrder(ImageOpFunction entry) {
  uint8_t src[64] = {};
  uint8_t dst[16];
  std::fill(std::begin(dst), std::end(dst), 0x5A);
  const uint8_t* s = src + 20;
  struct Bad {
    const uint8_t* src;
    int srcStep;
    uint8_t* dst;
    int dstStep, width, height;
    ResampleStatus expected;
  } cases[] = {
      {nullptr, 16, dst, 16, 1, 1, ResampleStatus::NullPointer},
      {s, -16, nullptr, -16, 0, 1, ResampleStatus::NullPointer},  // before the size and the steps
      {s, 0, dst, 0, 1, 0, ResampleStatus::BadSize},              // before the steps
      {s, 16, dst, 16, -3, 1, ResampleStatus::BadSize},
      {s, 0, dst, 16, 1, 1, ResampleStatus::BadStep},
      {s, 16, dst, -16, 1, 1, ResampleStatus::BadStep},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(entry(c.src, c.srcStep, c.dst, c.dstStep, c.width, c.height), c.expected);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
  }
}

inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : v) b = static_cast<uint8_t>(byte(rng));
  return v;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tomelet-ops-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made != nullptr) path_ = made;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ImageMagick writes interleaved 8-bit samples with the "rgb:" or "rgba:" prefixes.
struct RawImage {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace tomelet::testing
