#pragma once
// What the weighted-filter tests share: buffers at chosen alignments or against a guard
// page, a source padded so every tap of every window is readable, offset and weight
// tables, and the managers each class's slots must hold.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "resample/core/RowManagers.h"
#include "resample/weighted/WeightedRows.h"

namespace tomelet::test {

// True when this processor has the instruction set of the class.
bool ClassRunsHere(ProcessorClass cls);
const char* ClassName(ProcessorClass cls);
inline constexpr ProcessorClass kAllClasses[] = {ProcessorClass::Generic, ProcessorClass::Sse,
                                                 ProcessorClass::Sse2,    ProcessorClass::Sse3,
                                                 ProcessorClass::Ssse3,   ProcessorClass::Sse41};

// count elements of T. Either `offsetBytes` past a 32-byte boundary, or (guardEnd) so
// that the byte after the last element is the first of a page that cannot be touched.
template <typename T>
class Block {
 public:
  explicit Block(size_t count = 0, size_t offsetBytes = 0, bool guardEnd = false) : count_(count) {
    const size_t bytes = count * sizeof(T);
    if (guardEnd) {
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      mapped_ = (bytes + page - 1) / page * page + page;
      void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      map_ = static_cast<unsigned char*>(p);
      mprotect(map_ + mapped_ - page, page, PROT_NONE);
      data_ = reinterpret_cast<T*>(map_ + mapped_ - page - bytes);
    } else {
      heap_.reset(new unsigned char[bytes + 32 + offsetBytes]);
      const uintptr_t a = reinterpret_cast<uintptr_t>(heap_.get());
      data_ = reinterpret_cast<T*>(heap_.get() + ((32 - a % 32) % 32) + offsetBytes);
    }
  }
  ~Block() {
    if (map_ != nullptr) munmap(map_, mapped_);
  }
  Block(Block&& o) noexcept { *this = std::move(o); }
  Block& operator=(Block&& o) noexcept {
    if (this != &o) {
      if (map_ != nullptr) munmap(map_, mapped_);
      heap_ = std::move(o.heap_);
      map_ = o.map_;
      mapped_ = o.mapped_;
      data_ = o.data_;
      count_ = o.count_;
      o.map_ = nullptr;
      o.data_ = nullptr;
      o.count_ = 0;
    }
    return *this;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  void Fill(const std::vector<T>& values) {
    std::memcpy(data_, values.data(), values.size() * sizeof(T));
  }

 private:
  std::unique_ptr<unsigned char[]> heap_;
  unsigned char* map_ = nullptr;
  size_t mapped_ = 0;
  T* data_ = nullptr;
  size_t count_ = 0;
};

// An image of width x height pixels of `stride` samples (rows packed) with `before`
// pixels and rows added before it and `after` after it, copies of the edge pixels and
// rows, so that a window of taps x-before .. x+after fits around every pixel. Stored
// top-down, or bottom-up (the last padded row first, srcStep negative). With guardEnd
// the storage's last sample (the bottom-right padded pixel, or the top-right one when
// bottom-up) ends right at a guard page.
template <typename T>
class TapPaddedSource {
 public:
  TapPaddedSource(const std::vector<T>& image, int32_t width, int32_t height, int32_t stride,
                  int32_t before, int32_t after, bool bottomUp = false, bool guardEnd = false) {
    const int64_t rowSamples = int64_t{width + before + after} * stride;
    const int64_t rows = height + before + after;
    storage_ = Block<T>(static_cast<size_t>(rowSamples * rows), 0, guardEnd);
    auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    for (int64_t py = 0; py < rows; ++py) {
      const int64_t y = clamp(py - before, height - 1);
      const int64_t storedRow = bottomUp ? rows - 1 - py : py;
      T* out = storage_.data() + storedRow * rowSamples;
      for (int64_t px = 0; px < width + before + after; ++px) {
        const int64_t x = clamp(px - before, width - 1);
        std::memcpy(out + px * stride, image.data() + (y * width + x) * stride, stride * sizeof(T));
      }
    }
    step_ = static_cast<int32_t>(bottomUp ? -rowSamples : rowSamples);
    const int64_t originRow = bottomUp ? rows - 1 - before : before;
    origin_ = storage_.data() + originRow * rowSamples + int64_t{before} * stride;
  }
  const T* origin() const { return origin_; }  // sample 0 of image pixel (0, 0)
  int32_t step() const { return step_; }

 private:
  Block<T> storage_;
  const T* origin_ = nullptr;
  int32_t step_ = 0;
};

// Row and column offsets of a destination whose row i reads source row ys[i] and whose
// column j reads source pixel xs[j], and the weight records (4 or 6 floats each),
// copied to chosen offsets past a 32-byte boundary.
struct WeightedTables {
  std::vector<int32_t> rowOffsets, colOffsets;
  Block<float> rowWeights, colWeights;
};
WeightedTables MakeWeightedTables(const std::vector<int32_t>& ys, const std::vector<int32_t>& xs,
                                  int32_t srcStep, int32_t pixelStride,
                                  const std::vector<float>& rowWeights,
                                  const std::vector<float>& colWeights, size_t rowWeightOffset = 0,
                                  size_t colWeightOffset = 0);

// Six ring rows of `floats` floats each, on 32-byte boundaries.
struct Rings {
  explicit Rings(size_t floats);
  Block<float> rows[6];
  void Into(float* (&out)[6]) {
    for (int k = 0; k < 6; ++k) out[k] = rows[k].data();
  }
};

// A call on `src` (its origin and step) writing rows `dstStep` apart at dst, with the
// tables and rings given.
template <typename T>
WeightedRowsCall<T> CallOn(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t dstWidth,
                           int32_t dstHeight, WeightedTables& tables, Rings& rings,
                           int32_t channels = 4, int32_t layout = 4) {
  WeightedRowsCall<T> call;
  call.src = src;
  call.dst = dst;
  call.srcStep = srcStep;
  call.dstStep = dstStep;
  call.dstWidth = dstWidth;
  call.dstHeight = dstHeight;
  call.rowOffsets = tables.rowOffsets.data();
  call.colOffsets = tables.colOffsets.data();
  call.rowWeights = tables.rowWeights.data();
  call.colWeights = tables.colWeights.data();
  rings.Into(call.rings);
  call.channels = channels;
  call.layout = layout;
  return call;
}

// The managers each class's slots of the four weighted groups hold, by name; nullptr
// where a member is not built.
struct WeightedSlots {
  FourTapRowsFn fourTapCn[4], fourTapC1[4];
  SixTapRowsFn sixTapCn[4], sixTapC1[4];
};
const WeightedSlots& ExpectedWeightedSlots(ProcessorClass cls);

// Calls the named manager of (cls, group, sample type of T) on `call`, as a table slot
// would. False when that member is not built.
template <typename T>
bool CallManager(ProcessorClass cls, WeightedGroup group, const WeightedRowsCall<T>& call) {
  const WeightedSlots& s = ExpectedWeightedSlots(cls);
  const int t = static_cast<int>(kSampleTypeOf<T>);
  float* const* r = call.rings;
  if (WeightedTaps(group) == 4) {
    FourTapRowsFn fn = group == WeightedGroup::FourTapCn ? s.fourTapCn[t] : s.fourTapC1[t];
    if (fn == nullptr) return false;
    fn(call.src, call.dst, call.srcStep, call.dstStep, call.dstWidth, call.dstHeight,
       call.rowOffsets, call.colOffsets, call.rowWeights, call.colWeights, r[0], r[1], r[2], r[3],
       call.channels, call.layout);
  } else {
    SixTapRowsFn fn = group == WeightedGroup::SixTapCn ? s.sixTapCn[t] : s.sixTapC1[t];
    if (fn == nullptr) return false;
    fn(call.src, call.dst, call.srcStep, call.dstStep, call.dstWidth, call.dstHeight,
       call.rowOffsets, call.colOffsets, call.rowWeights, call.colWeights, r[0], r[1], r[2], r[3],
       r[4], r[5], call.channels, call.layout);
  }
  return true;
}

// A manager run on `image` (width x height pixels of `channels` samples, one for the
// C1 groups) padded for its taps: destination row i reads image row ys[i], column j
// pixel xs[j]; rowW and colW hold the weight records. Returns the destination rows,
// xs.size() x channels samples each, starting as `fill`; empty when the member is not
// built.
template <typename T>
std::vector<T> RunOnImage(ProcessorClass cls, WeightedGroup group, int32_t channels, int32_t layout,
                          const std::vector<T>& image, int32_t width, int32_t height,
                          const std::vector<int32_t>& ys, const std::vector<int32_t>& xs,
                          const std::vector<float>& rowW, const std::vector<float>& colW,
                          T fill = T(0)) {
  const int taps = WeightedTaps(group);
  const int32_t stride = IsOneChannel(group) ? 1 : channels;
  TapPaddedSource<T> src(image, width, height, stride, taps / 2 - 1, taps / 2);
  WeightedTables tables = MakeWeightedTables(ys, xs, src.step(), stride, rowW, colW);
  const int32_t dstWidth = static_cast<int32_t>(xs.size());
  Rings rings(size_t(dstWidth) * 4);
  std::vector<T> dst(size_t(dstWidth) * stride * ys.size(), fill);
  WeightedRowsCall<T> call =
      CallOn<T>(src.origin(), src.step(), dst.data(), dstWidth * stride, dstWidth,
                static_cast<int32_t>(ys.size()), tables, rings, channels, layout);
  if (!CallManager(cls, group, call)) return {};
  return dst;
}

}  // namespace tomelet::test
