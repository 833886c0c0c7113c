// The super-sampling kernels of processor classes 1 to 5 against a scalar model of each
// class's arithmetic, written here from the class descriptions:
//  - classes 0 and 1: weights, products and horizontal sums in double, rounded to float
//    only where stored;
//  - classes 2 to 5: a weighted row adds float(sample x w) to its entry in float, weighted
//    entries enter a horizontal sum as float(entry x w), horizontal sums are float sums;
//  - class 2: one-channel runs of whole entries (ratio modes 2 and 3, and the float groups of
//    mode 0) over four lanes from the run's first 16-byte boundary, fold (l0 + l2) + (l1 + l3);
//  - classes 3 to 5: the same runs over two four-lane vectors V and W, fold
//    (U0 + U1) + (U2 + U3) with U = V + W; multi-channel runs in two partial sums, even
//    slots to A (from the start value) and odd slots to B, A + B after the last pair;
//  - classes 2 to 5: float column sums of one-channel whole rows take the last
//    srcColumns mod 16 columns in double, rounded once.
// Integer outputs round half up and saturate; ratio mode 0 of integer samples sums exactly.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "resample/core/RowManagers.h"
#include "resample/supersample/SuperSampleAddRows.h"
#include "resample/supersample/SuperSampleArith.h"
#include "tests/resample/core/CountingHooks.h"
#include "tests/resample/supersample/ProcessorClasses.h"

namespace tomelet {
namespace {

// ---- The classes' kernels --------------------------------------------------------------

#define TOMELET_CLASS_TABLE(sfx)                                                          \
  SuperSampleKernelTable {                                                               \
    {Slot<&SuperSampleRows_8u_C1##sfx>, Slot<&SuperSampleRows_16u_C1##sfx>,              \
     Slot<&SuperSampleRows_32f_C1##sfx>},                                                 \
        {Slot<&SuperSampleRows_8u_C4##sfx>, Slot<&SuperSampleRows_16u_C4##sfx>,          \
         Slot<&SuperSampleRows_32f_C4##sfx>},                                             \
        {Slot<&SuperSampleRows_8u_C3##sfx>, Slot<&SuperSampleRows_16u_C3##sfx>,          \
         Slot<&SuperSampleRows_32f_C3##sfx>},                                             \
  }
const SuperSampleKernelTable kKernels[kProcessorClassCount] = {
    TOMELET_CLASS_TABLE(),      TOMELET_CLASS_TABLE(_Sse),   TOMELET_CLASS_TABLE(_Sse2),
    TOMELET_CLASS_TABLE(_Sse3), TOMELET_CLASS_TABLE(_Ssse3), TOMELET_CLASS_TABLE(_Sse41)};
#undef TOMELET_CLASS_TABLE

bool Runs(int cls) { return test::ProcessorRunsClass(cls); }

enum class Shape { C1, C4, C3, C3in4 };
const Shape kShapes[] = {Shape::C1, Shape::C4, Shape::C3, Shape::C3in4};
const char* Name(Shape s) {
  return s == Shape::C1 ? "C1" : s == Shape::C4 ? "C4" : s == Shape::C3 ? "C3" : "C3in4";
}
int Stride(Shape s) { return s == Shape::C1 ? 1 : s == Shape::C3 ? 3 : 4; }
int Summed(Shape s) { return s == Shape::C1 ? 1 : s == Shape::C4 ? 4 : 3; }

template <typename T>
constexpr int kType = std::is_same_v<T, uint8_t> ? 0 : std::is_same_v<T, uint16_t> ? 1 : 2;

// The kernel arguments, as the driver forms them from a region and two scales.
struct Call {
  int32_t srcColumns, dstWidth, dstHeight, ratioMode, srcRows;
  double xScale, yScale, area;
};

int32_t Extent(int32_t size, double scale) {
  const double s = size * (1.0 / scale) + 1e-7;
  const int32_t n = static_cast<int32_t>(s);
  return n >= 1 ? n : (s >= 0.5 ? 1 : 0);
}

Call Derive(int32_t width, int32_t height, double xScale, double yScale) {
  Call c{};
  c.dstWidth = Extent(width, xScale);
  c.dstHeight = Extent(height, yScale);
  c.xScale = xScale;
  c.yScale = yScale;
  c.area = (1.0 / xScale) * (1.0 / yScale);
  c.srcColumns = std::min<int32_t>(static_cast<int32_t>(xScale * (c.dstWidth + 1)) + 1, width);
  c.ratioMode = (xScale != std::trunc(xScale) ? 2 : 0) + (yScale != std::trunc(yScale) ? 1 : 0);
  c.srcRows = height;
  return c;
}

// One kernel call through the class's table; steps in bytes.
template <typename T>
ResampleStatus RunKernel(int cls, Shape shape, const T* src, int32_t srcStep, T* dst,
                         int32_t dstStep, const Call& c, int32_t ratioMode) {
  const SuperSampleKernelTable& k = kKernels[cls];
  const int t = kType<T>;
  if (shape == Shape::C1 || shape == Shape::C4) {
    return (shape == Shape::C1 ? k.c1[t] : k.c4[t])(src, dst, srcStep, dstStep, c.srcColumns,
                                                    c.dstWidth, c.dstHeight, c.xScale,
                                                    c.yScale, c.area, ratioMode, c.srcRows);
  }
  return k.c3[t](src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale,
                 c.yScale, c.area, Stride(shape), ratioMode, c.srcRows);
}

// ---- The model ---------------------------------------------------------------------------

// How a class adds the run of whole entries of a horizontal sum.
float InOrder(float s, const std::vector<float>& e) {
  for (float x : e) s = s + x;
  return s;
}

// Head: entries before the next 16-byte boundary, for a run starting at accumulator index j
// of a 32-byte-aligned row.
int64_t Head(int64_t j) { return (4 - j % 4) % 4; }

float FourLaneModel(float s, const std::vector<float>& e, int64_t j) {
  const int64_t n = static_cast<int64_t>(e.size()), p = Head(j);
  if (n < p + 4) return InOrder(s, e);
  for (int64_t q = 0; q < p; ++q) s = s + e[q];
  float lane[4] = {s, 0, 0, 0};
  const int64_t m = n - (n - p) % 4;
  for (int64_t q = p; q < m; ++q) lane[(q - p) % 4] = lane[(q - p) % 4] + e[q];
  s = (lane[0] + lane[2]) + (lane[1] + lane[3]);
  for (int64_t q = m; q < n; ++q) s = s + e[q];
  return s;
}

float BlockedModel(float s, const std::vector<float>& e, int64_t j) {
  const int64_t n = static_cast<int64_t>(e.size()), h = Head(j);
  if (n < h + 8) return InOrder(s, e);
  for (int64_t q = 0; q < h; ++q) s = s + e[q];
  float v[4] = {s, 0, 0, 0}, w[4] = {0, 0, 0, 0};
  const int64_t end = n - (n - h) % 8;
  for (int64_t q = h; q < end; ++q) {
    const int64_t r = (q - h) % 8;
    if (r < 4) {
      v[r] = v[r] + e[q];
    } else {
      w[r - 4] = w[r - 4] + e[q];
    }
  }
  float u[4];
  for (int i = 0; i < 4; ++i) u[i] = v[i] + w[i];
  s = (u[0] + u[1]) + (u[2] + u[3]);
  for (int64_t q = end; q < n; ++q) s = s + e[q];
  return s;
}

float PairedModel(float start, const std::vector<float>& e) {
  const size_t pairs = e.size() / 2;
  float a = start, b = 0;
  for (size_t m = 0; m < pairs; ++m) {
    a = a + e[2 * m];
    b = b + e[2 * m + 1];
  }
  if (pairs > 0) a = a + b;
  if (e.size() % 2 == 1) a = a + e.back();
  return a;
}

// The terms of one output: an optional lead slot, a run of whole slots, an optional
// trailing slot, each already cut to the slots read.
struct Terms {
  bool lead = false;
  int64_t leadSlot = 0;
  double leadWeight = 0;
  int64_t first = 0, count = 0;
  bool trail = false;
  int64_t trailSlot = 0;
  double trailWeight = 0;
};

std::vector<Terms> OutputTerms(const Call& c, int32_t mode) {
  const int64_t colsPer = static_cast<int64_t>(std::floor(c.xScale));
  std::vector<Terms> out;
  if (mode == 0 || mode == 1) {
    for (int64_t k = 0; k < c.dstWidth; ++k) {
      Terms t;
      t.first = k * colsPer;
      t.count = colsPer;
      out.push_back(t);
    }
  } else {
    const double remainder = c.xScale - static_cast<double>(colsPer);
    int64_t i = colsPer;
    double f = remainder;
    Terms t0;
    t0.count = colsPer;
    t0.trail = true;
    t0.trailSlot = colsPer;
    t0.trailWeight = remainder;
    out.push_back(t0);
    for (int64_t k = 1; k < c.dstWidth; ++k) {
      Terms t;
      const double lead = 1.0 - f;
      const double tt = c.xScale - lead;
      const int64_t n = static_cast<int64_t>(std::floor(tt + 1e-7));
      f = tt - static_cast<double>(n);
      t.lead = lead > 1e-7;
      t.leadSlot = i;
      t.leadWeight = lead;
      t.first = i + 1;
      t.count = n;
      t.trail = f > 1e-7;
      t.trailSlot = i + n + 1;
      t.trailWeight = f;
      out.push_back(t);
      i = i + n + 1;
    }
  }
  for (Terms& t : out) {
    const int64_t end = std::min<int64_t>(t.first + t.count, c.srcColumns);
    t.count = std::max<int64_t>(0, end - t.first);
    t.lead = t.lead && t.leadSlot < c.srcColumns;
    t.trail = t.trail && t.trailSlot < c.srcColumns;
  }
  return out;
}

template <typename T>
T Output(double sum, double area) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(sum * area);
  } else {
    const double v = sum * area + 0.5;
    const double top = std::is_same_v<T, uint8_t> ? 255.0 : 65535.0;
    if (!(v >= 0.0)) return 0;
    if (v >= top + 1.0) return static_cast<T>(top);
    return static_cast<T>(std::trunc(v));
  }
}

// The class's reduction of a source region (stepSamples apart) into dst, as written above.
template <typename T>
void Model(int cls, Shape shape, const T* src, int64_t stepSamples, const Call& c, int32_t mode,
           T* dst, int64_t dstStepSamples) {
  const int S = Stride(shape), K = Summed(shape);
  const bool simd = cls >= 2;
  const int64_t rowsPer = static_cast<int64_t>(std::floor(c.yScale));
  const int64_t colsPer = static_cast<int64_t>(std::floor(c.xScale));
  const int64_t entries = int64_t{c.srcColumns} * S;
  auto sample = [&](int64_t row, int64_t i) { return src[row * stepSamples + i]; };
  auto summed = [&](int64_t i) { return i % S < K; };

  if (!std::is_same_v<T, float> && mode == 0) {
    // Exact sums of whole blocks.
    int64_t band = 0;
    for (int32_t y = 0; y < c.dstHeight; ++y, band += rowsPer) {
      for (int64_t k = 0; k < c.dstWidth; ++k) {
        for (int ch = 0; ch < K; ++ch) {
          uint64_t sum = 0;
          for (int64_t r = band; r < std::min<int64_t>(band + rowsPer, c.srcRows); ++r) {
            for (int64_t p = k * colsPer; p < std::min<int64_t>((k + 1) * colsPer, c.srcColumns); ++p) {
              sum += sample(r, p * S + ch);
            }
          }
          dst[y * dstStepSamples + k * S + ch] = Output<T>(static_cast<double>(sum), c.area);
        }
      }
    }
    return;
  }

  std::vector<float> acc(entries);
  auto whole = [&](int64_t r) {
    if (r >= c.srcRows) return;
    for (int64_t i = 0; i < entries; ++i) {
      if (!summed(i)) continue;
      const T s = sample(r, i);
      acc[i] = simd ? acc[i] + static_cast<float>(s)
                    : static_cast<float>(double(acc[i]) + double(s));
    }
  };
  auto weighted = [&](int64_t r, double w) {
    if (r >= c.srcRows) return;
    for (int64_t i = 0; i < entries; ++i) {
      if (!summed(i)) continue;
      const T s = sample(r, i);
      acc[i] = simd ? acc[i] + static_cast<float>(double(s) * w)
                    : static_cast<float>(double(acc[i]) + w * double(s));
    }
  };
  const std::vector<Terms> terms = OutputTerms(c, mode);
  int64_t cursor = 0;
  double o = 0;
  for (int32_t y = 0; y < c.dstHeight; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    if (mode == 0) {
      // Float column sums of whole rows, row after row from +0.
      for (int64_t i = 0; i < entries; ++i) {
        if (!summed(i)) continue;
        const bool doubleTail = simd && shape == Shape::C1 && i >= c.srcColumns - c.srcColumns % 16;
        double d = 0;
        for (int64_t r = cursor; r < std::min<int64_t>(cursor + rowsPer, c.srcRows); ++r) {
          if (doubleTail) {
            d = d + double(sample(r, i));
          } else {
            acc[i] = acc[i] + float(sample(r, i));
          }
        }
        if (doubleTail) acc[i] = static_cast<float>(d);
      }
      cursor += rowsPer;
    } else if (mode == 2) {
      for (int64_t n = 0; n < rowsPer; ++n) whole(cursor++);
    } else if (y == 0) {
      o = c.yScale - static_cast<double>(rowsPer);
      for (int64_t n = 0; n < rowsPer; ++n) whole(cursor++);
      if (o != 0) weighted(cursor, o);
    } else {
      const double lead = 1.0 - o;
      const double t = c.yScale - lead;
      const int64_t n = static_cast<int64_t>(std::floor(t + 1e-7));
      o = t - static_cast<double>(n);
      if (lead > 1e-7) weighted(cursor, lead);
      ++cursor;
      for (int64_t m = 0; m < n; ++m) whole(cursor++);
      if (o > 1e-7) weighted(cursor, o);
    }

    for (size_t k = 0; k < terms.size(); ++k) {
      const Terms& t = terms[k];
      for (int ch = 0; ch < K; ++ch) {
        auto entry = [&](int64_t slot) { return acc[slot * S + ch]; };
        float v;
        if (!simd) {
          double s = t.lead ? t.leadWeight * double(entry(t.leadSlot)) : 0.0;
          for (int64_t p = t.first; p < t.first + t.count; ++p) s = s + double(entry(p));
          if (t.trail) s = s + t.trailWeight * double(entry(t.trailSlot));
          v = static_cast<float>(s);
        } else {
          float s = t.lead ? static_cast<float>(double(entry(t.leadSlot)) * t.leadWeight) : 0.0f;
          std::vector<float> run;
          for (int64_t p = t.first; p < t.first + t.count; ++p) run.push_back(entry(p));
          const int64_t j = t.first * S + ch;
          if (shape != Shape::C1) {
            s = cls == 2 ? InOrder(s, run) : PairedModel(s, run);
          } else if (mode == 1) {
            s = InOrder(s, run);
          } else {
            s = cls == 2 ? FourLaneModel(s, run, j) : BlockedModel(s, run, j);
          }
          if (t.trail) s = s + static_cast<float>(double(entry(t.trailSlot)) * t.trailWeight);
          v = s;
        }
        dst[y * dstStepSamples + static_cast<int64_t>(k) * S + ch] = Output<T>(v, c.area);
      }
    }
  }
}

// ---- Random data ---------------------------------------------------------------------------

template <typename T>
T RandomSample(std::mt19937& rng) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(std::uniform_int_distribution<int>(-100000, 300000)(rng)) / 1024.0f;
  } else {
    return static_cast<T>(rng() >> (sizeof(T) == 1 ? 24 : 16));
  }
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// A source image of random samples starting `offset` samples into its buffer, and the two
// destinations (kernel, model) prefilled alike.
template <typename T>
struct Fixture {
  int32_t width, height, stride, offset;
  std::vector<T> buffer;
  Fixture(int32_t w, int32_t h, int32_t s, int32_t off, std::mt19937& rng)
      : width(w), height(h), stride(s), offset(off), buffer(size_t(off) + size_t(w) * h * s) {
    for (T& v : buffer) v = RandomSample<T>(rng);
  }
  const T* Data() const { return buffer.data() + offset; }
  int32_t Step() const { return width * stride * static_cast<int32_t>(sizeof(T)); }
};

const double kXScales[] = {1, 2, 3, 8, 9, 2.5, 4.75, 9.5, 12.25, 11.3};
const double kYScales[] = {1, 2, 2.5, 3.7};

template <typename T>
void ExpectClassMatchesModel(int cls) {
  std::mt19937 rng(1300u + cls * 7u + kType<T>);
  int compared = 0;
  for (Shape shape : kShapes) {
    const int S = Stride(shape);
    for (double ys : kYScales) {
      for (double xs : kXScales) {
        for (int32_t width = 1; width <= 40; ++width) {
          const int32_t height = 13;
          const Call c = Derive(width, height, xs, ys);
          if (c.dstWidth == 0 || c.dstHeight == 0) continue;
          Fixture<T> src(width, height, S, width % 4, rng);
          std::vector<T> got(size_t(c.dstWidth) * c.dstHeight * S, T(7));
          std::vector<T> want = got;
          const int32_t dstStep = c.dstWidth * S * static_cast<int32_t>(sizeof(T));
          ASSERT_EQ(RunKernel<T>(cls, shape, src.Data(), src.Step(), got.data(), dstStep, c,
                                 c.ratioMode),
                    ResampleStatus::Ok);
          Model<T>(cls, shape, src.Data(), int64_t{width} * S, c, c.ratioMode, want.data(),
                   int64_t{c.dstWidth} * S);
          ASSERT_TRUE(SameBits(got, want))
              << "class " << cls << " " << Name(shape) << " type " << kType<T> << " width "
              << width << " scales " << xs << " x " << ys << " mode " << c.ratioMode;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 5000);
}

class EveryClass : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!Runs(GetParam())) GTEST_SKIP() << "the processor lacks class " << GetParam();
  }
};

TEST_P(EveryClass, MatchesItsScalarModelBitForBit) {
  // Widths 1 to 40 put runs at every start within 16 bytes and make every head and tail;
  // the source starts at every offset within 4 samples.
  ExpectClassMatchesModel<uint8_t>(GetParam());
  ExpectClassMatchesModel<uint16_t>(GetParam());
  ExpectClassMatchesModel<float>(GetParam());
}

TEST_P(EveryClass, ContractEdges) {
  const int cls = GetParam();
  std::vector<uint8_t> src(64, 9);
  const Call c = Derive(4, 4, 2.0, 2.0);
  for (Shape shape : kShapes) {
    std::vector<uint8_t> dst(16, 7);
    {
      CountingHooks hooks;
      // A mode outside 0 to 3: nothing allocated, nothing written.
      for (int32_t mode : {4, -1}) {
        EXPECT_EQ(RunKernel<uint8_t>(cls, shape, src.data(), 16, dst.data(), 8, c, mode), ResampleStatus::Ok);
      }
      EXPECT_EQ(hooks.allocations(), 0);
    }
    for (int32_t mode = 0; mode < 4; ++mode) {
      // No accumulator: NoMemory before anything is written.
      CountingHooks failing(0);
      EXPECT_EQ(RunKernel<uint8_t>(cls, shape, src.data(), 16, dst.data(), 8, c, mode), ResampleStatus::NoMemory);
    }
    Call none = c;
    none.srcColumns = 0;
    Call flat = c;
    flat.dstHeight = 0;
    for (int32_t mode = 0; mode < 4; ++mode) {
      EXPECT_EQ(RunKernel<uint8_t>(cls, shape, src.data(), 16, dst.data(), 8, none, mode), ResampleStatus::NoMemory);
      CountingHooks hooks;
      EXPECT_EQ(RunKernel<uint8_t>(cls, shape, src.data(), 16, dst.data(), 8, flat, mode), ResampleStatus::Ok);
      EXPECT_EQ(hooks.live(), 0);
    }
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 7)) << Name(shape);
  }
}

TEST_P(EveryClass, KeepsTheGenericFixes) {
  const int cls = GetParam();
  // Integer outputs saturate: float roundings lift this full-scale 16-bit block to 65536.
  std::vector<uint16_t> tall(size_t(3) * 512, 65535);
  const Call fullScale{3, 2, 1, 2, 512, 1.5, 512.0, 1.0 / 768};
  std::vector<uint16_t> out(2, 7);
  ASSERT_EQ(RunKernel<uint16_t>(cls, Shape::C1, tall.data(), 6, out.data(), 4, fullScale, 2), ResampleStatus::Ok);
  EXPECT_EQ(out, (std::vector<uint16_t>{65535, 65535}));
  // Whole-block sums do not wrap: 32769 x 2 samples of 65535 pass 2^32.
  std::vector<uint16_t> wide(size_t(32769) * 2, 65535);
  const Call big{32769, 1, 1, 0, 2, 32769.0, 2.0, 1.0 / 65538};
  ASSERT_EQ(RunKernel<uint16_t>(cls, Shape::C1, wide.data(), 65538, out.data(), 2, big, 0), ResampleStatus::Ok);
  EXPECT_EQ(out[0], 65535);
  // Nor do the column sums of a band taller than 65537 rows (one memory row, step 0).
  std::vector<uint16_t> row(4, 65535);
  const Call deep{2, 1, 1, 0, 65538, 2.0, 65538.0, 0.5 / 65538};
  ASSERT_EQ(RunKernel<uint16_t>(cls, Shape::C1, row.data(), 0, out.data(), 2, deep, 0), ResampleStatus::Ok);
  EXPECT_EQ(out[0], 65535);
}

// ---- The tables the drivers consult ------------------------------------------------------

TEST(SuperSampleClasses, EveryClassTableHoldsItsOwnNineKernels) {
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    const SuperSampleKernelTable& table = *ClassMembers[cls]->superSampleKernels;
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(table.c1[t], kKernels[cls].c1[t]) << "class " << cls << " C1 type " << t;
      EXPECT_EQ(table.c4[t], kKernels[cls].c4[t]) << "class " << cls << " C4 type " << t;
      EXPECT_EQ(table.c3[t], kKernels[cls].c3[t]) << "class " << cls << " C3 type " << t;
      // No class shares a kernel with another.
      for (int other = 0; other < cls; ++other) {
        EXPECT_NE(table.c1[t], kKernels[other].c1[t]) << cls << " ~ " << other;
        EXPECT_NE(table.c4[t], kKernels[other].c4[t]) << cls << " ~ " << other;
        EXPECT_NE(table.c3[t], kKernels[other].c3[t]) << cls << " ~ " << other;
      }
    }
  }
}

// ---- What the classes share ------------------------------------------------------------------

// Every class's output for one request on one source, prefilled destinations alike.
template <typename T>
std::vector<std::vector<T>> EveryClassOutput(Shape shape, const Fixture<T>& src, const Call& c) {
  const int S = Stride(shape);
  std::vector<std::vector<T>> out;
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    std::vector<T> dst(size_t(c.dstWidth) * c.dstHeight * S, T(5));
    if (Runs(cls)) {
      EXPECT_EQ(RunKernel<T>(cls, shape, src.Data(), src.Step(), dst.data(),
                             c.dstWidth * S * static_cast<int32_t>(sizeof(T)), c, c.ratioMode),
                ResampleStatus::Ok);
    }
    out.push_back(std::move(dst));
  }
  return out;
}

template <typename T>
void ExpectSharedResults(std::mt19937& rng, bool exact) {
  const double xScales[] = {2, 3, 2.5, 4.75, 9.5, 12.25, 17.5};
  const double yScales[] = {1, 2, 2.5, 1.25};
  for (Shape shape : kShapes) {
    for (double xs : xScales) {
      for (double ys : yScales) {
        const int32_t w = 151, h = 37;
        Fixture<T> src(w, h, Stride(shape), 1, rng);
        // Small whole samples and dyadic weights keep every sum exact in float.
        if (exact) {
          for (T& v : src.buffer) v = static_cast<T>(rng() % 16);
        }
        const Call c = Derive(w, h, xs, ys);
        const auto out = EveryClassOutput<T>(shape, src, c);
        const std::string what = std::string(Name(shape)) + " type " + std::to_string(kType<T>) +
                                 " scales " + std::to_string(xs) + " x " + std::to_string(ys);
        EXPECT_TRUE(SameBits(out[1], out[0])) << "class 1, " << what;
        for (int cls : {4, 5}) {
          if (!Runs(cls)) continue;
          EXPECT_TRUE(SameBits(out[cls], out[3])) << "class " << cls << ", " << what;
        }
        // Exact inputs, and whole blocks of integer samples, agree in every class.
        if (exact || (c.ratioMode == 0 && !std::is_same_v<T, float>)) {
          for (int cls = 2; cls < kProcessorClassCount; ++cls) {
            if (!Runs(cls)) continue;
            EXPECT_TRUE(SameBits(out[cls], out[0])) << "class " << cls << ", " << what;
          }
        }
      }
    }
  }
}

TEST(SuperSampleClasses, ClassesThatShareArithmeticAgree) {
  std::mt19937 rng(1303u);
  for (bool exact : {false, true}) {
    ExpectSharedResults<uint8_t>(rng, exact);
    ExpectSharedResults<uint16_t>(rng, exact);
    ExpectSharedResults<float>(rng, exact);
  }
}

// A block of pages whose last byte is followed by an inaccessible page: a read or write
// one byte past `bytes` faults.
class GuardedBlock {
 public:
  explicit GuardedBlock(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (bytes + page - 1) / page * page + page;
    base_ = static_cast<char*>(mmap(nullptr, span_, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) {
      base_ = nullptr;
      return;
    }
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - bytes;
  }
  ~GuardedBlock() {
    if (base_ != nullptr) munmap(base_, span_);
  }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  template <typename T>
  T* As() const { return reinterpret_cast<T*>(data_); }

 private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  size_t span_ = 0;
};

template <typename T>
void ReduceAtGuardPages(int cls, Shape shape) {
  // Regions whose last row, and destinations whose last row, end at a guard page; the
  // inexact scales stretch the last footprint past the region.
  const double scales[][2] = {{2, 2}, {2, 2.5}, {2.5, 2}, {2.5, 2.5}, {3, 3},
                              {1.0 / (1.0 / 49), 1.0 / (1.0 / 49)}, {9.5, 1.25}};
  for (const auto& sc : scales) {
    for (int32_t w : {1, 2, 3, 7, 49, 50}) {
      const int32_t h = 49;
      const Call c = Derive(w, h, sc[0], sc[1]);
      if (c.dstWidth == 0 || c.dstHeight == 0) continue;
      const int S = Stride(shape);
      const int32_t srcStep = w * S * static_cast<int32_t>(sizeof(T));
      const int32_t dstStep = c.dstWidth * S * static_cast<int32_t>(sizeof(T));
      GuardedBlock src(size_t(srcStep) * h), dst(size_t(dstStep) * c.dstHeight);
      ASSERT_NE(src.As<T>(), nullptr);
      ASSERT_NE(dst.As<T>(), nullptr);
      std::fill_n(src.As<T>(), size_t(w) * h * S, T(100));
      ASSERT_EQ(RunKernel<T>(cls, shape, src.As<T>(), srcStep, dst.As<T>(), dstStep, c, c.ratioMode),
                ResampleStatus::Ok);
    }
  }
}

TEST_P(EveryClass, ReadsAndWritesNothingPastTheRegion) {
  for (Shape shape : kShapes) {
    ReduceAtGuardPages<uint8_t>(GetParam(), shape);
    ReduceAtGuardPages<uint16_t>(GetParam(), shape);
    ReduceAtGuardPages<float>(GetParam(), shape);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryClass, ::testing::Range(0, kProcessorClassCount),
                         [](const auto& info) { return "Class" + std::to_string(info.param); });

// ---- Where the classes differ: hand vectors ---------------------------------------------

// Runs one 8-bit kernel of every class that this processor has on a two-row source whose
// channel 0 holds rows a and b (the other channels hold the same), and returns channel 0 of
// the first output per class (-1 for a class skipped).
std::vector<int> FirstOutputs(Shape shape, const std::vector<uint8_t>& a,
                              const std::vector<uint8_t>& b, const Call& c) {
  const int S = Stride(shape);
  const int32_t w = static_cast<int32_t>(a.size());
  std::vector<uint8_t> src(size_t(w) * 2 * S);
  for (int32_t x = 0; x < w; ++x) {
    for (int ch = 0; ch < S; ++ch) {
      src[size_t(x) * S + ch] = a[x];
      src[size_t(w + x) * S + ch] = b[x];
    }
  }
  std::vector<int> firsts;
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    if (!Runs(cls)) {
      firsts.push_back(-1);
      continue;
    }
    std::vector<uint8_t> dst(size_t(c.dstWidth) * S, 0);
    EXPECT_EQ(RunKernel<uint8_t>(cls, shape, src.data(), w * S, dst.data(), c.dstWidth * S, c, c.ratioMode),
              ResampleStatus::Ok);
    firsts.push_back(dst[0]);
  }
  return firsts;
}

std::vector<int> Expected(std::vector<int> perClass) {
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    if (!Runs(cls)) perClass[cls] = -1;
  }
  return perClass;
}

TEST(SuperSampleClasses, FloatSumsOfWeightedRowsRoundUpTo195) {
  // Ratio mode 1: row 0 whole and row 1 with weight 0.6000000000000001 give the entries
  // 332.3999939, 277 and 324.2000122 in every class. Their float sum 933.6000366 gives
  // v = 195.0000076; the double sum, stored as 933.5999756, gives 194.
  const Call c{3, 1, 1, 1, 2, 3.0, 1.6, 0.20833333333333331};
  ASSERT_EQ((1.0 / 3) * 0.625, c.area);
  const std::vector<uint8_t> a = {213, 196, 239}, b = {199, 135, 142};
  EXPECT_EQ(FirstOutputs(Shape::C1, a, b, c), Expected({194, 194, 195, 195, 195, 195}));
  // Three slots add in order in the multi-channel sums of every class.
  EXPECT_EQ(FirstOutputs(Shape::C4, a, b, c), Expected({194, 194, 195, 195, 195, 195}));
}

TEST(SuperSampleClasses, FoldedRunOfFourGives162) {
  // Ratio mode 3, xScale 4.75: the entries 274.7999878, 144.6000061, 176, 287.7999878 and
  // 57.4000015. Folded as (e0 + e2) + (e1 + e3) = 883.1999512, plus the trailing term
  // 43.0500031, they give 926.2499390 and 162; added in order, 926.25 and 163.
  const Call c{5, 1, 1, 3, 2, 4.75, 1.2, 0.17543859649122806};
  const std::vector<uint8_t> a = {228, 127, 126, 242, 7}, b = {234, 88, 250, 229, 252};
  // Class 2 folds its one-channel run of four on a 16-byte boundary; classes 3 to 5 need
  // eight entries past the boundary and add it in order.
  EXPECT_EQ(FirstOutputs(Shape::C1, a, b, c), Expected({163, 163, 162, 163, 163, 163}));
  // Multi-channel runs: in order in class 2, paired in classes 3 to 5, which for four slots
  // is the same fold.
  EXPECT_EQ(FirstOutputs(Shape::C4, a, b, c), Expected({163, 163, 163, 162, 162, 162}));
  EXPECT_EQ(FirstOutputs(Shape::C3, a, b, c), Expected({163, 163, 163, 162, 162, 162}));
}

TEST(SuperSampleClasses, FloatPartialSumsOverflowToInfinity) {
  // Ratio mode 0, xScale 3: 3e38 + 3e38 overflows a float sum before -3e38 comes back;
  // the generic double sum gives about 1e38.
  const std::vector<float> row = {3e38f, 3e38f, -3e38f};
  const Call c{3, 1, 1, 0, 1, 3.0, 1.0, 1.0 / 3};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    if (!Runs(cls)) continue;
    for (Shape shape : {Shape::C1, Shape::C4}) {
      const int S = Stride(shape);
      std::vector<float> src(3 * size_t(S));
      for (int x = 0; x < 3; ++x) std::fill_n(src.begin() + x * S, S, row[x]);
      std::vector<float> dst(S, 0.0f);
      ASSERT_EQ(RunKernel<float>(cls, shape, src.data(), 12 * S, dst.data(), 4 * S, c, 0), ResampleStatus::Ok);
      if (cls >= 2) {
        EXPECT_EQ(dst[0], std::numeric_limits<float>::infinity()) << cls << Name(shape);
      } else {
        EXPECT_EQ(dst[0], static_cast<float>(double(3e38f) * (1.0 / 3))) << cls << Name(shape);
      }
    }
  }
}

// ---- The class's sums and floors as such -------------------------------------------------

TEST(SuperSampleSums, BlockedSumTakesItsLanesFromTheAddress) {
  using supersample::BlockedSum;
  alignas(16) float e[32] = {};
  const float big = 16777216.0f;  // 2^24: adding 1 to it alone changes nothing
  // Eleven entries 4 bytes past a boundary (h = 3): big + 1 + 1 one at a time, then
  // V = (big + 1, 1, 1, 1) and W = (1, 1, 1, 1) give ((big + 2) + 2) + 2 = big + 6.
  float* run = e + 1;
  std::fill_n(run, 11, 1.0f);
  run[0] = big;
  EXPECT_EQ(BlockedSum(0.0f, run, 11), big + 6);
  // Ten entries from there are fewer than h + 8: one at a time, every 1 lost.
  EXPECT_EQ(BlockedSum(0.0f, run, 10), big);
  // On a boundary the same eleven entries take the lanes at once and leave three for the
  // tail, which rounds big + 6 + 1 + 1 + 1 to even twice.
  std::fill_n(e, 11, 1.0f);
  e[0] = big;
  EXPECT_EQ(BlockedSum(0.0f, e, 11), big + 8);
  EXPECT_EQ(BlockedSum(0.0f, e, 7), big);
}

TEST(SuperSampleSums, FourLaneSumTakesItsLanesFromTheAddress) {
  using supersample::FourLaneSum;
  alignas(16) float e[16] = {};
  const float big = 16777216.0f;
  // Four entries on a boundary: ((start + e0) + e2) + (e1 + e3).
  const float four[4] = {big, 1, 1, 1};
  std::copy(four, four + 4, e);
  EXPECT_EQ(FourLaneSum(0.0f, e, 4), big + 2);
  EXPECT_EQ(FourLaneSum(0.0f, e, 3), big);
  // A run 4, 8 or 12 bytes past a boundary adds three, two or one entries first.
  for (int off = 1; off < 4; ++off) {
    std::fill_n(e, 16, 1.0f);
    e[off] = big;
    const int head = 4 - off;
    // Too short for a block: in order, every 1 lost.
    EXPECT_EQ(FourLaneSum(0.0f, e + off, head + 3), big) << off;
    // The head's sum stays big, lanes (big + 1, 1, 1, 1) fold to (big + 1) + 2.
    EXPECT_EQ(FourLaneSum(0.0f, e + off, head + 4), big + 2) << off;
  }
}

TEST(SuperSampleSums, PairedSumsAlternateBetweenTwoPartialSums) {
  using supersample::PairedSum;
  const float big = 16777216.0f;
  // Stride 4: one channel of four-sample pixel slots.
  const float slots[5 * 4] = {big, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Four slots: ((start + s0) + s2) + (s1 + s3) = (big + 1) + 2 -> big + 2.
  EXPECT_EQ(PairedSum(0.0f, slots, 4, 4), big + 2);
  // Five: the same plus s4; big + 3 rounds to the even big + 4.
  EXPECT_EQ(PairedSum(0.0f, slots, 5, 4), big + 4);
  // One to three slots in plain order; an empty run leaves the start value.
  EXPECT_EQ(PairedSum(0.0f, slots, 3, 4), big);
  EXPECT_EQ(PairedSum(2.5f, slots + 4, 1, 4), 3.5f);
  EXPECT_EQ(PairedSum(-0.0f, slots, 0, 4), -0.0f);
  EXPECT_TRUE(std::signbit(PairedSum(-0.0f, slots, 0, 4)));
}

TEST(SuperSampleSums, EveryFloorIsExact) {
  const double big = 4503599627370496.0;  // 2^52
  const double below2 = std::nextafter(2.0, 0.0);
  const double values[] = {0.0, -0.0, 0.5, -0.5, 1.0, 2.0, below2, -below2, 2.9999999,
                           0.49999999999999994, big - 0.5, -(big - 0.5), big, big + 2, -big,
                           1e300, -1e300, 2147483647.5, 4.75 - 0.25 + 1e-7,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min()};
  const bool rounding = __builtin_cpu_supports("sse4.1");
  for (double x : values) {
    EXPECT_EQ(supersample::FloorByMagic(x), std::floor(x)) << x;
    if (rounding) {
      EXPECT_EQ(supersample::FloorByRounding(x), std::floor(x)) << x;
    }
  }
  // t + 1e-7 at exactly 2 counts two whole columns, just below it one.
  EXPECT_EQ(supersample::FloorByMagic(2.0), 2.0);
  EXPECT_EQ(supersample::FloorByMagic(below2), 1.0);
  for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    const double m = supersample::FloorByMagic(x);
    EXPECT_TRUE(m == x || (std::isnan(m) && std::isnan(x))) << x;
    if (rounding) {
      const double r = supersample::FloorByRounding(x);
      EXPECT_TRUE(r == x || (std::isnan(r) && std::isnan(x))) << x;
    }
  }
}

// ---- Column-sum helpers of every class ------------------------------------------------------

using AddRows8 = void (*)(const uint8_t*, int32_t, int32_t, int32_t, uint32_t*);
using AddRows16 = void (*)(const uint16_t*, int32_t, int32_t, int32_t, uint32_t*);
using AddRows32 = void (*)(const float*, int32_t, int32_t, int32_t, float*);
using AddRows16C3 = void (*)(const uint16_t*, int32_t, int32_t, int32_t, uint32_t*, int32_t);
using AddRows32C3 = void (*)(const float*, int32_t, int32_t, int32_t, float*, int32_t);

struct Helpers {
  AddRows8 u8c1;
  AddRows16 u16c1;
  AddRows32 f32c1;
  AddRows32 f32c4;
  AddRows16C3 u16c3;
  AddRows32C3 f32c3;
};
#define TOMELET_HELPERS(sfx)                                                              \
  Helpers {                                                                              \
    &SuperSampleAddRows_8u_C1##sfx, &SuperSampleAddRows_16u_C1##sfx,                     \
        &SuperSampleAddRows_32f_C1##sfx, &SuperSampleAddRows_32f_C4##sfx,                \
        &SuperSampleAddRows_16u_C3##sfx, &SuperSampleAddRows_32f_C3##sfx                 \
  }
const Helpers kHelpers[kProcessorClassCount] = {TOMELET_HELPERS(),      TOMELET_HELPERS(_Sse),
                                                TOMELET_HELPERS(_Sse2), TOMELET_HELPERS(_Sse3),
                                                TOMELET_HELPERS(_Ssse3), TOMELET_HELPERS(_Sse41)};
#undef TOMELET_HELPERS

TEST(SuperSampleAddRowsClasses, FloatTailColumnsOfOneChannelSumInDouble) {
  // Rows 1, 2^-24, 2^-24 in 17 columns: row by row in float the small ones vanish; summed
  // in double and rounded once they make 1 + 2^-23. Classes 2 to 5 sum blocks of 16
  // columns in float and the rest in double.
  const float tiny = std::ldexp(1.0f, -24);
  std::vector<float> rows(3 * 17, tiny);
  std::fill_n(rows.begin(), 17, 1.0f);
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    std::vector<float> acc(17, 0.0f);
    kHelpers[cls].f32c1(rows.data(), 17 * 4, 17, 3, acc.data());
    for (int x = 0; x < 17; ++x) {
      EXPECT_EQ(acc[x], cls >= 2 && x == 16 ? 1.0f + 2 * tiny : 1.0f) << cls << " column " << x;
    }
    // Two rows are exact either way; C4 has no double tail.
    std::fill(acc.begin(), acc.end(), 0.0f);
    kHelpers[cls].f32c1(rows.data() + 17, 17 * 4, 17, 2, acc.data());
    EXPECT_EQ(acc[16], 2 * tiny);
    std::vector<float> rows4(3 * 20, tiny);
    std::fill_n(rows4.begin(), 20, 1.0f);
    std::vector<float> acc4(20, 0.0f);
    kHelpers[cls].f32c4(rows4.data(), 20 * 4, 5, 3, acc4.data());
    EXPECT_EQ(acc4, std::vector<float>(20, 1.0f));
  }
}

TEST(SuperSampleAddRowsClasses, EveryClassSumsLikeTheGenericOne) {
  std::mt19937 rng(1302u);
  for (int32_t columns = 0; columns <= 21; ++columns) {
    for (int32_t rows = 1; rows <= 5; ++rows) {
      std::vector<uint8_t> b(size_t(rows) * 4 * 21 + 3);
      std::vector<uint16_t> h(size_t(rows) * 4 * 21 + 3);
      std::vector<float> f(size_t(rows) * 4 * 21 + 3);
      for (auto& v : b) v = RandomSample<uint8_t>(rng);
      for (auto& v : h) v = RandomSample<uint16_t>(rng);
      for (auto& v : f) v = RandomSample<float>(rng);
      // A source at an odd sample: the source needs no alignment. Step: 21 pixels of 4.
      const int32_t step = 4 * 21;
      auto sums = [&](int cls) {
        const Helpers& k = kHelpers[cls];
        std::vector<uint32_t> a8(size_t(columns) + 1, 0), a16(size_t(columns) + 1, 0);
        k.u8c1(b.data() + 1, step, columns, rows, a8.data());
        k.u16c1(h.data() + 1, step * 2, columns, rows, a16.data());
        // C3 at both strides; the fourth entry of a four-sample slot starts as a marker.
        std::vector<uint32_t> c3(size_t(4) * columns + 1, 0), c34(size_t(4) * columns + 1, 0);
        std::vector<float> f3(size_t(4) * columns + 1, 0.0f), f34(size_t(4) * columns + 1, 0.0f);
        for (int32_t x = 0; x < columns; ++x) c34[4 * x + 3] = 0xABCD, f34[4 * x + 3] = -7.0f;
        k.u16c3(h.data() + 1, step * 2, columns, rows, c3.data(), 3);
        k.u16c3(h.data() + 1, step * 2, columns, rows, c34.data(), 4);
        k.f32c3(f.data() + 1, step * 4, columns, rows, f3.data(), 3);
        k.f32c3(f.data() + 1, step * 4, columns, rows, f34.data(), 4);
        std::vector<float> f4(size_t(4) * columns + 1, 0.0f);
        k.f32c4(f.data() + 1, step * 4, columns, rows, f4.data());
        return std::make_tuple(a8, a16, c3, c34, f3, f34, f4);
      };
      const auto generic = sums(0);
      for (int cls = 1; cls < kProcessorClassCount; ++cls) {
        EXPECT_TRUE(sums(cls) == generic) << "class " << cls << " columns " << columns << " rows " << rows;
      }
    }
  }
  // 65538 rows of 65535 wrap to 65534 in every class (one memory row, step 0).
  const uint16_t full[13] = {65535, 65535, 65535, 65535, 65535, 65535, 65535,
                             65535, 65535, 65535, 65535, 65535, 65535};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    std::vector<uint32_t> acc(13, 0);
    kHelpers[cls].u16c1(full, 0, 13, 65538, acc.data());
    EXPECT_EQ(acc, std::vector<uint32_t>(13, 65534u)) << cls;
    // No rows change nothing; -0.0 samples give +0.0 entries.
    kHelpers[cls].u16c1(full, 0, 13, 0, acc.data());
    EXPECT_EQ(acc, std::vector<uint32_t>(13, 65534u)) << cls;
    const float negZero[2] = {-0.0f, -0.0f};
    float sum[2] = {0.0f, 0.0f};
    kHelpers[cls].f32c1(negZero, 4, 2, 1, sum);
    EXPECT_FALSE(std::signbit(sum[0]) || std::signbit(sum[1])) << cls;
  }
}

}  // namespace
}  // namespace tomelet
