// Six-tap column passes of the vector classes: the single-precision model, rounding and
// saturation at the edges of the sample range, and the untouched fourth sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "resample/separable/SixTapPasses.h"
#include "tests/resample/lanczos/VectorClasses.h"

namespace tomelet::test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// For 4-byte types (float here) two NaNs of any payload count as equal and everything else is
// compared bit for bit, so +0 and -0 differ; uint8_t and uint16_t compare by value.
template <typename T>
bool Same(T a, T b) {
  if constexpr (sizeof(T) == 4) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, 4) == 0;
  } else {
    return a == b;
  }
}

// Six ring rows on 16-byte boundaries.
struct RingSet {
  std::vector<PlacedFloats> rows;
  explicit RingSet(size_t floats) {
    // Each row holds `floats` floats with offset 0, zero-filled by nothing here; every caller
    // writes all of them before a pass reads them.
    for (int k = 0; k < 6; ++k) rows.emplace_back(floats, 0);
  }
  const float* operator[](int k) { return rows[k].data(); }
};

// Picks columnC3in4 or columnFlat from the pass table and passes the six ring rows in ring order,
// row 0 first, matching w[0] to w[5].
template <typename T>
void RunColumn(const TypedPasses<T>& p, bool c3in4, T* dst, int32_t count, const float* w,
               RingSet& r) {
  (c3in4 ? p.columnC3in4 : p.columnFlat)(dst, count, w, r[0], r[1], r[2], r[3], r[4], r[5]);
}

// One draw in sixteen each gives NaN, plus or minus infinity, plus or minus 2^31, or a value from
// -0.5 to 254.5 that ends in one half. The other twelve in sixteen are uniform in [-0.2, 1.2]
// times scale, so sums land a little below 0 and above the sample maximum.
float RandomRingValue(std::mt19937& rng, float scale) {
  switch (rng() % 16) {
    case 0:
      return kNaN;
    case 1:
      return (rng() & 1) ? kInf : -kInf;
    case 2:
      return std::ldexp(1.0f, 31) * ((rng() & 1) ? 1.0f : -1.0f);
    case 3:
      return static_cast<float>(rng() % 256) - 0.5f;  // halves near the threshold
    default:
      return std::uniform_real_distribution<float>(-0.2f * scale, 1.2f * scale)(rng);
  }
}

template <typename T>
void CheckAgainstModel(const VectorClass& cls, uint32_t seed) {
  std::mt19937 rng(seed);
  // Floats share the 8-bit scale, since a float store keeps the sum unchanged and the range only
  // shapes the inputs.
  const float scale = sizeof(T) == 2 ? 65535.0f : 255.0f;
  for (bool c3in4 : {false, true}) {
    for (int32_t count = 1; count <= 40; ++count) {
      // C3in4 reads three floats per group and writes four samples. For example, count 2 gives 6
      // floats and 8 samples.
      const int64_t floats = c3in4 ? 3 * count : count;
      RingSet rings(floats);
      for (int k = 0; k < 6; ++k) {
        for (int64_t i = 0; i < floats; ++i) rings.rows[k][i] = RandomRingValue(rng, scale);
      }
      float w[6];
      for (float& x : w) x = std::uniform_real_distribution<float>(-0.3f, 1.0f)(rng);
      const int64_t samples = c3in4 ? 4 * count : count;
      // Four extra samples past the last written one act as canaries; with the fill pattern i % 7
      // + 3 any stray write shows up as a mismatch.
      std::vector<T> dst(samples + 4), expected(samples + 4);
      for (size_t i = 0; i < dst.size(); ++i) dst[i] = expected[i] = static_cast<T>(i % 7 + 3);
      RunColumn(cls.Of<T>(), c3in4, dst.data(), count, w, rings);
      const float* r[6] = {rings[0], rings[1], rings[2], rings[3], rings[4], rings[5]};
      for (int64_t i = 0; i < floats; ++i) {
        // Maps float i to its sample. With C3in4, i = 5 goes to (5 / 3) * 4 + 5 % 3 = 6, so
        // samples 3, 7, 11, ... keep their fill value.
        const int64_t at = c3in4 ? (i / 3) * 4 + i % 3 : i;
        // The expected value is the model's single-precision sum of the six weighted ring floats,
        // stored by the model's rounding and clamping for T.
        expected[at] = ModelStore<T>(ModelColumnSum(r, w, i));
      }
      for (size_t i = 0; i < dst.size(); ++i) {
        ASSERT_TRUE(Same(dst[i], expected[i]))
            << (c3in4 ? "C3in4" : "flat") << " count " << count << " sample " << i << ": "
            << +dst[i] << " against " << +expected[i];
      }
    }
  }
}

using VectorColumnPass = VectorClassTest;

TEST_P(VectorColumnPass, MatchesTheSinglePrecisionModel) {
  // Each sample type gets its own seed so the three runs draw different inputs.
  CheckAgainstModel<uint8_t>(GetParam(), 21);
  CheckAgainstModel<uint16_t>(GetParam(), 22);
  CheckAgainstModel<float>(GetParam(), 23);
}

// Ring row 0 holds v everywhere, weight 1; the other rows hold 1000 at weight 0. Count 5
// (flat) and 3 (C3in4) put v through the four-sample step and the single samples.
template <typename T>
void ExpectStores(const VectorClass& cls, float v, T want) {
  for (bool c3in4 : {false, true}) {
    const int32_t count = c3in4 ? 3 : 5;
    const int64_t floats = c3in4 ? 9 : 5;
    RingSet rings(floats);
    for (int k = 0; k < 6; ++k) {
      for (int64_t i = 0; i < floats; ++i) rings.rows[k][i] = k == 0 ? v : 1000.0f;
    }
    const float w[6] = {1, 0, 0, 0, 0, 0};
    // Every sample starts at 77. Only the fourth sample of each C3in4 group, at indices 3, 7 and
    // 11, must still hold it afterwards.
    std::vector<T> dst(c3in4 ? 12 : 5, T(77));
    RunColumn(cls.Of<T>(), c3in4, dst.data(), count, w, rings);
    for (size_t i = 0; i < dst.size(); ++i) {
      const T expected = (c3in4 && i % 4 == 3) ? T(77) : want;
      EXPECT_TRUE(Same(dst[i], expected))
          << "value " << v << (c3in4 ? " C3in4" : " flat") << " sample " << i << ": " << +dst[i];
    }
  }
}

TEST_P(VectorColumnPass, RoundsHalvesUpAndSaturates) {
  const VectorClass& c = GetParam();
  const struct {
    float v;
    uint8_t want;
  } bytes[] = {{7.5f, 8},     {2.5f, 3}, {7.4999f, 7}, {-0.6f, 0}, {-3.0f, 0}, {255.6f, 255},
               {300.0f, 255}, {kNaN, 0}, {kInf, 0},    {-kInf, 0}, {3e9f, 0},  {-3e9f, 0}};
  for (const auto& b : bytes) ExpectStores<uint8_t>(c, b.v, b.want);
  const struct {
    float v;
    uint16_t want;
  } words[] = {{65535.4f, 65535},   {70000.0f, 65535},   {-1.0f, 0},    {32767.5f, 32768},
               {kNaN, 0},           {kInf, 0},           {-kInf, 0},    {3e9f, 0},
               {-2147483520.0f, 0}, {-2147460000.0f, 0}, {-40000.0f, 0}};
  for (const auto& w : words) ExpectStores<uint16_t>(c, w.v, w.want);
  // Float stores pass the value through unchanged, NaN and -infinity included.
  for (float v : {-12.25f, 300.0f, kNaN, -kInf}) ExpectStores<float>(c, v, v);
}

TEST_P(VectorColumnPass, BiasIsTheSinglePrecisionOne) {
  // 0x3EFFFFFC lies below the threshold by less than the difference of the two biases:
  // the generic pass stores 0, the vector pass 1.
  const float v = std::bit_cast<float>(0x3EFFFFFCu);
  ExpectStores<uint8_t>(GetParam(), v, 1);
  ExpectStores<uint16_t>(GetParam(), v, 1);
  RingSet rings(4);
  for (int k = 0; k < 6; ++k) std::fill_n(rings.rows[k].data(), 4, k == 0 ? v : 0.0f);
  const float w[6] = {1, 0, 0, 0, 0, 0};
  uint8_t generic[4] = {9, 9, 9, 9};
  // The generic 8-bit pass runs over four samples, and only its first output is checked against
  // the vector result above.
  SixTapColumnPass_8u(generic, 4, w, rings[0], rings[1], rings[2], rings[3], rings[4], rings[5]);
  EXPECT_EQ(generic[0], 0);
}

TEST_P(VectorColumnPass, SumsStartFromPositiveZero) {
  // Six products of -0: the generic double sum is -0, the vector sum +0.
  RingSet rings(5);
  for (int k = 0; k < 6; ++k) std::fill_n(rings.rows[k].data(), 5, -0.0f);
  const float w[6] = {1, 1, 1, 1, 1, 1};
  float dst[5];
  GetParam().f32.columnFlat(dst, 5, w, rings[0], rings[1], rings[2], rings[3], rings[4], rings[5]);
  // All five flat outputs must carry a clear sign bit.
  for (float f : dst) EXPECT_FALSE(std::signbit(f));
  float generic[1];
  SixTapColumnPass_32f(generic, 1, w, rings[0], rings[1], rings[2], rings[3], rings[4], rings[5]);
  EXPECT_TRUE(std::signbit(generic[0]));
}

TEST_P(VectorColumnPass, CountBelowOneReadsAndWritesNothing) {
  uint8_t b[4] = {1, 2, 3, 4};
  uint16_t h[4] = {1, 2, 3, 4};
  float f[4] = {1, 2, 3, 4};
  const VectorClass& c = GetParam();
  // Counts of 0, -1 and INT32_MIN come with null weights and rings, so a pass has to return before
  // it touches any pointer. The sums of 10 below hold only if no sample was changed.
  for (int32_t count : {0, -1, INT32_MIN}) {
    for (auto fn : {c.u8.columnFlat, c.u8.columnC3in4}) {
      fn(b, count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    for (auto fn : {c.u16.columnFlat, c.u16.columnC3in4}) {
      fn(h, count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    for (auto fn : {c.f32.columnFlat, c.f32.columnC3in4}) {
      fn(f, count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
  EXPECT_EQ(b[0] + b[1] + b[2] + b[3], 10);
  EXPECT_EQ(h[0] + h[1] + h[2] + h[3], 10);
  EXPECT_EQ(f[0] + f[1] + f[2] + f[3], 10.0f);
}

template <typename T>
void CheckRowsEndingAtGuardPages(const VectorClass& cls) {
  // Ring rows and destination rows that end where the next page faults, for counts
  // that leave one to three single samples after the groups.
  for (bool c3in4 : {false, true}) {
    for (int32_t count : {1, 2, 3, 5, 6, 7}) {
      // C3in4 rings hold three floats per group, so count 7 needs 21 floats per ring.
      const size_t floats = c3in4 ? 3 * count : count;
      std::vector<std::unique_ptr<GuardedBlock>> blocks;
      const float* r[6];
      for (int k = 0; k < 6; ++k) {
        blocks.push_back(std::make_unique<GuardedBlock>(floats * 4));
        float* ring = blocks.back()->Tail<float>(floats);
        for (size_t i = 0; i < floats; ++i) ring[i] = 10.0f * (k + 1);
        r[k] = ring;
      }
      // The destination block holds exactly the samples written, four per group in C3in4, so the
      // last store ends at the guard page.
      blocks.push_back(std::make_unique<GuardedBlock>(sizeof(T) * (c3in4 ? 4 * count : count)));
      T* dst = blocks.back()->Tail<T>(c3in4 ? 4 * count : count);
      // Half of ring 0 (10) plus half of ring 1 (20) gives 15 for every sample, and sample 0 is
      // checked.
      const float w[6] = {0.5f, 0.5f, 0, 0, 0, 0};
      (c3in4 ? cls.Of<T>().columnC3in4 : cls.Of<T>().columnFlat)(dst, count, w, r[0], r[1], r[2],
                                                                 r[3], r[4], r[5]);
      EXPECT_EQ(dst[0], T(15));
    }
  }
}

TEST_P(VectorColumnPass, RowsEndingAtAGuardPage) {
  // All three sample types are run against the guarded layout.
  CheckRowsEndingAtGuardPages<uint8_t>(GetParam());
  CheckRowsEndingAtGuardPages<uint16_t>(GetParam());
  CheckRowsEndingAtGuardPages<float>(GetParam());
}

TOMELET_INSTANTIATE_FOR_VECTOR_CLASSES(VectorColumnPass);

}  // namespace
}  // namespace tomelet::test
