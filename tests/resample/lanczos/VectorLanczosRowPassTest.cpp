// Lanczos row passes of the vector classes: runs and association of the edge columns,
// the one call of the six-tap pass for the interior run, and the single-precision model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "resample/separable/SixTapPasses.h"
#include "tests/resample/lanczos/VectorClasses.h"

namespace tomelet::test {
namespace {

const float kTiny30 = std::ldexp(1.0f, -30);
const float kTiny25 = std::ldexp(1.0f, -25);

// A row with two pixels left of the region's first column (pixel 0) and b pixels from it.
template <typename T>
struct Row {
  int s;
  std::vector<T> samples;
  Row(int stride, int32_t b) : s(stride), samples(static_cast<size_t>(b + 2) * stride, T(0)) {}
  T* Region() { return samples.data() + 2 * s; }
  void SetPixel(int n, T v) { std::fill_n(Region() + n * s, s, v); }
};

// One column centred on pixel p; every float of the column must equal `want`.
template <typename T>
void ExpectColumn(const VectorClass& cls, Layout l, Row<T>& row, int32_t p, const float (&w)[6],
                  int32_t left, int32_t b, float want, const char* what) {
  const int32_t offset = p * row.s;
  PlacedFloats weights(6, 0);
  std::copy(w, w + 6, weights.data());
  PlacedFloats ring(8, 0);
  std::fill_n(ring.data(), 8, -7.0f);
  RunLanczos(cls.Of<T>(), l, row.Region(), &offset, weights.data(), ring.data(), 1, left, b);
  for (int c = 0; c < Floats(l); ++c) {
    EXPECT_TRUE(SameBits(ring[c], want))
        << what << " " << Name(l) << " float " << c << ": " << ring[c] << " against " << want;
  }
  EXPECT_EQ(ring[Floats(l)], -7.0f) << what << " " << Name(l);
}

template <typename T>
void CheckEdgeAssociation(const VectorClass& cls) {
  const int32_t b = 10;
  for (Layout l : kLayouts) {
    const bool one = l == Layout::C1;
    {  // Run 6: merged weight ((w2 + w3) + w5) + w4 keeps 2^-30.
      Row<T> row(Stride(l), b);
      row.SetPixel(b - 1, T(1));
      ExpectColumn(cls, l, row, b - 1, {0, 0, 0.5f, 0.5f, kTiny30, -1}, 2, b, kTiny30, "run 6");
    }
    {  // Run 5: (w3 + w5) + w4 loses 2^-30; the one-sample layout adds (w3 + w4) + w5.
      Row<T> row(Stride(l), b);
      row.SetPixel(b - 1, T(1));
      ExpectColumn(cls, l, row, b - 2, {0, 0, 0, 1, -1, kTiny30}, 2, b, one ? kTiny30 : 0.0f,
                   "run 5");
    }
    {  // Run 2: tap 5 before tap 4 keeps 2^-25; the one-sample layout, in order, loses it.
      Row<T> row(Stride(l), b);
      for (int n = 1; n <= 4; ++n) row.SetPixel(n, T(1));
      ExpectColumn(cls, l, row, 1, {0, 0, 1, 0, kTiny25, -1}, 0, b, one ? 0.0f : kTiny25, "run 2");
    }
    {  // Runs 1 and 2a: tap 5 before tap 4 keeps 2^-30.
      Row<T> row(Stride(l), b);
      for (int n = 1; n <= 3; ++n) row.SetPixel(n, T(1));
      ExpectColumn(cls, l, row, 0, {0, 0, 0, 1, kTiny30, -1}, 0, b, kTiny30, "run 1");
      ExpectColumn(cls, l, row, 0, {0, 0, 0, 1, kTiny30, -1}, 1, b, kTiny30, "run 2a");
    }
  }
}

using VectorLanczosRowPass = VectorClassTest;

TEST_P(VectorLanczosRowPass, EdgeColumnsAssociateAsSpecifiedPerLayout) {
  CheckEdgeAssociation<uint8_t>(GetParam());
  CheckEdgeAssociation<uint16_t>(GetParam());
  CheckEdgeAssociation<float>(GetParam());
}

TEST_P(VectorLanczosRowPass, InteriorRunIsOneCallOfTheSixTapPass) {
  // b = 10, nothing left of the region, centres 0, 0, 1, 2, ... 9, 9: columns 3 to 7
  // (p = 2 ... 6) are the interior run. In a one-sample six-tap call the grouping of a
  // column follows its place in the pairs of that call, and the weights below give 0 in
  // grouping A and 2^-30 in grouping B: one call from column 3, whose weights lie 8
  // bytes past a 16-byte boundary, gives B, A, B, A and a lone A.
  const int32_t b = 10, width = 12;
  const int32_t centres[width] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  std::vector<uint8_t> row(b);
  for (int n = 0; n < b; ++n) row[n] = n % 2 == 0 ? 1 : 0;
  PlacedFloats weights(6 * width, 0);
  for (int j = 0; j < width; ++j) {
    // Even centres: taps 0, 2, 4 read even pixels; odd centres: taps 1, 3, 5 do.
    const float even[6] = {1, 0, -1, 0, kTiny30, 0}, odd[6] = {0, 1, 0, -1, 0, kTiny30};
    std::copy_n(centres[j] % 2 == 0 ? even : odd, 6, weights.data() + 6 * j);
  }
  PlacedFloats ring(width, 0), expected(width, 0);
  GetParam().u8.lanczosC1(row.data(), centres, weights.data(), ring.data(), width, 0, b);
  ModelLanczosRowSingle(row.data(), 1, 1, centres, weights.data(), expected.data(), width, 0, b);
  const float interior[5] = {kTiny30, 0, kTiny30, 0, 0};
  for (int j = 0; j < width; ++j) {
    EXPECT_TRUE(SameBits(ring[j], expected[j])) << "column " << j;
    if (j >= 3 && j <= 7) {
      EXPECT_TRUE(SameBits(ring[j], interior[j - 3])) << "column " << j;
    }
  }
}

template <typename T>
void CheckAgainstModel(const VectorClass& cls, uint32_t seed) {
  std::mt19937 rng(seed);
  for (Layout l : kLayouts) {
    const int s = Stride(l), g = Floats(l);
    for (int32_t left : {-1, 0, 1, 2, 7}) {
      for (int32_t width = 1; width <= 40; ++width) {
        for (size_t weightOffset : {0u, 8u}) {
          const int32_t b =
              std::max<int32_t>(left == 0 ? 5 : 4, 3 + static_cast<int32_t>(rng() % 40));
          Row<T> row(s, b);
          for (T& x : row.samples) x = RandomSample<T>(rng);
          // Centres not decreasing over 0 ... b - 1, the edges often included.
          std::vector<int32_t> centres(width);
          for (int32_t& p : centres) p = static_cast<int32_t>(rng() % b);
          if (width > 2) {
            centres[0] = 0;
            centres[width - 1] = b - 1;
          }
          std::sort(centres.begin(), centres.end());
          for (int32_t& p : centres) p *= s;
          PlacedFloats weights(6 * width, weightOffset);
          for (int i = 0; i < 6 * width; ++i) {
            weights[i] = std::uniform_real_distribution<float>(-0.3f, 1.1f)(rng);
          }
          PlacedFloats ring(g * width + 4, 0), expected(g * width + 4, 0);
          std::fill_n(ring.data(), g * width + 4, -7.0f);
          std::fill_n(expected.data(), g * width + 4, -7.0f);
          RunLanczos(cls.Of<T>(), l, row.Region(), centres.data(), weights.data(), ring.data(),
                     width, left, b);
          ModelLanczosRowSingle(row.Region(), s, g, centres.data(), weights.data(), expected.data(),
                                width, left, b);
          for (int i = 0; i < g * width + 4; ++i) {
            ASSERT_TRUE(SameBits(ring[i], expected[i]))
                << Name(l) << " left " << left << " b " << b << " width " << width << " weights +"
                << weightOffset << " float " << i << ": " << ring[i] << " against " << expected[i];
          }
        }
      }
    }
  }
}

TEST_P(VectorLanczosRowPass, MatchesTheSinglePrecisionModel) {
  CheckAgainstModel<uint8_t>(GetParam(), 31);
  CheckAgainstModel<uint16_t>(GetParam(), 32);
  CheckAgainstModel<float>(GetParam(), 33);
  CheckAgainstModel<float>(GetParam(), 33);
}

template <typename T>
void CheckNegativeLeftCount(const VectorClass& cls, uint32_t seed) {
  // A left count below 0 is neither 0 nor 1: pixels -2 and -1 are read, and centres 0
  // and 1 are interior columns like any other, not columns that end the pass.
  std::mt19937 rng(seed);
  for (Layout l : kLayouts) {
    WalkFromTheLeft<T> walk(l, rng);
    const int n = walk.g * walk.width() + 1;
    for (int32_t left : {-1, -2, INT32_MIN}) {
      PlacedFloats ring(n, 0), expected(n, 0);
      std::fill_n(ring.data(), n, -7.0f);
      std::fill_n(expected.data(), n, -7.0f);
      RunLanczos(cls.Of<T>(), l, walk.Region(), walk.offsets.data(), walk.weights.data(), ring.data(),
                 walk.width(), left, walk.kB);
      ModelLanczosRowSingle(walk.Region(), walk.s, walk.g, walk.offsets.data(), walk.weights.data(),
                            expected.data(), walk.width(), left, walk.kB);
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(SameBits(ring[i], expected[i]))
            << Name(l) << " left " << left << " float " << i << ": " << ring[i] << " against " << expected[i];
    }
  }
}

TEST_P(VectorLanczosRowPass, NegativeLeftCountReadsThePixelsLeftOfTheRegion) {
  CheckNegativeLeftCount<uint8_t>(GetParam(), 41);
  CheckNegativeLeftCount<uint16_t>(GetParam(), 42);
  CheckNegativeLeftCount<float>(GetParam(), 43);
}

TEST_P(VectorLanczosRowPass, ColumnsOutsideTheRunsAreLeftAlone) {
  Row<uint8_t> row(1, 9);
  for (int n = -2; n < 9; ++n) row.Region()[n] = static_cast<uint8_t>(10 * (n + 3));
  PlacedFloats weights(24, 0);
  for (int j = 0; j < 4; ++j) weights[6 * j + 2] = 1.0f;
  PlacedFloats ring(4, 0);
  auto run = [&](std::vector<int32_t> centres, int32_t left, int32_t b) {
    std::fill_n(ring.data(), 4, -1.0f);
    GetParam().u8.lanczosC1(row.Region(), centres.data(), weights.data(), ring.data(),
                            static_cast<int32_t>(centres.size()), left, b);
    return std::vector<float>(ring.data(), ring.data() + 4);
  };
  // A centre going back after the right-edge runs began, or past the image, ends the pass.
  EXPECT_EQ(run({3, 7, 4, 5}, 2, 9), (std::vector<float>{60, 100, -1, -1}));
  EXPECT_EQ(run({3, 9, 4, 5}, 2, 9), (std::vector<float>{60, -1, -1, -1}));
  EXPECT_EQ(run({}, 2, 9), (std::vector<float>{-1, -1, -1, -1}));
  // As the generic pass: outside the callers' guarantees nothing outside the row is read.
  EXPECT_EQ(run({0, 1, 0, 2}, 0, 9), (std::vector<float>{30, 40, -1, -1}));
  EXPECT_EQ(run({0, 1, 2, 3}, 0, 4), (std::vector<float>{-1, -1, -1, -1}));
}

template <typename T>
void CheckRowEndingAtGuardPage(const VectorClass& cls) {
  // The region's row is the image's whole row and ends at a page that faults: the
  // interior run's last tap and the right-edge runs read up to its last sample only.
  for (Layout l : kLayouts) {
    const int s = Stride(l), g = Floats(l);
    const int32_t b = 12;
    GuardedBlock block(b * s * sizeof(T));
    T* row = block.Tail<T>(b * s);
    for (int i = 0; i < b * s; ++i) row[i] = static_cast<T>(i % 5 + 1);
    std::vector<int32_t> centres;
    for (int32_t p = 0; p < b; ++p) centres.push_back(p * s);
    PlacedFloats weights(6 * b, 0);
    for (int i = 0; i < 6 * b; ++i) weights[i] = 1.0f / 6;
    PlacedFloats ring(g * b, 0), expected(g * b, 0);
    RunLanczos(cls.Of<T>(), l, row, centres.data(), weights.data(), ring.data(), b, 0, b);
    ModelLanczosRowSingle(row, s, g, centres.data(), weights.data(), expected.data(), b, 0, b);
    for (int i = 0; i < g * b; ++i)
      EXPECT_TRUE(SameBits(ring[i], expected[i])) << Name(l) << " " << i;
  }
}

TEST_P(VectorLanczosRowPass, RowsEndingAtAGuardPageAreReadOnlyToTheirEnd) {
  CheckRowEndingAtGuardPage<uint8_t>(GetParam());
  CheckRowEndingAtGuardPage<uint16_t>(GetParam());
  CheckRowEndingAtGuardPage<float>(GetParam());
}

TOMELET_INSTANTIATE_FOR_VECTOR_CLASSES(VectorLanczosRowPass);

}  // namespace
}  // namespace tomelet::test
