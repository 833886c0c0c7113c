// Six-tap row passes of the vector classes against the single-precision model, the
// grouping vectors that pin their order of addition, and their reads at a row's end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/resample/lanczos/VectorClasses.h"

namespace tomelet::test {
namespace {

// Single precision keeps 24 significant bits, so 2^-30 added to 1 or -1 is lost while added to 0
// it survives; the grouping checks below rest on that.
const float kTiny = std::ldexp(1.0f, -30);

// Six weights per column, in column order, drawn from -0.4 to 1.2 so that negative lobes occur.
std::vector<float> RandomWeights(std::mt19937& rng, int columns) {
  std::uniform_real_distribution<float> d(-0.4f, 1.2f);
  std::vector<float> w(6 * columns);
  for (float& x : w) x = d(rng);
  return w;
}

using SixTapRowPass = VectorClassTest;

// Compares a pass bit for bit with the model, for every layout, counts 1 to 40 and weights at 0 or
// 8 bytes past a 32-byte boundary. ASSERT returns at the first mismatch.
template <typename T>
void CheckAgainstModel(const VectorClass& cls, uint32_t seed) {
  std::mt19937 rng(seed);
  for (Layout l : kLayouts) {
    const int s = Stride(l), g = Floats(l);
    for (int32_t count = 1; count <= 40; ++count) {
      for (size_t weightOffset : {0u, 8u}) {
        // Twelve pixels beyond the columns leave room for centres from 2 to pixels - 4, so taps p
        // - 2 to p + 3 stay in the row.
        const int pixels = count + 12;
        std::vector<T> row(static_cast<size_t>(pixels) * s);
        for (T& x : row) x = RandomSample<T>(rng);
        // Centres from pixel 2 on, not decreasing, repeats and jumps mixed.
        std::vector<int32_t> offsets(count);
        int32_t p = 2;
        for (int32_t k = 0; k < count; ++k) {
          offsets[k] = p * s;
          // Each step moves the centre 0, 1 or 2 pixels. The cap keeps tap p + 3 at or before the
          // last pixel: for count 1, pixels is 13 and p is at most 9, reading up to pixel 12.
          p = std::min<int32_t>(p + static_cast<int32_t>(rng() % 3), pixels - 4);
        }
        const std::vector<float> w = RandomWeights(rng, count);
        // For C1 the offset picks the grouping of each pair through ModelGroupingA; the other
        // layouts must give the same bits either way.
        PlacedFloats weights(w.size(), weightOffset);
        std::copy(w.begin(), w.end(), weights.data());
        // Four floats past the last column stay -7 in both buffers, so a write past the end shows
        // as a mismatch.
        PlacedFloats ring(g * count + 4, 0), expected(g * count + 4, 0);
        std::fill_n(ring.data(), g * count + 4, -7.0f);
        std::fill_n(expected.data(), g * count + 4, -7.0f);
        RunSixTap(cls.Of<T>(), l, row.data(), offsets.data(), weights.data(), ring.data(), count);
        ModelSixTapRow(row.data(), s, g, offsets.data(), weights.data(), expected.data(), count);
        for (int i = 0; i < g * count + 4; ++i) {
          ASSERT_EQ(BitsOf(ring[i]), BitsOf(expected[i]))
              << Name(l) << " count " << count << " weights +" << weightOffset << " float " << i
              << ": " << ring[i] << " against " << expected[i];
        }
      }
    }
  }
}

TEST_P(SixTapRowPass, MatchesTheSinglePrecisionModel) {
  CheckAgainstModel<uint8_t>(GetParam(), 11);
  CheckAgainstModel<uint16_t>(GetParam(), 12);
  CheckAgainstModel<float>(GetParam(), 13);
}

template <typename T>
void CheckPixelGrouping(const VectorClass& cls) {
  // Samples 1 at taps 0, 2 and 3; w0 = 1, w2 = -1, w3 = 2^-30. Left to right the sum
  // would be 2^-30; the pass adds (P0 + P1) + (P2 + P3), where 2^-30 is lost.
  for (Layout l : {Layout::C4, Layout::C3Packed, Layout::C3InFour}) {
    const int s = Stride(l), g = Floats(l);
    // The centre at pixel 2 makes taps 0 to 5 read pixels 0 to 5.
    std::vector<T> row(8 * s, T(0));
    for (int tap : {0, 2, 3}) std::fill_n(row.begin() + tap * s, s, T(1));
    const int32_t offset = 2 * s;
    PlacedFloats w(6, 0);
    const float weights[6] = {1, 0, -1, kTiny, 0, 0};
    std::copy(weights, weights + 6, w.data());
    PlacedFloats ring(4, 0);
    std::fill_n(ring.data(), 4, -7.0f);
    RunSixTap(cls.Of<T>(), l, row.data(), &offset, w.data(), ring.data(), 1);
    // With the pair grouping, (1 + 0) + (-1 + 2^-30) rounds to (1) + (-1), which is +0, so the
    // test also rejects -0.
    for (int c = 0; c < g; ++c) EXPECT_EQ(BitsOf(ring[c]), 0u) << Name(l) << " lane " << c;
    if (g == 3) {
      EXPECT_EQ(ring[3], -7.0f) << "C3 writes three floats";
    }
  }
}

TEST_P(SixTapRowPass, PixelLanesAddInPairs) {
  CheckPixelGrouping<uint8_t>(GetParam());
  CheckPixelGrouping<uint16_t>(GetParam());
  CheckPixelGrouping<float>(GetParam());
}

template <typename T>
std::vector<float> SingleGrouping(const VectorClass& cls, size_t weightOffset, int32_t count) {
  // Per column: samples 1 at taps 0, 2 and 4; w0 = 1, w2 = -1, w4 = 2^-30. Grouping A
  // ((P0 + P4) + P2) gives 0, grouping B ((P0 + P2) + P4) gives 2^-30.
  const T row[10] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  // Every column centres on sample 2, so its taps read samples 0 to 5.
  std::vector<int32_t> offsets(count, 2);
  PlacedFloats w(6 * count, weightOffset);
  for (int k = 0; k < count; ++k) {
    const float weights[6] = {1, 0, -1, 0, kTiny, 0};
    std::copy(weights, weights + 6, w.data() + 6 * k);
  }
  // One float past the last column catches a write beyond count.
  std::vector<float> ring(count + 1, -7.0f);
  cls.Of<T>().sixTapC1(row, offsets.data(), w.data(), ring.data(), count);
  return ring;
}

TEST_P(SixTapRowPass, OneSampleGroupingFollowsTheWeightsAddress) {
  // With two columns at offset 0, column 0's weights sit on a 16-byte boundary (A, giving 0) and
  // column 1's sit 24 bytes on (B, giving 2^-30). At offset 8 the two swap. A lone column takes A;
  // with three columns the pair gives 0 and 2^-30 and the last gives 0.
  const std::vector<float> aligned2 = {0, kTiny, -7}, offset2 = {kTiny, 0, -7};
  const std::vector<float> lone = {0, -7}, aligned3 = {0, kTiny, 0, -7};
  EXPECT_EQ(SingleGrouping<uint8_t>(GetParam(), 0, 2), aligned2);
  EXPECT_EQ(SingleGrouping<uint8_t>(GetParam(), 8, 2), offset2);
  EXPECT_EQ(SingleGrouping<uint16_t>(GetParam(), 0, 2), aligned2);
  EXPECT_EQ(SingleGrouping<float>(GetParam(), 8, 2), offset2);
  EXPECT_EQ(SingleGrouping<float>(GetParam(), 0, 1), lone);
  EXPECT_EQ(SingleGrouping<uint16_t>(GetParam(), 8, 1), lone);
  EXPECT_EQ(SingleGrouping<uint8_t>(GetParam(), 0, 3), aligned3);
}

TEST_P(SixTapRowPass, CountBelowOneReadsAndWritesNothing) {
  // Null tables and row: any read would fault.
  float ring[4] = {-7, -7, -7, -7};
  // The counts zero, minus one and the most negative value must all return before any table or row
  // is touched.
  for (int32_t count : {0, -1, INT32_MIN}) {
    for (Layout l : kLayouts) {
      RunSixTap<uint8_t>(GetParam().u8, l, nullptr, nullptr, nullptr, ring, count);
      RunSixTap<uint16_t>(GetParam().u16, l, nullptr, nullptr, nullptr, ring, count);
      RunSixTap<float>(GetParam().f32, l, nullptr, nullptr, nullptr, ring, count);
    }
  }
  for (float f : ring) EXPECT_EQ(f, -7.0f);
}

template <typename T>
void CheckRowEndingAtGuardPage(const VectorClass& cls) {
  // The last column's pixel p + 3 is the row's last pixel and the next byte faults.
  for (Layout l : kLayouts) {
    const int s = Stride(l), g = Floats(l);
    const int pixels = 9;
    // The row's last element is the final one before the protected page, so any read past it
    // faults.
    GuardedBlock block(pixels * s * sizeof(T));
    T* row = block.Tail<T>(pixels * s);
    for (int i = 0; i < pixels * s; ++i) row[i] = static_cast<T>(i % 7 + 1);
    // The last centre, pixels - 4, puts tap p + 3 on pixel 8, the row's last.
    const int32_t offsets[3] = {2 * s, 4 * s, (pixels - 4) * s};
    PlacedFloats w(18, 0);
    // A weight of one on tap 5 and zeros elsewhere make each column's value exactly its sample at
    // p + 3.
    for (int k = 0; k < 18; ++k) w[k] = (k % 6 == 5) ? 1.0f : 0.0f;  // the last tap only
    std::vector<float> ring(3 * g, -7.0f);
    RunSixTap(cls.Of<T>(), l, row, offsets, w.data(), ring.data(), 3);
    for (int c = 0; c < g; ++c) {
      EXPECT_EQ(ring[2 * g + c], static_cast<float>(row[(pixels - 1) * s + c])) << Name(l);
    }
  }
}

TEST_P(SixTapRowPass, RowsEndingAtAGuardPageAreReadOnlyToTheirEnd) {
  CheckRowEndingAtGuardPage<uint8_t>(GetParam());
  CheckRowEndingAtGuardPage<uint16_t>(GetParam());
  CheckRowEndingAtGuardPage<float>(GetParam());
}

// One instance per vector class, named after it; SetUp skips classes this processor cannot run.
TOMELET_INSTANTIATE_FOR_VECTOR_CLASSES(SixTapRowPass);

}  // namespace
}  // namespace tomelet::test
