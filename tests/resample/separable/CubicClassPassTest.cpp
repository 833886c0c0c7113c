// The cubic passes of classes 1-5 against scalar models of each class's arithmetic, written
// from the description of the classes: which samples go through the four-lane loops, which
// through the remainders, each in its own order of operations, constants and conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "resample/core/RowManagers.h"
#include "resample/separable/CubicPasses.h"

namespace tomelet {
namespace {

// ---- The models ------------------------------------------------------------------------------

constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();

int32_t Truncate(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return kIndefinite;
  return static_cast<int32_t>(x);
}

// Four-lane loops, single precision: c = t + 1, d = (t x 0.5) x c, b with 0.3333333 (the
// float one unit below the nearest to 1/3) applied after t - 1, or to d in the row loops of
// class 1 and the float one-sample row loops of classes 2-5.
float LaneCubic(float t, float pm1, float p0, float p1, float p2, bool column, bool thirdOnD) {
  const float third = 0.3333333f;
  const float c = t + 1.0f;
  const float d = (t * 0.5f) * c;
  float b;
  if (thirdOnD) {
    b = (t - 1.0f) * (d * third);
  } else {
    b = ((t - 1.0f) * third) * d;
  }
  const float d1 = p0 - pm1;
  const float d2 = (p1 - p0) - d1;
  float d3;
  if (column) {
    d3 = (p2 - d2) + ((p0 - p1) - p1);
  } else {
    d3 = ((p2 - p1) - p1) + (p0 - d2);
  }
  const float first = pm1 + c * d1;
  const float second = d * d2 + b * d3;
  return first + second;
}

// Remainders of classes 2-5, single precision: d = (t x c) x 0.5, b = ((t - 1) x d) / 3,
// the class 0 association.
float RemainderCubic(float t, float pm1, float p0, float p1, float p2, bool column) {
  const float c = t + 1.0f;
  const float d = (t * c) * 0.5f;
  const float b = ((t - 1.0f) * d) / 3.0f;
  const float d1 = p0 - pm1;
  const float d2 = (p1 - p0) - d1;
  const float d3 = column ? (((p2 - p1) - p1) + p0) - d2 : (((p0 - p1) - p1) + p2) - d2;
  float v = pm1 + b * d3;
  v = v + d * d2;
  return v + c * d1;
}

// Class 0, double precision. Columns use b rounded to float; roundAll rounds c and d too.
double ClassZeroCubic(float tf, double pm1, double p0, double p1, double p2, bool column,
                      bool roundAll = false) {
  const double t = tf;
  double c = 1.0 + t;
  double d = (t * (1.0 + t)) * 0.5;
  double b = ((t - 1.0) * d) / 3.0;
  if (column) b = static_cast<float>(b);
  if (roundAll) {
    c = static_cast<float>(c);
    d = static_cast<float>(d);
  }
  const double d1 = p0 - pm1;
  const double d2 = (p1 - p0) - d1;
  const double d3 = column ? (((p2 - p1) - p1) + p0) - d2 : (((p0 - p1) - p1) + p2) - d2;
  return ((pm1 + b * d3) + d * d2) + c * d1;
}

// Integer results of double code: + 0.5000001, truncation, clamp.
template <typename T>
T StoreDouble(double v) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(v);
  } else {
    const int32_t max = std::is_same_v<T, uint8_t> ? 255 : 65535;
    const int32_t n = Truncate(v + 0.5000001);
    return static_cast<T>(n > max ? max : (n <= 0 ? 0 : n));
  }
}

enum class Pack16 { Unsigned, Offset };

// Integer results of the loops: + 0.50000012 in float, truncation of the lane, packs.
template <typename T>
T StoreLane(float v, Pack16 pack) {
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    const float biased = v + 0.50000012f;
    const int32_t n = Truncate(biased);
    if constexpr (std::is_same_v<T, uint8_t>) {
      const int32_t s = n < -32768 ? -32768 : (n > 32767 ? 32767 : n);
      return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
    } else if (pack == Pack16::Unsigned) {
      return static_cast<uint16_t>(n < 0 ? 0 : (n > 65535 ? 65535 : n));
    } else {
      // -32768 added with wrap-around, signed saturation, 32768 added back per 16-bit lane.
      const int64_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(n) + 0xFFFF8000u);
      const int64_t s = wrapped < -32768 ? -32768 : (wrapped > 32767 ? 32767 : wrapped);
      return static_cast<uint16_t>(static_cast<uint16_t>(s) + 32768u);
    }
  }
}

int32_t VectorCount(int32_t n) { return n < 4 ? 0 : n - n % 4; }

template <typename T>
constexpr bool kIsFloat = std::is_same_v<T, float>;

// Ring row of a row pass: samples per pixel, pixel stride in the source.
template <typename T>
std::vector<float> ModelRow(int cls, int samples, int32_t channels, const T* src, int32_t width,
                            const int32_t* offsets, const float* fractions) {
  int32_t stride = samples == 4 ? 4 : samples == 1 ? 1 : channels;
  if (samples == 3 && cls >= 2) stride = channels == 4 ? 4 : 3;
  std::vector<float> ring(static_cast<size_t>(width) * samples);
  const int32_t n4 = VectorCount(width);
  for (int32_t j = 0; j < width; ++j) {
    const T* p = src + offsets[j];
    const float t = fractions[j];
    for (int s = 0; s < samples; ++s) {
      const T a = p[s - stride], b = p[s], c = p[s + stride], d = p[s + 2 * stride];
      float v;
      if (cls == 1) {
        v = j < n4 ? LaneCubic(t, a, b, c, d, false, true)
                   : static_cast<float>(ClassZeroCubic(t, a, b, c, d, false));
      } else if (samples != 1) {
        v = LaneCubic(t, a, b, c, d, false, false);
      } else {
        v = j < n4 ? LaneCubic(t, a, b, c, d, false, kIsFloat<T>)
                   : RemainderCubic(t, a, b, c, d, false);
      }
      ring[static_cast<size_t>(j) * samples + s] = v;
    }
  }
  return ring;
}

// Destination samples of a column pass, in run order (C3in4: 3 per pixel).
template <typename T>
std::vector<T> ModelColumn(int cls, bool c3in4, int32_t count, float t, const float* r0,
                           const float* r1, const float* r2, const float* r3) {
  std::vector<T> out(count);
  const int32_t n4 = VectorCount(count);
  Pack16 pack = cls == 5 ? Pack16::Unsigned : Pack16::Offset;
  if (cls == 1 && !c3in4) pack = Pack16::Unsigned;  // compares with 0 and 65535
  for (int32_t k = 0; k < count; ++k) {
    const float a = r0[k], b = r1[k], c = r2[k], d = r3[k];
    if (kIsFloat<T> && c3in4) {
      // The float C3in4 pass: class 0's own association (class 1: class 0 itself).
      if (cls == 1) {
        const double t0 = t, c0 = static_cast<float>(1.0 + t0),
                     d0 = static_cast<float>((t0 * (1.0 + t0)) * 0.5),
                     b0 = static_cast<float>(((t0 - 1.0) * ((t0 * (1.0 + t0)) * 0.5)) / 3.0);
        const double d1 = double(b) - a, d2 = (double(c) - d1) - b,
                     d3 = (((double(d) - d2) - c) - c) + b;
        out[k] = static_cast<T>(((d3 * b0 + d2 * d0) + d1 * c0) + a);
      } else {
        const float c0 = t + 1.0f, d0 = (t * c0) * 0.5f, b0 = ((t - 1.0f) * d0) / 3.0f;
        const float d1 = b - a, d2 = (c - d1) - b, d3 = (((d - d2) - c) - c) + b;
        out[k] = static_cast<T>(((d3 * b0 + d2 * d0) + d1 * c0) + a);
      }
      continue;
    }
    if (k < n4) {
      out[k] = StoreLane<T>(LaneCubic(t, a, b, c, d, true, false), pack);
    } else if (cls == 1) {
      out[k] = StoreDouble<T>(ClassZeroCubic(t, a, b, c, d, true, c3in4 && n4 > 0));
    } else {
      out[k] = StoreDouble<T>(static_cast<double>(RemainderCubic(t, a, b, c, d, true)));
    }
  }
  return out;
}

// ---- The passes under test ---------------------------------------------------------------------

template <typename T>
struct Passes {
  void (*rowC4)(const T*, int32_t, const int32_t*, const float*, float*);
  void (*rowC3)(const T*, int32_t, int32_t, const int32_t*, const float*, float*);
  void (*rowC1)(const T*, int32_t, const int32_t*, const float*, float*);
  void (*column)(T*, int32_t, float, const float*, const float*, const float*, const float*);
  void (*columnC3in4)(T*, int32_t, float, const float*, const float*, const float*,
                      const float*);
};

#define TOMELET_PASSES(T, tag, sfx)                                                          \
  Passes<T> {                                                                                \
    CubicRowPass_##tag##_C4##sfx, CubicRowPass_##tag##_C3##sfx, CubicRowPass_##tag##_C1##sfx, \
        CubicColumnPass_##tag##sfx, CubicColumnPass_##tag##_C3in4##sfx                       \
  }
#define TOMELET_CLASS_PASSES(T, tag)                                                         \
  {                                                                                          \
    TOMELET_PASSES(T, tag, ), TOMELET_PASSES(T, tag, _Sse), TOMELET_PASSES(T, tag, _Sse2),   \
        TOMELET_PASSES(T, tag, _Sse3), TOMELET_PASSES(T, tag, _Ssse3),                       \
        TOMELET_PASSES(T, tag, _Sse41)                                                       \
  }
template <typename T>
const Passes<T>& ClassPasses(int cls);
template <>
const Passes<uint8_t>& ClassPasses(int cls) {
  static const Passes<uint8_t> all[6] = TOMELET_CLASS_PASSES(uint8_t, 8u);
  return all[cls];
}
template <>
const Passes<uint16_t>& ClassPasses(int cls) {
  static const Passes<uint16_t> all[6] = TOMELET_CLASS_PASSES(uint16_t, 16u);
  return all[cls];
}
template <>
const Passes<float>& ClassPasses(int cls) {
  static const Passes<float> all[6] = TOMELET_CLASS_PASSES(float, 32f);
  return all[cls];
}
#undef TOMELET_CLASS_PASSES
#undef TOMELET_PASSES

template <typename T>
T RandomSample(std::mt19937& rng) {
  if constexpr (kIsFloat<T>) {
    return std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
  } else {
    return static_cast<T>(rng());
  }
}

// Fractions over the driver's whole range, the whole values among them.
float RandomFraction(std::mt19937& rng) {
  const float special[] = {-1.0f, 0.0f, 1.0f, 2.0f, 0.5f, -1e-7f};
  if (rng() % 5 == 0) return special[rng() % 6];
  return std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng);
}

// Ring values as row passes leave them: near the sample range, beyond it by the cubic's
// overshoot, and on and just beside half-way points.
template <typename T>
float RandomRingValue(std::mt19937& rng) {
  const float top = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
  const float half = std::floor(std::uniform_real_distribution<float>(0, top)(rng)) + 0.5f;
  switch (rng() % 4) {
    case 0: return half;
    case 1: return std::nextafter(half, 0.0f);
    default: return std::uniform_real_distribution<float>(-0.2f * top, 1.2f * top)(rng);
  }
}

// Every width from 1 to 40 (each vector head and remainder), source rows, fractions and
// offsets at aligned and shifted addresses; the ring must equal the model's to the bit and
// nothing past it may change.
template <typename T>
void CheckRowPasses() {
  std::mt19937 rng(20240521u + sizeof(T));
  for (int cls = 1; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    for (int32_t width = 1; width <= 40; ++width) {
      for (int shift = 0; shift < 2; ++shift) {
        for (int layout : {4, 3, 1}) {
          for (int32_t channels : layout == 3 ? std::vector<int32_t>{3, 4}
                                              : std::vector<int32_t>{layout}) {
            const int32_t pixels = 23;
            std::vector<T> srcStore(static_cast<size_t>(pixels) * channels + 8);
            for (T& v : srcStore) v = RandomSample<T>(rng);
            const T* src = srcStore.data() + shift;
            std::vector<int32_t> offsetStore(width + 4);
            std::vector<float> fractionStore(width + 4);
            int32_t* offsets = offsetStore.data() + shift;
            float* fractions = fractionStore.data() + shift;
            for (int32_t j = 0; j < width; ++j) {
              offsets[j] = static_cast<int32_t>(1 + rng() % (pixels - 3)) * channels;
              fractions[j] = RandomFraction(rng);
            }
            const int samples = layout;
            std::vector<float> ringStore(static_cast<size_t>(width) * samples + 8, -12345.0f);
            float* ring = ringStore.data() + shift;
            if (layout == 4) p.rowC4(src, width, offsets, fractions, ring);
            if (layout == 3) p.rowC3(src, width, channels, offsets, fractions, ring);
            if (layout == 1) p.rowC1(src, width, offsets, fractions, ring);
            const std::vector<float> want =
                ModelRow(cls, samples, channels, src, width, offsets, fractions);
            for (size_t k = 0; k < want.size(); ++k) {
              ASSERT_EQ(std::memcmp(&ring[k], &want[k], 4), 0)
                  << "class " << cls << " layout " << layout << " channels " << channels
                  << " width " << width << " sample " << k << ": " << ring[k] << " against "
                  << want[k];
            }
            for (size_t k = want.size(); k + shift < ringStore.size(); ++k) {
              ASSERT_EQ(ring[k], -12345.0f) << "written past the row, class " << cls;
            }
          }
        }
      }
    }
  }
}

template <typename T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
void CheckColumnPasses() {
  std::mt19937 rng(777u + sizeof(T));
  const T sentinel = static_cast<T>(77);
  for (int cls = 1; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    for (int32_t width = 1; width <= 40; ++width) {
      for (int shift = 0; shift < 2; ++shift) {
        for (bool c3in4 : {false, true}) {
          const int32_t count = c3in4 ? 3 * width : width;
          std::vector<float> rings[4];
          for (auto& r : rings) {
            r.assign(count + 8, 0.0f);
            for (int32_t k = 0; k < count; ++k) {
              r[k + shift] = kIsFloat<T> ? std::uniform_real_distribution<float>(-1e3f, 1e3f)(rng)
                                         : RandomRingValue<T>(rng);
            }
          }
          const float t = RandomFraction(rng);
          const int32_t span = c3in4 ? 4 * width : count;
          std::vector<T> dstStore(span + 8, sentinel);
          T* dst = dstStore.data() + shift;
          const float* r0 = rings[0].data() + shift;
          const float* r1 = rings[1].data() + shift;
          const float* r2 = rings[2].data() + shift;
          const float* r3 = rings[3].data() + shift;
          if (c3in4) {
            p.columnC3in4(dst, width, t, r0, r1, r2, r3);
          } else {
            p.column(dst, count, t, r0, r1, r2, r3);
          }
          const std::vector<T> want = ModelColumn<T>(cls, c3in4, count, t, r0, r1, r2, r3);
          for (int32_t k = 0; k < count; ++k) {
            const ptrdiff_t at = c3in4 ? 4 * (k / 3) + k % 3 : k;
            ASSERT_TRUE(SameBits(dst[at], want[k]))
                << "class " << cls << (c3in4 ? " C3in4" : "") << " width " << width
                << " sample " << k << " t " << t << ": " << +dst[at] << " against " << +want[k];
          }
          for (int32_t k = 0; k < span + 8 - shift; ++k) {
            const bool written = c3in4 ? (k < span && k % 4 != 3) : k < count;
            if (!written) {
              ASSERT_TRUE(SameBits(dst[k], sentinel)) << "class " << cls << " at " << k;
            }
          }
          // Integer samples stay within 1 of class 0's.
          if constexpr (!kIsFloat<T>) {
            std::vector<T> zeroStore(span + 8, sentinel);
            T* zero = zeroStore.data() + shift;
            const Passes<T>& p0 = ClassPasses<T>(0);
            if (c3in4) {
              p0.columnC3in4(zero, width, t, r0, r1, r2, r3);
            } else {
              p0.column(zero, count, t, r0, r1, r2, r3);
            }
            for (int32_t k = 0; k < span; ++k) {
              ASSERT_LE(std::abs(int32_t{dst[k]} - int32_t{zero[k]}), 1)
                  << "class " << cls << " width " << width << " at " << k;
            }
          }
        }
      }
    }
  }
}

TEST(CubicClassPasses, RowPassesFollowTheirClassModel) {
  CheckRowPasses<uint8_t>();
  CheckRowPasses<uint16_t>();
  CheckRowPasses<float>();
}

TEST(CubicClassPasses, ColumnPassesFollowTheirClassModel) {
  CheckColumnPasses<uint8_t>();
  CheckColumnPasses<uint16_t>();
  CheckColumnPasses<float>();
}

// Each class's managers (the table's slots) filter with that class's passes: the
// destination equals row passes of the four source rows around each destination row's base
// followed by the column pass the layout calls for. Single against double precision shows a
// manager wired to another class's passes.
template <typename T>
void ManagersComposeTheirClassPasses(int slot) {
  std::mt19937 rng(71u + slot);
  struct Format {
    int32_t channels, layout;
  };
  for (int cls = 0; cls <= 5; ++cls) {
    const RowManagerTable& table = *ClassMembers[cls]->rowManagers;
    const Passes<T>& p = ClassPasses<T>(cls);
    for (const Format f : {Format{1, 1}, Format{3, 3}, Format{4, 3}, Format{4, 4}}) {
      const CubicRowsFn manager = f.layout == 1 ? table.cubicC1[slot] : table.cubicCn[slot];
      constexpr int32_t srcW = 12, srcH = 14, dstW = 9, dstH = 11;
      const int32_t srcStep = srcW * f.channels + 1, dstStep = dstW * f.channels + 2;
      std::vector<T> src(static_cast<size_t>(srcStep) * srcH);
      for (T& v : src) v = RandomSample<T>(rng);
      std::vector<int32_t> rowOffsets(dstH), colOffsets(dstW);
      std::vector<float> rowFractions(dstH), colFractions(dstW);
      // Base rows from 1 to srcH - 3, advancing by 0 to 4 rows.
      for (int32_t i = 0, base = 1; i < dstH; ++i) {
        if (i > 0) base = std::min<int32_t>(srcH - 3, base + static_cast<int32_t>(rng() % 5));
        rowOffsets[i] = base * srcStep;
        rowFractions[i] = RandomFraction(rng);
      }
      for (int32_t j = 0; j < dstW; ++j) {
        colOffsets[j] = (1 + static_cast<int32_t>(rng() % (srcW - 3))) * f.channels;
        colFractions[j] = RandomFraction(rng);
      }
      const size_t ringSize = static_cast<size_t>(dstW + 4) * 4;
      std::vector<float> rings[8];
      for (std::vector<float>& r : rings) r.assign(ringSize, 0.0f);
      std::vector<T> got(static_cast<size_t>(dstStep) * dstH, static_cast<T>(17));
      std::vector<T> want = got;
      manager(src.data(), got.data(), srcStep, dstStep, dstW, dstH, rowOffsets.data(),
              colOffsets.data(), rowFractions.data(), colFractions.data(), rings[0].data(),
              rings[1].data(), rings[2].data(), rings[3].data(), f.channels, f.layout);
      float* window[4] = {rings[4].data(), rings[5].data(), rings[6].data(), rings[7].data()};
      for (int32_t i = 0; i < dstH; ++i) {
        for (int32_t r = 0; r < 4; ++r) {
          const T* row = src.data() + rowOffsets[i] + (r - 1) * srcStep;
          const int32_t* o = colOffsets.data();
          const float* t = colFractions.data();
          if (f.layout == 1) p.rowC1(row, dstW, o, t, window[r]);
          if (f.layout == 3) p.rowC3(row, dstW, f.channels, o, t, window[r]);
          if (f.layout == 4) p.rowC4(row, dstW, o, t, window[r]);
        }
        T* out = want.data() + static_cast<size_t>(i) * dstStep;
        if (f.channels == f.layout) {
          p.column(out, dstW * f.layout, rowFractions[i], window[0], window[1], window[2],
                   window[3]);
        } else {
          p.columnC3in4(out, dstW, rowFractions[i], window[0], window[1], window[2], window[3]);
        }
      }
      ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(T)), 0)
          << "class " << cls << " slot " << slot << " channels " << f.channels << " layout "
          << f.layout;
    }
  }
}

TEST(CubicClassPasses, ManagersComposeTheirClassPasses) {
  ManagersComposeTheirClassPasses<uint8_t>(0);
  ManagersComposeTheirClassPasses<uint16_t>(1);
  ManagersComposeTheirClassPasses<float>(2);
}

// A width or length of 0 or less reads and writes nothing (null rows would fault), except
// in the C4 and C3 row passes of classes 2-5, which take one pixel before they look at the
// width and so are never given less than one.
template <typename T>
void NothingForEmptyRuns() {
  for (int cls = 0; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    for (int32_t n : {0, -1, -7}) {
      if (cls <= 1) {
        p.rowC4(nullptr, n, nullptr, nullptr, nullptr);
        p.rowC3(nullptr, n, 3, nullptr, nullptr, nullptr);
      }
      p.rowC1(nullptr, n, nullptr, nullptr, nullptr);
      p.column(nullptr, n, 0.5f, nullptr, nullptr, nullptr, nullptr);
      p.columnC3in4(nullptr, n, 0.5f, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

TEST(CubicClassPasses, EmptyRunsTouchNothing) {
  NothingForEmptyRuns<uint8_t>();
  NothingForEmptyRuns<uint16_t>();
  NothingForEmptyRuns<float>();
}

// The worked column values of the cubic, in every class: each sample of a run holds the
// same window, so a run of 7 sends it through the four-lane loop and the remainder alike.
// None of them lies near enough to a rounding threshold for single precision to move it.
TEST(CubicClassPasses, WorkedColumnValuesInEveryClass) {
  struct Worked {
    float pm1, p0, p1, p2, t;
    uint8_t want8u;
    uint16_t want16u;
    double exact;
  };
  const Worked worked[] = {
      {0, 0, 255, 255, 0.5f, 128, 128, 127.5},     {0, 255, 255, 0, 0.5f, 255, 287, 286.875},
      {255, 0, 0, 255, 0.5f, 0, 0, -31.875},       {10, 20, 30, 40, 0.25f, 23, 23, 22.5},
      {0, 100, 200, 50, 0.0f, 100, 100, 100},      {0, 100, 200, 50, 1.0f, 200, 200, 200},
      {0, 100, 200, 50, 2.0f, 50, 50, 50},         {0, 100, 200, 50, -1.0f, 0, 0, 0},
      {0, 100, 200, 50, -0.5f, 34, 34, 34.375},
  };
  for (const Worked& w : worked) {
    for (int cls = 0; cls <= 5; ++cls) {
      for (int32_t width : {1, 2, 3}) {
        const int32_t run = 3 * width;  // 3, 6, 9: remainder only, then loop and remainder
        const std::vector<float> r0(run, w.pm1), r1(run, w.p0), r2(run, w.p1), r3(run, w.p2);
        std::vector<uint8_t> out8(4 * width, 7);
        std::vector<uint16_t> out16(4 * width, 7);
        std::vector<float> out32(4 * width, 7);
        ClassPasses<uint8_t>(cls).column(out8.data(), run, w.t, r0.data(), r1.data(), r2.data(),
                                         r3.data());
        ClassPasses<uint16_t>(cls).column(out16.data(), run, w.t, r0.data(), r1.data(),
                                          r2.data(), r3.data());
        ClassPasses<float>(cls).column(out32.data(), run, w.t, r0.data(), r1.data(), r2.data(),
                                       r3.data());
        for (int32_t k = 0; k < run; ++k) {
          ASSERT_EQ(out8[k], w.want8u) << "class " << cls << " t " << w.t << " sample " << k;
          ASSERT_EQ(out16[k], w.want16u) << "class " << cls << " t " << w.t << " sample " << k;
          ASSERT_NEAR(out32[k], w.exact, 1e-4) << "class " << cls << " sample " << k;
        }
        std::fill(out8.begin(), out8.end(), 7);
        std::fill(out16.begin(), out16.end(), 7);
        ClassPasses<uint8_t>(cls).columnC3in4(out8.data(), width, w.t, r0.data(), r1.data(),
                                              r2.data(), r3.data());
        ClassPasses<uint16_t>(cls).columnC3in4(out16.data(), width, w.t, r0.data(), r1.data(),
                                               r2.data(), r3.data());
        for (int32_t k = 0; k < 4 * width; ++k) {
          const bool fourth = k % 4 == 3;
          ASSERT_EQ(out8[k], fourth ? 7 : w.want8u) << "class " << cls << " C3in4 at " << k;
          ASSERT_EQ(out16[k], fourth ? 7 : w.want16u) << "class " << cls << " C3in4 at " << k;
        }
      }
    }
  }
}

// Class 1's C3in4 remainder: once its vector loop has run, c and d are rounded to float as
// well as b. Two pixels are six samples: the loop takes four, the remainder samples 4 and 5
// (pixel 1, samples 1 and 2). These taps land on either side of x.5 by that rounding.
TEST(CubicClassPasses, ClassOneC3in4RemainderRoundsCAndDAfterItsLoop) {
  const float t = 0x1.98bp+0f;  // 1.59643555
  const float r0[6] = {0, 0, 0, 0, 190, 0}, r1[6] = {0, 0, 0, 0, 109, 0};
  const float r2[6] = {0, 0, 0, 0, 223, 0}, r3[6] = {0, 0, 0, 0, 189, 0};
  uint8_t classZero[8] = {}, classOne[8] = {};
  CubicColumnPass_8u_C3in4(classZero, 2, t, r0, r1, r2, r3);
  CubicColumnPass_8u_C3in4_Sse(classOne, 2, t, r0, r1, r2, r3);
  EXPECT_EQ(classZero[5], 243);  // 242.500005
  EXPECT_EQ(classOne[5], 242);   // 242.499999
  // One pixel is three samples: no loop, so the remainder is class 0's to the bit.
  const float one0[3] = {0, 190, 0}, one1[3] = {0, 109, 0}, one2[3] = {0, 223, 0},
              one3[3] = {0, 189, 0};
  uint8_t single[4] = {};
  CubicColumnPass_8u_C3in4_Sse(single, 1, t, one0, one1, one2, one3);
  EXPECT_EQ(single[1], 243);
}

// A 16-bit lane that truncates to the indefinite value (NaN, or beyond the int32 range) or
// to within 32767 of it: the offset form of classes 2-4 (and of class 1's C3in4 loop)
// wraps it to 65535, the unsigned saturation of class 5 (and class 1's compares) gives 0,
// as class 0 does. An ordinary negative value gives 0 in every class.
TEST(CubicClassPasses, SixteenBitSaturationForms) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float lanes[4] = {nan, -3e9f, -2147483000.0f, -7.0f};
  using Column = void (*)(uint16_t*, int32_t, float, const float*, const float*, const float*,
                          const float*);
  struct Case {
    const char* name;
    Column pass;
    uint16_t expected[4];
  };
  const Case cases[] = {
      {"class 1", CubicColumnPass_16u_Sse, {0, 0, 0, 0}},
      {"class 2", CubicColumnPass_16u_Sse2, {65535, 65535, 65535, 0}},
      {"class 3", CubicColumnPass_16u_Sse3, {65535, 65535, 65535, 0}},
      {"class 4", CubicColumnPass_16u_Ssse3, {65535, 65535, 65535, 0}},
      {"class 5", CubicColumnPass_16u_Sse41, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint16_t out[4] = {1, 1, 1, 1};
    c.pass(out, 4, 0.0f, lanes, lanes, lanes, lanes);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4),
              std::vector<uint16_t>(c.expected, c.expected + 4))
        << c.name;
  }
  // Class 1's C3in4 loop uses the offset form.
  const float six[6] = {nan, -3e9f, -2147483000.0f, -7.0f, 5.0f, 6.0f};
  uint16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  CubicColumnPass_16u_C3in4_Sse(out, 2, 0.0f, six, six, six, six);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 8),
            (std::vector<uint16_t>{65535, 65535, 65535, 1, 0, 5, 6, 1}));
}


// The C3 row passes of classes 2-5 step 4 samples from pixel to pixel when channels is 4 and
// 3 for any other value; classes 0 and 1 step channels itself.
TEST(CubicClassPasses, VectorC3RowPassesStepThreeOrFour) {
  std::vector<uint8_t> src(40);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 3);
  const float fraction = 0.0f;  // the base pixel itself
  using C3 = void (*)(const uint8_t*, int32_t, int32_t, const int32_t*, const float*, float*);
  const C3 vector[] = {CubicRowPass_8u_C3_Sse2, CubicRowPass_8u_C3_Sse3, CubicRowPass_8u_C3_Ssse3,
                       CubicRowPass_8u_C3_Sse41};
  const C3 scalar[] = {CubicRowPass_8u_C3, CubicRowPass_8u_C3_Sse};
  const int32_t base[1] = {10};
  for (int32_t channels : {3, 4, 5}) {
    for (C3 pass : vector) {
      float ring[3];
      pass(src.data(), 1, channels, base, &fraction, ring);
      EXPECT_EQ(std::vector<float>(ring, ring + 3), (std::vector<float>{30, 33, 36}));
    }
    for (C3 pass : scalar) {
      float ring[3];
      pass(src.data(), 1, channels, base, &fraction, ring);
      EXPECT_EQ(std::vector<float>(ring, ring + 3), (std::vector<float>{30, 33, 36}));
    }
  }
  // A fraction of 1 reads the next pixel: 3 or 4 samples on in classes 2-5, channels in 0-1.
  const float one = 1.0f;
  float ring[3];
  CubicRowPass_8u_C3_Sse41(src.data(), 1, 5, base, &one, ring);
  EXPECT_EQ(ring[0], 39.0f);  // sample 13
  CubicRowPass_8u_C3_Sse41(src.data(), 1, 4, base, &one, ring);
  EXPECT_EQ(ring[0], 42.0f);  // sample 14
  CubicRowPass_8u_C3_Sse(src.data(), 1, 5, base, &one, ring);
  EXPECT_EQ(ring[0], 45.0f);  // sample 15
}

}  // namespace
}  // namespace tomelet
