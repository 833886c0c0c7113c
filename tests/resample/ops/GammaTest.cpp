// Gamma encoding: the table against an exact generator, and every dispatch entry on
// images with padding, guard bytes and byte 3 that must stay.
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/ops/ImageOps.h"
#include "tests/resample/ops/OpsTestSupport.h"

namespace tomelet {
namespace {

using testing::RandomBytes;

TEST(GammaTable, EqualsExactGenerator) {
  TOMELET_REQUIRE_TOOLS("python3");
  FILE* pipe = popen((std::string("python3 ") + TOMELET_GAMMA_GENERATOR).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<int> expected;
  int value;
  while (fscanf(pipe, "%d", &value) == 1) expected.push_back(value);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(expected.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(GammaEncodeTable[i], expected[i]) << "input " << i;
}

// Values that do not need the generator: the two ties of the linear segment go to the even
// neighbour (rounding half away from zero would give t[1] = 5), the top saturates, and
// bright inputs share outputs while outputs 1 to 3 never occur.
TEST(GammaTable, KnownValuesAndShape) {
  const std::pair<int, int> known[] = {{0, 0},    {1, 4},    {2, 9},     {3, 14},    {4, 18},
                                       {5, 23},   {6, 27},   {10, 40},   {16, 55},   {32, 85},
                                       {64, 125}, {128, 180}, {192, 221}, {254, 255}, {255, 255}};
  for (auto [in, out] : known) EXPECT_EQ(GammaEncodeTable[in], out) << "input " << in;
  EXPECT_TRUE(std::is_sorted(std::begin(GammaEncodeTable), std::end(GammaEncodeTable)));
  EXPECT_EQ(std::set<int>(std::begin(GammaEncodeTable), std::end(GammaEncodeTable)).size(), 195u);
  EXPECT_EQ(GammaEncodeTable[86], 147);
  EXPECT_EQ(GammaEncodeTable[87], 147);
}

class GammaEntry : public testing::EntryTest<GammaC3in4Dispatch, GammaC3Dispatch> {};

// Padding after every row of both images (steps longer than the rows) must stay as it
// was; inside the rows every colour byte is looked up and byte 3 keeps its value.
TEST_P(GammaEntry, ConvertsColourBytesAndNothingElse) {
  std::mt19937 rng(7 + GetParam().cls);
  const int width = 37, height = 5;
  const int srcStep = width * pixelBytes() + 5, dstStep = width * pixelBytes() + 11;
  const std::vector<uint8_t> src = RandomBytes(rng, size_t(srcStep) * height);
  const std::vector<uint8_t> before = RandomBytes(rng, size_t(dstStep) * height);
  std::vector<uint8_t> dst = before;
  ASSERT_EQ(entry()(src.data(), srcStep, dst.data(), dstStep, width, height), ResampleStatus::Ok);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < dstStep; ++i) {
      const size_t at = size_t(y) * dstStep + i;
      const bool colour = i < width * pixelBytes() && i % pixelBytes() < 3;
      const int expected = colour ? GammaEncodeTable[src[size_t(y) * srcStep + i]] : before[at];
      ASSERT_EQ(dst[at], expected) << "row " << y << " byte " << i;
    }
}

// Exactly three bytes of each image exist, so a read or write of byte 3 (or beyond)
// would be caught by the address sanitizer.
TEST_P(GammaEntry, OnePixelTouchesThreeBytes) {
  std::vector<uint8_t> src = {1, 3, 255};
  std::vector<uint8_t> dst(3, 0xAA);
  ASSERT_EQ(entry()(src.data(), 3, dst.data(), 3, 1, 1), ResampleStatus::Ok);
  EXPECT_EQ(dst, (std::vector<uint8_t>{4, 14, 255}));
}

TEST_P(GammaEntry, InPlaceEqualsSeparateDestination) {
  std::mt19937 rng(11);
  const int width = 9, height = 4, step = width * pixelBytes();
  std::vector<uint8_t> image = RandomBytes(rng, size_t(step) * height);
  std::vector<uint8_t> separate = image;
  ASSERT_EQ(entry()(image.data(), step, separate.data(), step, width, height), ResampleStatus::Ok);
  ASSERT_EQ(entry()(image.data(), step, image.data(), step, width, height), ResampleStatus::Ok);
  EXPECT_EQ(image, separate);
}

TEST_P(GammaEntry, ChecksRunInOrderAndTouchNothing) { testing::ExpectChecksInOrder(entry()); }

INSTANTIATE_TEST_SUITE_P(EveryClass, GammaEntry, ::testing::ValuesIn(testing::EveryEntry()),
                         testing::EntryCaseName);

}  // namespace
}  // namespace tomelet
