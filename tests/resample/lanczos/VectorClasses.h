#pragma once
// The passes of the vector classes (SSE2, SSE3, SSSE3, SSE4.1) by type, for tests that
// run one body per class, and scalar models of their arithmetic written from what the
// passes must compute (not from their code).

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "resample/separable/SixTapPasses.h"

namespace tomelet::test {

template <typename T>
struct TypedPasses {
  void (*sixTapC4)(const T*, const int32_t*, const float*, float*, int32_t);
  void (*sixTapC3)(const T*, int32_t, const int32_t*, const float*, float*, int32_t);
  void (*sixTapC1)(const T*, const int32_t*, const float*, float*, int32_t);
  void (*lanczosC4)(const T*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
  void (*lanczosC3)(const T*, int32_t, const int32_t*, const float*, float*, int32_t, int32_t,
                    int32_t);
  void (*lanczosC1)(const T*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
  void (*columnFlat)(T*, int32_t, const float*, const float*, const float*, const float*,
                     const float*, const float*, const float*);
  void (*columnC3in4)(T*, int32_t, const float*, const float*, const float*, const float*,
                      const float*, const float*, const float*);
};

struct VectorClass {
  const char* name;
  int cls;
  TypedPasses<uint8_t> u8;
  TypedPasses<uint16_t> u16;
  TypedPasses<float> f32;

  template <typename T>
  const TypedPasses<T>& Of() const {
    if constexpr (sizeof(T) == 1) {
      return u8;
    } else if constexpr (sizeof(T) == 2) {
      return u16;
    } else {
      return f32;
    }
  }
};

inline void PrintTo(const VectorClass& c, std::ostream* os) { *os << c.name; }

#define TOMELET_TYPED_PASSES(t, sfx)                                                              \
  {                                                                                               \
    SixTapRowPass_##t##_C4##sfx, SixTapRowPass_##t##_C3##sfx, SixTapRowPass_##t##_C1##sfx,        \
        LanczosRowPass_##t##_C4##sfx, LanczosRowPass_##t##_C3##sfx, LanczosRowPass_##t##_C1##sfx, \
        SixTapColumnPass_##t##sfx, SixTapColumnPass_##t##_C3in4##sfx                              \
  }
#define TOMELET_VECTOR_CLASS(name, cls, sfx)                                  \
  VectorClass {                                                               \
    name, cls, TOMELET_TYPED_PASSES(8u, sfx), TOMELET_TYPED_PASSES(16u, sfx), \
        TOMELET_TYPED_PASSES(32f, sfx)                                        \
  }
inline const VectorClass kVectorClasses[] = {
    TOMELET_VECTOR_CLASS("Sse2", 2, _Sse2),
    TOMELET_VECTOR_CLASS("Sse3", 3, _Sse3),
    TOMELET_VECTOR_CLASS("Ssse3", 4, _Ssse3),
    TOMELET_VECTOR_CLASS("Sse41", 5, _Sse41),
};
#undef TOMELET_VECTOR_CLASS
#undef TOMELET_TYPED_PASSES

// Whether this processor runs the instructions of a class (0 to 5).
inline bool ProcessorRunsClass(int cls) {
  __builtin_cpu_init();
  switch (cls) {
    case 0:
    case 1:
      return true;
    case 2:
      return __builtin_cpu_supports("sse2");
    case 3:
      return __builtin_cpu_supports("sse3");
    case 4:
      return __builtin_cpu_supports("ssse3");
    default:
      return __builtin_cpu_supports("sse4.1");
  }
}

// A fixture parameterised by class; skips a class the processor cannot run.
class VectorClassTest : public ::testing::TestWithParam<VectorClass> {
 protected:
  void SetUp() override {
    if (!ProcessorRunsClass(GetParam().cls)) {
      GTEST_SKIP() << "this processor lacks the instructions of class " << GetParam().name;
    }
  }
};

#define TOMELET_INSTANTIATE_FOR_VECTOR_CLASSES(suite)                                            \
  INSTANTIATE_TEST_SUITE_P(Classes, suite, ::testing::ValuesIn(::tomelet::test::kVectorClasses), \
                           [](const auto& info) { return std::string(info.param.name); })

// ---- Memory ----------------------------------------------------------------------------

// Floats starting `offset` bytes past a 32-byte boundary.
class PlacedFloats {
 public:
  PlacedFloats(size_t count, size_t offset) : raw_(count + 16) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw_.data());
    const uintptr_t aligned = (base + 31) & ~uintptr_t{31};
    data_ = reinterpret_cast<float*>(aligned + offset);
  }
  float* data() { return data_; }
  float& operator[](size_t i) { return data_[i]; }

 private:
  std::vector<float> raw_;
  float* data_;
};

// Bytes whose end touches a page that may not be read or written, so a pass that
// reads one element too far faults.
class GuardedBlock {
 public:
  explicit GuardedBlock(size_t bytes) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    usable_ = (bytes + page_ - 1) / page_ * page_;
    base_ =
        mmap(nullptr, usable_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) std::abort();
    if (mprotect(static_cast<char*>(base_) + usable_, page_, PROT_NONE) != 0) std::abort();
    end_ = static_cast<char*>(base_) + usable_;
  }
  ~GuardedBlock() { munmap(base_, usable_ + page_); }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  // `count` elements that end exactly at the guard page.
  template <typename T>
  T* Tail(size_t count) {
    return reinterpret_cast<T*>(end_) - count;
  }

 private:
  void* base_;
  size_t page_, usable_;
  char* end_;
};

// ---- Layouts and random data ------------------------------------------------------------

inline uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline bool SameBits(float a, float b) { return BitsOf(a) == BitsOf(b); }

template <typename T>
T RandomSample(std::mt19937& rng) {
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(rng() & 0xFF);
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(rng() & 0xFFFF);
  } else {
    // Mixed magnitudes, so sums lose low bits and the grouping shows.
    const float mantissa = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    return std::ldexp(mantissa, static_cast<int>(rng() % 24) - 4);
  }
}

// Layouts of the six-tap row pass as the tests name them.
enum class Layout { C4, C3Packed, C3InFour, C1 };
inline const Layout kLayouts[] = {Layout::C4, Layout::C3Packed, Layout::C3InFour, Layout::C1};
inline int Stride(Layout l) { return l == Layout::C1 ? 1 : (l == Layout::C3Packed ? 3 : 4); }
inline int Floats(Layout l) { return l == Layout::C4 ? 4 : (l == Layout::C1 ? 1 : 3); }
inline const char* Name(Layout l) {
  switch (l) {
    case Layout::C4:
      return "C4";
    case Layout::C3Packed:
      return "C3 of 3";
    case Layout::C3InFour:
      return "C3 of 4";
    default:
      return "C1";
  }
}

template <typename T>
void RunSixTap(const TypedPasses<T>& p, Layout l, const T* row, const int32_t* offsets,
               const float* weights, float* ring, int32_t count) {
  switch (l) {
    case Layout::C4:
      p.sixTapC4(row, offsets, weights, ring, count);
      break;
    case Layout::C3Packed:
      p.sixTapC3(row, 3, offsets, weights, ring, count);
      break;
    case Layout::C3InFour:
      p.sixTapC3(row, 4, offsets, weights, ring, count);
      break;
    case Layout::C1:
      p.sixTapC1(row, offsets, weights, ring, count);
      break;
  }
}

template <typename T>
void RunLanczos(const TypedPasses<T>& p, Layout l, const T* row, const int32_t* offsets,
                const float* weights, float* ring, int32_t width, int32_t left, int32_t b) {
  switch (l) {
    case Layout::C4:
      p.lanczosC4(row, offsets, weights, ring, width, left, b);
      break;
    case Layout::C3Packed:
      p.lanczosC3(row, 3, offsets, weights, ring, width, left, b);
      break;
    case Layout::C3InFour:
      p.lanczosC3(row, 4, offsets, weights, ring, width, left, b);
      break;
    case Layout::C1:
      p.lanczosC1(row, offsets, weights, ring, width, left, b);
      break;
  }
}

// A row with random samples, two pixels left of the region's first column and b = 20
// from it, with centre pixels 0, 1, 2, 5, 17, 18 and 19 (two of every edge run and one
// interior column) and random weights: the walk for a left count that is neither 0
// nor 1, in one layout.
template <typename T>
struct WalkFromTheLeft {
  static constexpr int32_t kB = 20;
  int s, g;
  std::vector<T> samples;
  std::vector<int32_t> centres{0, 1, 2, 5, 17, 18, 19};
  std::vector<int32_t> offsets;
  PlacedFloats weights;
  WalkFromTheLeft(Layout l, std::mt19937& rng)
      : s(Stride(l)), g(Floats(l)), samples(static_cast<size_t>(kB + 2) * s), weights(6 * 7, 0) {
    for (T& x : samples) x = RandomSample<T>(rng);
    for (int32_t p : centres) offsets.push_back(p * s);
    for (int i = 0; i < 6 * width(); ++i) weights[i] = std::uniform_real_distribution<float>(-0.3f, 1.1f)(rng);
  }
  const T* Region() const { return samples.data() + 2 * s; }
  int32_t width() const { return static_cast<int32_t>(centres.size()); }
};

// ---- Scalar models -----------------------------------------------------------------------

// The value of sample c of pixel n (stride in samples) as the passes read it.
template <typename T>
float Sample(const T* row, int64_t offset) {
  return static_cast<float>(row[offset]);
}

// Six-tap row pass, four or three lanes: ((P0 + P1) + (P2 + P3)) + (P4 + P5).
template <typename T>
float ModelPixelTaps(const T* row, int64_t o, int64_t s, int c, const float* w) {
  float p[6];
  for (int t = 0; t < 6; ++t) p[t] = Sample(row, o + (t - 2) * s + c) * w[t];
  return ((p[0] + p[1]) + (p[2] + p[3])) + (p[4] + p[5]);
}

// Six-tap row pass, one sample: grouping A adds (P0 + P4) + P2 and (P1 + P5) + P3,
// grouping B (P0 + P2) + P4 and (P1 + P3) + P5; the column's value is the first sum
// plus the second.
template <typename T>
float ModelSingleTaps(const T* row, int64_t o, const float* w, bool groupingA) {
  float p[6];
  for (int t = 0; t < 6; ++t) p[t] = Sample(row, o - 2 + t) * w[t];
  const float even = groupingA ? (p[0] + p[4]) + p[2] : (p[0] + p[2]) + p[4];
  const float odd = groupingA ? (p[1] + p[5]) + p[3] : (p[1] + p[3]) + p[5];
  return even + odd;
}

// Which grouping column k of a one-sample call takes: pairs from the call's first
// column; in a pair, weights on a 16-byte boundary take A, 8 bytes past one B; a lone
// last column takes A.
inline bool ModelGroupingA(const float* callWeights, int32_t count, int32_t k) {
  if (count % 2 == 1 && k == count - 1) return true;
  return reinterpret_cast<uintptr_t>(callWeights + 6 * k) % 16 == 0;
}

// Six-tap row pass over `count` columns; floatsPerColumn 4, 3 or 1; stride in samples.
template <typename T>
void ModelSixTapRow(const T* row, int64_t stride, int floatsPerColumn, const int32_t* offsets,
                    const float* weights, float* ring, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const float* w = weights + 6 * k;
    if (floatsPerColumn == 1) {
      ring[k] = ModelSingleTaps(row, offsets[k], w, ModelGroupingA(weights, count, k));
    } else {
      for (int c = 0; c < floatsPerColumn; ++c) {
        ring[k * floatsPerColumn + c] = ModelPixelTaps(row, offsets[k], stride, c, w);
      }
    }
  }
}

// Vector-class Lanczos row pass, within the callers' guarantees: the run of each column
// follows from its centre pixel p; the interior run is one six-tap call.
template <typename T>
void ModelLanczosRowSingle(const T* row, int64_t s, int g, const int32_t* offsets,
                           const float* weights, float* ring, int32_t width, int32_t left,
                           int32_t b) {
  const bool one = g == 1;
  int32_t interiorBegin = -1, interiorEnd = -1;
  for (int32_t j = 0; j < width; ++j) {
    const int64_t p = offsets[j] / s;
    const float* w = weights + 6 * j;
    auto P = [&](int64_t n, int c) { return Sample(row, n * s + c); };
    // Only a left count of 0 or 1 changes the walk; any other, negative ones too, means
    // pixels -2 and -1 exist.
    const bool interior =
        p <= b - 4 && ((left == 0 && p >= 2) || (left == 1 && p >= 1) || (left != 0 && left != 1));
    if (interior) {
      if (interiorBegin < 0) interiorBegin = j;
      interiorEnd = j + 1;
      continue;
    }
    for (int c = 0; c < g; ++c) {
      float v;
      if (left == 0 && p == 0) {
        v = P(0, c) * ((w[0] + w[1]) + w[2]) + ((P(1, c) * w[3] + P(3, c) * w[5]) + P(2, c) * w[4]);
      } else if (left == 0 && p == 1) {
        const float head = P(1, c) * w[2] + P(2, c) * w[3];
        v = P(0, c) * (w[0] + w[1]) + (one ? (head + P(3, c) * w[4]) + P(4, c) * w[5]
                                           : (head + P(4, c) * w[5]) + P(3, c) * w[4]);
      } else if (left == 1 && p == 0) {
        v = P(-1, c) * (w[0] + w[1]) +
            (((P(0, c) * w[2] + P(1, c) * w[3]) + P(3, c) * w[5]) + P(2, c) * w[4]);
      } else if (p == b - 3) {
        v = (((P(p - 2, c) * w[0] + P(p - 1, c) * w[1]) + P(p, c) * w[2]) + P(p + 1, c) * w[3]) +
            P(b - 1, c) * (w[4] + w[5]);
      } else if (p == b - 2) {
        v = ((P(p - 2, c) * w[0] + P(p - 1, c) * w[1]) + P(p, c) * w[2]) +
            P(b - 1, c) * (one ? (w[3] + w[4]) + w[5] : (w[3] + w[5]) + w[4]);
      } else {  // p == b - 1
        v = (P(p - 2, c) * w[0] + P(p - 1, c) * w[1]) +
            P(b - 1, c) * (((w[2] + w[3]) + w[5]) + w[4]);
      }
      ring[j * g + c] = v;
    }
  }
  if (interiorBegin >= 0) {
    ModelSixTapRow(row, g == 3 && s != 3 ? 4 : s, g, offsets + interiorBegin,
                   weights + 6 * interiorBegin, ring + g * interiorBegin,
                   interiorEnd - interiorBegin);
  }
}

// Vector-class column pass, one sample: the six products added to +0 in ring order.
inline float ModelColumnSum(const float* const* rings, const float* w, int64_t i) {
  float acc = 0.0f;
  for (int k = 0; k < 6; ++k) acc = acc + rings[k][i] * w[k];
  return acc;
}

// The integer sample of a sum: plus the single-precision bias, truncated toward zero
// (NaN and out-of-range give -2^31), saturated to 0 ... max.
inline int64_t ModelStoreInteger(float sum, int64_t max) {
  const float biased = sum + 0.50000011920928955f;
  int64_t v = INT32_MIN;
  if (biased >= -2147483648.0f && biased < 2147483648.0f)
    v = static_cast<int64_t>(std::trunc(biased));
  return v < 0 ? 0 : (v > max ? max : v);
}

template <typename T>
T ModelStore(float sum) {
  if constexpr (sizeof(T) == 4) {
    return sum;
  } else {
    return static_cast<T>(ModelStoreInteger(sum, sizeof(T) == 1 ? 255 : 65535));
  }
}

}  // namespace tomelet::test
