// Row managers: the sliding windows give what filtering every row afresh gives, for any
// pattern of base rows, and bottom-up sources match top-down ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "resample/core/RowManagers.h"
#include "resample/separable/CubicPasses.h"
#include "resample/separable/LinearPasses.h"

namespace tomelet {
namespace {

// Compares the 8u cubic and linear row managers with a model that filters each destination row's
// source rows afresh. The runs use random nondecreasing base rows, three and four channels, and
// the C3in4 layout. Each run is then repeated on the same image stored bottom-up with a negative
// step, and must give identical bytes. Image supplies seeded pixels in packed rows plus their
// flipped copy, and BaseRows supplies the row pattern. Smaller direct tests cover a zero source
// step and the nearest-neighbour rows, which must copy samples bit for bit and leave other samples
// unchanged.
struct Image {
  int32_t width, height, channels;
  std::vector<uint8_t> pixels;
  Image(int32_t w, int32_t h, int32_t ch, uint32_t seed) : width(w), height(h), channels(ch) {
    std::mt19937 rng(seed);
    pixels.resize(static_cast<size_t>(w) * h * ch);
    for (auto& p : pixels) p = static_cast<uint8_t>(rng());
  }
  int32_t step() const { return width * channels; }
  // The same rows stored bottom-up.
  std::vector<uint8_t> Flipped() const {
    std::vector<uint8_t> out(pixels.size());
    for (int32_t y = 0; y < height; ++y) {
      std::copy_n(pixels.begin() + y * step(), step(), out.begin() + (height - 1 - y) * step());
    }
    return out;
  }
};

// Base rows that never decrease, with jumps of 0 to 5 rows, inside [lo, hi].
std::vector<int32_t> BaseRows(int32_t count, int32_t lo, int32_t hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> rows;
  int32_t r = lo;
  for (int32_t i = 0; i < count; ++i) {
    rows.push_back(r);
    // With one chance in six a step jumps 0 to 5 rows; otherwise it moves 0 or 1. So rows repeat,
    // advance by one and skip. The cap at hi keeps every window inside the image.
    r = std::min(hi, r + static_cast<int32_t>(rng() % 6 == 0 ? rng() % 6 : rng() % 2));
  }
  return rows;
}

TEST(CubicRows, WindowMatchesFilteringEveryRowAfresh) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const int32_t channels = seed % 2 ? 3 : 4;
    // Odd seeds use 3 channels and even seeds 4. Seeds divisible by 3 force layout 3, so seeds 6
    // and 12 run 4 channels as C3in4.
    const int32_t layout = seed % 3 == 0 ? 3 : channels;
    Image img(9, 40, channels, seed);
    const int32_t outW = 7, outH = 25;
    // Base rows from 1 to height - 3 leave one row above and two below each base, the four rows
    // the model filters.
    std::vector<int32_t> rows = BaseRows(outH, 1, img.height - 3, seed);
    std::vector<int32_t> rowOffsets, colOffsets;
    std::vector<float> rowFractions, colFractions;
    std::mt19937 rng(seed * 7);
    for (int32_t r : rows) {
      rowOffsets.push_back(r * img.step());
      // Row fractions span -1 to 2, beyond the unit interval.
      rowFractions.push_back(static_cast<float>(rng() % 1000) / 999.0f * 3.0f - 1.0f);
    }
    for (int32_t j = 0; j < outW; ++j) {
      // Base columns 1 to 6 of the 9 leave at least one pixel before and two after each.
      colOffsets.push_back((1 + static_cast<int32_t>(rng() % 6)) * channels);
      colFractions.push_back(static_cast<float>(rng() % 1000) / 1000.0f);
    }
    // Four rings, one per source row of the window, of (outW + 4) x 4 floats each.
    const int32_t ringSize = (outW + 4) * 4;
    std::vector<float> rings(4 * ringSize);
    // Destination rows are packed at a step of outW x channels, with no padding.
    std::vector<uint8_t> got(outH * outW * channels, 0xCD);
    CubicRows_8u_Cn(img.pixels.data(), got.data(), img.step(), outW * channels, outW, outH,
                    rowOffsets.data(), colOffsets.data(), rowFractions.data(), colFractions.data(),
                    &rings[0], &rings[ringSize], &rings[2 * ringSize], &rings[3 * ringSize],
                    channels, layout);

    std::vector<uint8_t> want(got.size(), 0xCD);
    std::vector<float> fresh(4 * ringSize);
    for (int32_t i = 0; i < outH; ++i) {
      for (int k = 0; k < 4; ++k) {
        // k = 0 to 3 reads from the row above the base down to the second row below it.
        const uint8_t* row = img.pixels.data() + rowOffsets[i] + (k - 1) * img.step();
        if (layout == 3) {
          CubicRowPass_8u_C3(row, outW, channels, colOffsets.data(), colFractions.data(),
                             &fresh[k * ringSize]);
        } else {
          CubicRowPass_8u_C4(row, outW, colOffsets.data(), colFractions.data(),
                             &fresh[k * ringSize]);
        }
      }
      uint8_t* out = want.data() + i * outW * channels;
      if (channels == layout) {
        CubicColumnPass_8u(out, outW * layout, rowFractions[i], &fresh[0], &fresh[ringSize],
                           &fresh[2 * ringSize], &fresh[3 * ringSize]);
      } else {
        CubicColumnPass_8u_C3in4(out, outW, rowFractions[i], &fresh[0], &fresh[ringSize],
                                 &fresh[2 * ringSize], &fresh[3 * ringSize]);
      }
    }
    ASSERT_EQ(got, want) << "seed " << seed;

    // Bottom-up storage of the same image with a negative step gives the same rows.
    const std::vector<uint8_t> flipped = img.Flipped();
    // top points at the flipped copy's last row, which holds source row 0. With the step and every
    // offset negated, each base row lands on the same pixels.
    const uint8_t* top = flipped.data() + (img.height - 1) * img.step();
    std::vector<int32_t> negOffsets;
    for (int32_t r : rows) negOffsets.push_back(-r * img.step());
    std::vector<uint8_t> fromFlipped(got.size(), 0xCD);
    // The rings still hold the first call's rows, and the result must not change because of that.
    CubicRows_8u_Cn(top, fromFlipped.data(), -img.step(), outW * channels, outW, outH,
                    negOffsets.data(), colOffsets.data(), rowFractions.data(), colFractions.data(),
                    &rings[0], &rings[ringSize], &rings[2 * ringSize], &rings[3 * ringSize],
                    channels, layout);
    EXPECT_EQ(fromFlipped, got) << "seed " << seed;
  }
}

TEST(LinearRows, WindowMatchesFilteringEveryRowAfresh) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const int32_t channels = seed % 2 ? 3 : 4;
    const int32_t layout = seed % 3 == 0 ? 3 : channels;
    Image img(9, 40, channels, seed);
    const int32_t outW = 6, outH = 30;
    // Base rows up to height - 2 keep the row below, read at row + step, inside the image.
    std::vector<int32_t> rows = BaseRows(outH, 0, img.height - 2, seed);
    std::vector<int32_t> rowOffsets, colOffsets;
    std::vector<uint16_t> rowWeights;
    std::vector<WeightPair> colWeights;
    std::mt19937 rng(seed * 3);
    for (int32_t r : rows) {
      rowOffsets.push_back(r * img.step());
      rowWeights.push_back(static_cast<uint16_t>(rng() % 16385));
    }
    for (int32_t j = 0; j < outW; ++j) {
      // Left pixels 0 to 7 keep the right pixel inside the 9-pixel row.
      colOffsets.push_back(static_cast<int32_t>(rng() % 8) * channels);
      // w goes to the right pixel and 16384 - w to the left, and both ends can be drawn.
      const uint16_t w = static_cast<uint16_t>(rng() % 16385);
      colWeights.push_back({static_cast<uint16_t>(16384 - w), w});
    }
    const int32_t ringSize = (outW + 4) * 4;
    // Two int16_t rings, for the upper and lower filtered rows.
    std::vector<int16_t> rings(2 * ringSize);
    std::vector<uint8_t> got(outH * outW * channels, 0xCD);
    LinearRows_8u_Cn(img.pixels.data(), got.data(), img.step(), outW * channels, outW, outH,
                     rowOffsets.data(), colOffsets.data(), rowWeights.data(), colWeights.data(),
                     &rings[0], &rings[ringSize], channels, layout);

    std::vector<uint8_t> want(got.size(), 0xCD);
    std::vector<int16_t> upper(ringSize), lower(ringSize);
    for (int32_t i = 0; i < outH; ++i) {
      const uint8_t* row = img.pixels.data() + rowOffsets[i];
      if (layout == 3) {
        LinearRowPass_8u_C3(row, outW, channels, colOffsets.data(), colWeights.data(), upper.data());
        LinearRowPass_8u_C3(row + img.step(), outW, channels, colOffsets.data(), colWeights.data(),
                            lower.data());
      } else {
        LinearRowPass_8u_C4(row, outW, colOffsets.data(), colWeights.data(), upper.data());
        LinearRowPass_8u_C4(row + img.step(), outW, colOffsets.data(), colWeights.data(),
                            lower.data());
      }
      uint8_t* out = want.data() + i * outW * channels;
      if (channels == layout) {
        LinearColumnPass_8u(out, outW * layout, rowWeights[i], upper.data(), lower.data());
      } else {
        LinearColumnPass_8u_C3in4(out, outW, rowWeights[i], upper.data(), lower.data());
      }
    }
    ASSERT_EQ(got, want) << "seed " << seed;

    const std::vector<uint8_t> flipped = img.Flipped();
    const uint8_t* top = flipped.data() + (img.height - 1) * img.step();
    std::vector<int32_t> negOffsets;
    for (int32_t r : rows) negOffsets.push_back(-r * img.step());
    std::vector<uint8_t> fromFlipped(got.size(), 0xCD);
    LinearRows_8u_Cn(top, fromFlipped.data(), -img.step(), outW * channels, outW, outH,
                     negOffsets.data(), colOffsets.data(), rowWeights.data(), colWeights.data(),
                     &rings[0], &rings[ringSize], channels, layout);
    EXPECT_EQ(fromFlipped, got) << "seed " << seed;
  }
}

TEST(LinearRows, StepZeroBlendsOneRowWithItself) {
  const uint8_t row[4] = {10, 20, 30, 40};
  const int32_t rowOffsets[3] = {0, 0, 0};
  const int32_t colOffsets[2] = {0, 2};
  const uint16_t rowWeights[3] = {0, 9000, 16384};
  const WeightPair colWeights[2] = {{16384, 0}, {8192, 8192}};
  int16_t r0[8], r1[8];
  uint8_t out[6];
  // A step of 0 and offsets of 0 make the upper and lower rows the same row, so any row weight
  // gives that row back. Pixel 0 copies 10, and pixel 1 halves 30 and 40 to 35, in each of the
  // three destination rows at step 2.
  LinearRows_8u_C1(row, out, 0, 2, 2, 3, rowOffsets, colOffsets, rowWeights, colWeights, r0, r1,
                   0, 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{10, 35, 10, 35, 10, 35}));
}

TEST(NearestRows, CopiesWholeSamplesAndLeavesTheRest) {
  // A NaN with a payload arrives with the same bits.
  uint32_t nanBits = 0x7FC12345u;
  float src[2];
  std::memcpy(&src[0], &nanBits, 4);
  src[1] = -0.0f;
  const int32_t rowOffsets[2] = {0, 0};
  const int32_t colOffsets[3] = {0, 1, 0};
  float dst[8];
  std::fill(dst, dst + 8, 5.0f);
  // Both destination rows come from source offset 0. Columns 0, 1, 0 place the NaN, then -0.0,
  // then the NaN again.
  NearestRows_32f_C1(src, dst, 4, 3, 2, rowOffsets, colOffsets, 0);
  uint32_t got;
  std::memcpy(&got, &dst[0], 4);
  EXPECT_EQ(got, nanBits);
  // -0.0 compares equal to 0.0, so the sign bit is checked instead.
  EXPECT_TRUE(std::signbit(dst[1]));
  EXPECT_EQ(dst[3], 5.0f);  // between the rows
  // C3 at a stride of 4 keeps byte 3.
  const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t cols[2] = {4, 0};
  uint8_t out[8] = {0, 0, 0, 99, 0, 0, 0, 98};
  // Pixel 0 takes source bytes 4 to 6 and pixel 1 takes bytes 0 to 2. Bytes 3 and 7 of the
  // destination keep 99 and 98.
  NearestRows_8u_C3(px, out, 8, 2, 1, rowOffsets, cols, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{5, 6, 7, 99, 1, 2, 3, 98}));
  // Nothing for an empty destination.
  NearestRows_8u_C4(px, out, 8, 0, 5, rowOffsets, cols, 4);
  // out[0] is still the 5 written by the C3 call above.
  EXPECT_EQ(out[0], 5);
}

}  // namespace
}  // namespace tomelet
