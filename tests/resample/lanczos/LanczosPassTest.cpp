// Lanczos row pass and six-tap column pass, called directly.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "resample/separable/SixTapPasses.h"
#include "tests/resample/lanczos/VectorClasses.h"

namespace tomelet {
namespace {

using Weights6 = std::array<float, 6>;

std::vector<float> RepeatWeights(const Weights6& w, int columns) {
  std::vector<float> out;
  for (int j = 0; j < columns; ++j) out.insert(out.end(), w.begin(), w.end());
  return out;
}

// One 8-bit C1 row of `left` pixels left of the region and `b` pixels from its first
// column to the right edge; pixel n (n from -left) holds 10 * (n + 3).
struct Row8 {
  std::vector<uint8_t> pixels;
  int left;
  Row8(int leftPixels, int b) : left(leftPixels) {
    for (int n = -leftPixels; n < b; ++n) pixels.push_back(static_cast<uint8_t>(10 * (n + 3)));
  }
  const uint8_t* Region() const { return pixels.data() + left; }
  static float P(int n) { return static_cast<float>(10 * (n + 3)); }
};

std::vector<float> FilterC1(const Row8& row, const std::vector<int32_t>& centres,
                            const Weights6& w, int32_t leftAvailable, int32_t b) {
  const int n = static_cast<int>(centres.size());
  std::vector<float> weights = RepeatWeights(w, n);
  std::vector<float> ring(n, -1.0f);
  LanczosRowPass_8u_C1(row.Region(), centres.data(), weights.data(), ring.data(), n,
                       leftAvailable, b);
  return ring;
}

TEST(LanczosRowPass, CentreWeightReproducesEveryRunIncludingEdges) {
  const int32_t b = 9;
  for (int32_t left : {0, 1, 2, 5}) {
    Row8 row(left, b);
    std::vector<int32_t> centres = {0, 0, 1, 2, 3, 4, 5, 6, 6, 7, 8};
    std::vector<float> ring = FilterC1(row, centres, {0, 0, 1, 0, 0, 0}, left, b);
    for (size_t j = 0; j < centres.size(); ++j) {
      EXPECT_EQ(ring[j], Row8::P(centres[j])) << "left " << left << " column " << j;
    }
  }
}

TEST(LanczosRowPass, FirstTapReadsTheLeftEdgeAsFarAsItExists) {
  const int32_t b = 9;
  std::vector<int32_t> centres = {0, 1, 2, 3, 6, 7, 8};
  struct Case {
    int32_t left;
    std::vector<int> expectedPixel;
  } cases[] = {
      {0, {0, 0, 0, 1, 4, 5, 6}},    // runs 1 and 2 merge taps 0..2 / 0..1 into pixel 0
      {1, {-1, -1, 0, 1, 4, 5, 6}},  // run 2a: taps 0 and 1 read pixel -1
      {2, {-2, -1, 0, 1, 4, 5, 6}},  // the two pixels left of the region exist
  };
  for (const Case& c : cases) {
    Row8 row(c.left, b);
    std::vector<float> ring = FilterC1(row, centres, {1, 0, 0, 0, 0, 0}, c.left, b);
    for (size_t j = 0; j < centres.size(); ++j) {
      EXPECT_EQ(ring[j], Row8::P(c.expectedPixel[j])) << "left " << c.left << " col " << j;
    }
  }
}

// The walk of the generic pass in double, each column's run following from its centre
// pixel p; only a left count of 0 or 1 changes it.
template <typename T>
float ModelGenericColumn(const T* region, int64_t s, int c, int64_t p, const float* wf, int32_t left,
                         int32_t b) {
  auto P = [&](int64_t n) { return static_cast<double>(region[n * s + c]); };
  const double w0 = wf[0], w1 = wf[1], w2 = wf[2], w3 = wf[3], w4 = wf[4], w5 = wf[5];
  double v;
  if (left == 0 && p == 0) {
    v = ((P(1) * w3 + P(2) * w4) + P(3) * w5) + P(0) * ((w0 + w1) + w2);
  } else if (left == 0 && p == 1) {
    v = (((P(1) * w2 + P(2) * w3) + P(3) * w4) + P(4) * w5) + P(0) * (w0 + w1);
  } else if (left == 1 && p == 0) {
    v = (((P(0) * w2 + P(1) * w3) + P(2) * w4) + P(3) * w5) + P(-1) * (w0 + w1);
  } else if (p <= b - 4) {
    v = ((((P(p - 2) * w0 + P(p - 1) * w1) + P(p) * w2) + P(p + 1) * w3) + P(p + 2) * w4) + P(p + 3) * w5;
  } else if (p == b - 3) {
    v = (((P(p - 2) * w0 + P(p - 1) * w1) + P(p) * w2) + P(p + 1) * w3) + P(b - 1) * (w4 + w5);
  } else if (p == b - 2) {
    v = ((P(p - 2) * w0 + P(p - 1) * w1) + P(p) * w2) + P(b - 1) * ((w3 + w4) + w5);
  } else {
    v = (P(p - 2) * w0 + P(p - 1) * w1) + P(b - 1) * (((w2 + w3) + w4) + w5);
  }
  return static_cast<float>(v);
}

template <typename T>
test::TypedPasses<T> GenericLanczosPasses() {
  test::TypedPasses<T> p{};
  if constexpr (sizeof(T) == 1) {
    p.lanczosC4 = LanczosRowPass_8u_C4, p.lanczosC3 = LanczosRowPass_8u_C3, p.lanczosC1 = LanczosRowPass_8u_C1;
  } else if constexpr (sizeof(T) == 2) {
    p.lanczosC4 = LanczosRowPass_16u_C4, p.lanczosC3 = LanczosRowPass_16u_C3, p.lanczosC1 = LanczosRowPass_16u_C1;
  } else {
    p.lanczosC4 = LanczosRowPass_32f_C4, p.lanczosC3 = LanczosRowPass_32f_C3, p.lanczosC1 = LanczosRowPass_32f_C1;
  }
  return p;
}

// Classes 0 and 1 share these passes. A left count below 0 is neither 0 nor 1: pixels
// -2 and -1 are read, and centres 0 and 1 are interior columns, not the end of the pass.
// Counts 0, 1 and 2 run through the same model as a check on it.
template <typename T>
void CheckGenericAgainstWalk(uint32_t seed) {
  using namespace test;
  std::mt19937 rng(seed);
  for (Layout l : kLayouts) {
    WalkFromTheLeft<T> walk(l, rng);
    const int g = walk.g, width = walk.width();
    for (int32_t left : {-1, -2, INT32_MIN, 0, 1, 2}) {
      std::vector<float> ring(g * width + 1, -7.0f);
      RunLanczos(GenericLanczosPasses<T>(), l, walk.Region(), walk.offsets.data(), walk.weights.data(), ring.data(),
                 width, left, walk.kB);
      for (int32_t j = 0; j < width; ++j)
        for (int c = 0; c < g; ++c) {
          const float want = ModelGenericColumn(walk.Region(), walk.s, c, walk.centres[j],
                                                walk.weights.data() + 6 * j, left, walk.kB);
          EXPECT_TRUE(SameBits(ring[j * g + c], want))
              << Name(l) << " left " << left << " column " << j << " float " << c << ": " << ring[j * g + c]
              << " against " << want;
        }
      EXPECT_EQ(ring[g * width], -7.0f) << Name(l) << " left " << left;
    }
  }
}

TEST(LanczosRowPass, NegativeLeftCountFollowsTheWalkLikeAnyOtherCount) {
  CheckGenericAgainstWalk<uint8_t>(51);
  CheckGenericAgainstWalk<uint16_t>(52);
  CheckGenericAgainstWalk<float>(53);
}

TEST(LanczosRowPass, LastTapReadsTheRightEdge) {
  const int32_t b = 9;
  Row8 row(2, b);
  std::vector<int32_t> centres = {0, 1, 2, 5, 6, 7, 8};
  std::vector<float> ring = FilterC1(row, centres, {0, 0, 0, 0, 0, 1}, 2, b);
  const int expected[] = {3, 4, 5, 8, 8, 8, 8};
  for (size_t j = 0; j < centres.size(); ++j) EXPECT_EQ(ring[j], Row8::P(expected[j]));
}

TEST(LanczosRowPass, NarrowRowsTakeOnlyTheEdgeRuns) {
  // b = 5 with nothing to the left: p = 0..4 take runs 1, 2, 4, 5, 6 (no interior run);
  // b = 4 with one pixel to the left: runs 2a, 4, 5, 6. Equal weights show the merges.
  const Weights6 flat = {1, 1, 1, 1, 1, 1};
  {
    Row8 row(0, 5);
    std::vector<float> ring = FilterC1(row, {0, 1, 2, 3, 4}, flat, 0, 5);
    // Taps read pixels clamped to 0..4.
    const int taps[5][6] = {{0, 0, 0, 1, 2, 3}, {0, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 4},
                            {1, 2, 3, 4, 4, 4}, {2, 3, 4, 4, 4, 4}};
    for (int j = 0; j < 5; ++j) {
      float sum = 0;
      for (int t : taps[j]) sum += Row8::P(t);
      EXPECT_EQ(ring[j], sum) << j;
    }
  }
  {
    Row8 row(1, 4);
    std::vector<float> ring = FilterC1(row, {0, 1, 2, 3}, flat, 1, 4);
    const int taps[4][6] = {
        {-1, -1, 0, 1, 2, 3}, {-1, 0, 1, 2, 3, 3}, {0, 1, 2, 3, 3, 3}, {1, 2, 3, 3, 3, 3}};
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int t : taps[j]) sum += Row8::P(t);
      EXPECT_EQ(ring[j], sum) << j;
    }
  }
}

TEST(LanczosRowPass, MergedEdgeWeightsAreSummedBeforeTheyMultiply) {
  // With taps 0..2 merged into pixel 0, the edge product is P(0) x (w0 + w1 + w2) and
  // is added last: for these weights the exact result is 0.75 P(0) + 0.25 P(1).
  Row8 row(0, 9);
  std::vector<float> ring = FilterC1(row, {0}, {0.25f, 0.25f, 0.25f, 0.25f, 0, 0}, 0, 9);
  EXPECT_EQ(ring[0], 0.75f * Row8::P(0) + 0.25f * Row8::P(1));
}

TEST(LanczosRowPass, SumsInDoubleAndRoundsOnce) {
  // 1 + 2^-30 - 1 is 2^-30 in double; float partial sums would lose it.
  const float tiny = std::ldexp(1.0f, -30);
  std::vector<float> src = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
  std::vector<int32_t> centres = {4};
  std::vector<float> weights = {0, 1, tiny, -1, 0, 0};
  float ring = -1;
  LanczosRowPass_32f_C1(src.data(), centres.data(), weights.data(), &ring, 1, 0, 10);
  EXPECT_EQ(ring, tiny);
}

TEST(LanczosRowPass, C3WithFourChannelsSkipsTheFourthSample) {
  // Pixels of four samples; the fourth holds NaN and must not reach the ring.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> src;
  for (int n = 0; n < 10; ++n) {
    src.insert(src.end(), {float(n), float(10 * n), float(100 * n), nan});
  }
  std::vector<int32_t> centres = {0, 4 * 3, 4 * 9};
  std::vector<float> weights = RepeatWeights({0.5f, 0, 0.5f, 0, 0, 0}, 3);
  std::vector<float> ring(9, -1.0f);
  LanczosRowPass_32f_C3(src.data(), 4, centres.data(), weights.data(), ring.data(), 3, 0,
                        10);
  const std::vector<float> expected = {0, 0, 0, 2, 20, 200, 8, 80, 800};
  EXPECT_EQ(ring, expected);
}

TEST(LanczosRowPass, C4AndSixteenBitSamplesAboveHalfRange) {
  std::vector<uint16_t> src;
  for (int n = 0; n < 8; ++n) {
    src.insert(src.end(), {uint16_t(60000 + n), uint16_t(n), uint16_t(40000), uint16_t(65535)});
  }
  std::vector<int32_t> centres = {4 * 2, 4 * 7};
  std::vector<float> weights = RepeatWeights({0, 0, 1, 0, 0, 0}, 2);
  std::vector<float> ring(8, -1.0f);
  LanczosRowPass_16u_C4(src.data(), centres.data(), weights.data(), ring.data(), 2, 0, 8);
  const std::vector<float> expected = {60002, 2, 40000, 65535, 60007, 7, 40000, 65535};
  EXPECT_EQ(ring, expected);
}

TEST(LanczosRowPass, ColumnsOutsideTheRunsAreLeftAlone) {
  Row8 row(2, 9);
  // Zero width writes nothing; a centre past the image, or one going back after the
  // right-edge runs began, ends the pass.
  std::vector<float> ring = FilterC1(row, {}, {0, 0, 1, 0, 0, 0}, 2, 9);
  EXPECT_TRUE(ring.empty());
  ring = FilterC1(row, {3, 7, 4, 5}, {0, 0, 1, 0, 0, 0}, 2, 9);
  EXPECT_EQ(ring[0], Row8::P(3));
  EXPECT_EQ(ring[1], Row8::P(7));
  EXPECT_EQ(ring[2], -1.0f);
  EXPECT_EQ(ring[3], -1.0f);
  // Outside the callers' guarantees nothing outside the row is read: a centre that goes
  // back to pixel 0 with nothing left of it, or an edge too close for runs 1 and 2.
  Row8 flush(0, 9);
  ring = FilterC1(flush, {0, 1, 0, 2}, {0, 0, 1, 0, 0, 0}, 0, 9);
  EXPECT_EQ(ring, (std::vector<float>{Row8::P(0), Row8::P(1), -1.0f, -1.0f}));
  Row8 narrow(0, 4);
  ring = FilterC1(narrow, {0, 1, 2, 3}, {0, 0, 1, 0, 0, 0}, 0, 4);
  EXPECT_EQ(ring, std::vector<float>(4, -1.0f));
}

// ---- Column pass ---------------------------------------------------------------------

struct Rings {
  std::vector<float> r[6];
  explicit Rings(size_t n) {
    for (auto& v : r) v.assign(n, 0.0f);
  }
};

template <typename T, typename Fn>
std::vector<T> Combine(Fn fn, const std::vector<float>& ring0, const Weights6& w,
                       size_t dstSamples, T fill, int32_t count) {
  Rings rings(ring0.size());
  rings.r[0] = ring0;
  for (int k = 1; k < 6; ++k) rings.r[k].assign(ring0.size(), 1000.0f);  // weight 0
  std::vector<T> dst(dstSamples, fill);
  fn(dst.data(), count, w.data(), rings.r[0].data(), rings.r[1].data(), rings.r[2].data(),
     rings.r[3].data(), rings.r[4].data(), rings.r[5].data());
  return dst;
}

TEST(SixTapColumnPass, EightBitRoundsHalfUpAndClamps) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> in = {7.5f, 2.5f, 7.4999f, -0.6f, -3.0f, 255.6f, 300.0f,
                                 nan,  inf,  -inf,    3e9f,  0.49999988f};
  const std::vector<uint8_t> expected = {8, 3, 7, 0, 0, 255, 255, 0, 0, 0, 0, 0};
  auto out = Combine<uint8_t>(SixTapColumnPass_8u, in, {1, 0, 0, 0, 0, 0}, in.size(), 77,
                              static_cast<int32_t>(in.size()));
  EXPECT_EQ(out, expected);
  auto sse = Combine<uint8_t>(SixTapColumnPass_8u_Sse, in, {1, 0, 0, 0, 0, 0}, in.size(), 77,
                              static_cast<int32_t>(in.size()));
  EXPECT_EQ(sse, expected);
}

TEST(SixTapColumnPass, SixteenBitClampsAndNaNGivesZero) {
  const std::vector<float> in = {65535.4f, 70000.0f, -1.0f, 32767.5f,
                                 std::numeric_limits<float>::quiet_NaN()};
  const std::vector<uint16_t> expected = {65535, 65535, 0, 32768, 0};
  for (auto fn : {SixTapColumnPass_16u, SixTapColumnPass_16u_Sse}) {
    EXPECT_EQ(Combine<uint16_t>(fn, in, {1, 0, 0, 0, 0, 0}, in.size(), 9, 5), expected);
  }
}

TEST(SixTapColumnPass, FloatStoresTheSumUnclamped) {
  const std::vector<float> in = {-12.25f, 300.0f, std::numeric_limits<float>::quiet_NaN()};
  auto out = Combine<float>(SixTapColumnPass_32f, in, {1, 0, 0, 0, 0, 0}, 3, 0.0f, 3);
  EXPECT_EQ(out[0], -12.25f);
  EXPECT_EQ(out[1], 300.0f);
  EXPECT_TRUE(std::isnan(out[2]));
}

TEST(SixTapColumnPass, AddsTheSixRowsInOrderInDouble) {
  // In double the 2^-30 survives the cancellation; then the single rounding to float.
  const float tiny = std::ldexp(1.0f, -30);
  Rings rings(1);
  const float values[6] = {1.0f, tiny, -1.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 6; ++k) rings.r[k][0] = values[k];
  const Weights6 w = {1, 1, 1, 1, 1, 1};
  float out = -1;
  SixTapColumnPass_32f(&out, 1, w.data(), rings.r[0].data(), rings.r[1].data(),
                       rings.r[2].data(), rings.r[3].data(), rings.r[4].data(),
                       rings.r[5].data());
  EXPECT_EQ(out, tiny);
}

TEST(SixTapColumnPass, C3in4WritesThreeSamplesPerPixelAndKeepsTheFourth) {
  for (int32_t count = 0; count <= 4; ++count) {
    std::vector<float> ring;
    for (int i = 0; i < 3 * 4; ++i) ring.push_back(static_cast<float>(i + 1));
    auto out = Combine<uint8_t>(SixTapColumnPass_8u_C3in4, ring, {1, 0, 0, 0, 0, 0}, 16,
                                200, count);
    for (int p = 0; p < 4; ++p) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t want = (c < 3 && p < count) ? static_cast<uint8_t>(3 * p + c + 1) : 200;
        EXPECT_EQ(out[4 * p + c], want) << "count " << count << " pixel " << p << " c " << c;
      }
    }
  }
  auto f = Combine<float>(SixTapColumnPass_32f_C3in4, {1, 2, 3}, {1, 0, 0, 0, 0, 0}, 4, -5.0f,
                          1);
  EXPECT_EQ(f, (std::vector<float>{1, 2, 3, -5}));
  auto u = Combine<uint16_t>(SixTapColumnPass_16u_C3in4_Sse, {1, 2, 3}, {1, 0, 0, 0, 0, 0}, 4,
                             7, 1);
  EXPECT_EQ(u, (std::vector<uint16_t>{1, 2, 3, 7}));
}

TEST(SixTapColumnPass, NonPositiveCountWritesNothing) {
  auto out = Combine<uint8_t>(SixTapColumnPass_8u, {5, 5}, {1, 0, 0, 0, 0, 0}, 2, 9, -3);
  EXPECT_EQ(out, (std::vector<uint8_t>{9, 9}));
}

}  // namespace
}  // namespace tomelet
