// Lanczos row managers: which source rows fill the six-row window of each destination
// row. With column weights (0, 0, 1, 0, 0, 0) a ring row is its source row itself, and
// with row weights one-hot at slot k the destination row shows the row in slot k.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "resample/core/RowManagers.h"

namespace tomelet {
namespace {

constexpr int kWidth = 8;

struct WindowCase {
  int32_t topAvailable;   // image rows above the region
  int32_t sourceRows;     // rows from the region's top to the image's bottom
  std::vector<int32_t> anchors;
  int32_t singleRowAdvance;
  bool bottomUp;          // negative row step
};

// Region-relative row held by each slot, for every destination row.
std::vector<std::array<int, 6>> WindowRows(const WindowCase& c) {
  const int imageRows = c.topAvailable + c.sourceRows;
  // Every sample of image row y holds 1000 + y.
  std::vector<float> image(static_cast<size_t>(imageRows) * kWidth);
  for (int y = 0; y < imageRows; ++y) {
    const int physical = c.bottomUp ? imageRows - 1 - y : y;
    std::fill_n(image.begin() + physical * kWidth, kWidth, 1000.0f + y);
  }
  const int32_t step = c.bottomUp ? -kWidth : kWidth;
  const int topPhysical = c.bottomUp ? imageRows - 1 - c.topAvailable : c.topAvailable;
  const float* src = image.data() + topPhysical * kWidth;

  const int32_t dstHeight = static_cast<int32_t>(c.anchors.size());
  std::vector<int32_t> rowOffsets;
  for (int32_t n : c.anchors) rowOffsets.push_back(n * step);
  std::vector<int32_t> colOffsets(kWidth);
  std::vector<float> colWeights;
  for (int j = 0; j < kWidth; ++j) {
    colOffsets[j] = j;
    colWeights.insert(colWeights.end(), {0, 0, 1, 0, 0, 0});
  }
  std::vector<std::array<int, 6>> rows(dstHeight);
  for (int k = 0; k < 6; ++k) {
    std::vector<float> rowWeights(6 * dstHeight, 0.0f);
    for (int i = 0; i < dstHeight; ++i) rowWeights[6 * i + k] = 1.0f;
    std::vector<std::vector<float>> rings(6, std::vector<float>(kWidth + 4, -7.0f));
    std::vector<float> dst(static_cast<size_t>(dstHeight) * kWidth, -1.0f);
    LanczosRows_32f_C1(src, dst.data(), step, kWidth, kWidth, dstHeight, rowOffsets.data(),
                       colOffsets.data(), rowWeights.data(), colWeights.data(),
                       rings[0].data(), rings[1].data(), rings[2].data(), rings[3].data(),
                       rings[4].data(), rings[5].data(), 0, c.topAvailable, kWidth,
                       c.sourceRows, c.singleRowAdvance, 0, 0);
    for (int i = 0; i < dstHeight; ++i) {
      for (int x = 1; x < kWidth; ++x) EXPECT_EQ(dst[i * kWidth + x], dst[i * kWidth]);
      rows[i][k] = static_cast<int>(dst[i * kWidth]) - 1000 - c.topAvailable;
    }
  }
  return rows;
}

// The window's definition: slot k holds row n - 2 + k, limited to the image.
std::array<int, 6> Expected(int n, const WindowCase& c) {
  std::array<int, 6> out;
  for (int k = 0; k < 6; ++k) {
    out[k] = std::clamp(n - 2 + k, -c.topAvailable, c.sourceRows - 1);
  }
  return out;
}

using Rows = std::array<int, 6>;

TEST(LanczosRows, PrimingReplicatesTheImageEdges) {
  EXPECT_EQ(WindowRows({0, 1, {0}, 1, false})[0], (Rows{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(WindowRows({0, 10, {0}, 1, false})[0], (Rows{0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(WindowRows({1, 10, {0}, 1, false})[0], (Rows{-1, -1, 0, 1, 2, 3}));
  EXPECT_EQ(WindowRows({2, 10, {0}, 0, false})[0], (Rows{-2, -1, 0, 1, 2, 3}));
  EXPECT_EQ(WindowRows({5, 2, {0}, 0, false})[0], (Rows{-2, -1, 0, 1, 1, 1}));
  EXPECT_EQ(WindowRows({3, 3, {0}, 1, false})[0], (Rows{-2, -1, 0, 1, 2, 2}));
}

TEST(LanczosRows, SingleRowAdvanceCopiesTheBottomRow) {
  const auto rows = WindowRows({0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, false});
  EXPECT_EQ(rows[7], (Rows{5, 6, 7, 8, 9, 9}));
  EXPECT_EQ(rows[8], (Rows{6, 7, 8, 9, 9, 9}));
  EXPECT_EQ(rows[9], (Rows{7, 8, 9, 9, 9, 9}));
}

TEST(LanczosRows, JumpsFilterOnlyTheRowsThatEnter) {
  const auto rows = WindowRows({0, 12, {0, 2, 5, 9}, 0, false});
  EXPECT_EQ(rows[1], (Rows{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(rows[2], (Rows{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(rows[3], (Rows{7, 8, 9, 10, 11, 11}));
  // A move of six rows or more refills the whole window.
  EXPECT_EQ(WindowRows({0, 10, {0, 8}, 0, false})[1], (Rows{6, 7, 8, 9, 9, 9}));
}

TEST(LanczosRows, EveryDestinationRowSeesItsWindow) {
  const WindowCase cases[] = {
      {0, 9, {0, 0, 1, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8}, 1, false},  // enlargement
      {4, 9, {0, 0, 1, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8}, 1, true},
      {1, 30, {0, 3, 7, 8, 14, 21, 27, 29}, 0, false},               // reduction
      {1, 30, {0, 3, 7, 8, 14, 21, 27, 29}, 0, true},
      {2, 4, {0, 1, 2, 3}, 1, false},
      {0, 1, {0, 0, 0}, 1, false},
      {0, 8, {0, 4}, 0, false},
  };
  for (const WindowCase& c : cases) {
    const auto rows = WindowRows(c);
    for (size_t i = 0; i < c.anchors.size(); ++i) {
      EXPECT_EQ(rows[i], Expected(c.anchors[i], c))
          << "top " << c.topAvailable << " rows " << c.sourceRows << " dst row " << i
          << (c.bottomUp ? " bottom-up" : "");
    }
  }
}

TEST(LanczosRows, ThreeOfFourChannelsKeepTheFourthSample) {
  // 8-bit pixels of four samples, three filtered: a uniform region stays uniform and
  // the fourth destination sample keeps what it held.
  const int32_t w = 9, h = 9, dstW = 5, dstH = 4;
  std::vector<uint8_t> src(w * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(40 + i % 4);
  std::vector<int32_t> rowOffsets = {0, 2 * w * 4, 5 * w * 4, 8 * w * 4};
  std::vector<int32_t> colOffsets = {0, 8, 16, 24, 32};
  // Lanczos-like weights that sum to 1 with negative lobes.
  const float lobe[6] = {0.02446f, -0.13587f, 0.61141f, 0.61141f, -0.13587f, 0.02446f};
  std::vector<float> rowWeights, colWeights;
  for (int i = 0; i < dstH; ++i) rowWeights.insert(rowWeights.end(), lobe, lobe + 6);
  for (int j = 0; j < dstW; ++j) colWeights.insert(colWeights.end(), lobe, lobe + 6);
  std::vector<std::vector<float>> rings(6, std::vector<float>(3 * dstW + 12));
  std::vector<uint8_t> dst(dstW * dstH * 4, 123);
  LanczosRows_8u_Cn(src.data(), dst.data(), w * 4, dstW * 4, dstW, dstH, rowOffsets.data(),
                    colOffsets.data(), rowWeights.data(), colWeights.data(), rings[0].data(),
                    rings[1].data(), rings[2].data(), rings[3].data(), rings[4].data(),
                    rings[5].data(), 0, 0, w, h, 0, 4, 3);
  for (size_t i = 0; i < dst.size(); ++i) {
    EXPECT_EQ(dst[i], i % 4 == 3 ? 123 : 40 + i % 4) << i;
  }
  // Layouts that do not fit the pixel stride are refused without a read or a write.
  const int32_t bad[][2] = {{3, 4}, {4, 5}, {2, 2}, {5, 3}, {4, 1}};
  std::fill(dst.begin(), dst.end(), uint8_t(9));
  for (const auto& b : bad) {
    LanczosRows_8u_Cn(src.data(), dst.data(), w * 4, dstW * 4, dstW, dstH, rowOffsets.data(),
                      colOffsets.data(), rowWeights.data(), colWeights.data(), rings[0].data(),
                      rings[1].data(), rings[2].data(), rings[3].data(), rings[4].data(),
                      rings[5].data(), 0, 0, w, h, 0, b[0], b[1]);
  }
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 9));
}

}  // namespace
}  // namespace tomelet
