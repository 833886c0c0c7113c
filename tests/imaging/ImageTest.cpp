/*
 * Tests for CPicloImage, each on a fresh image: how Create pads rows, fills pixels and refuses bad
 * sizes or depths, how pixel addresses and writes land in the buffer, and how CopyFrom, Swap and
 * Destroy move or keep buffers, colour tables, key colour and progress fields. The tests read
 * public fields such as pBits, nPitch and crKey directly, so they pin down the memory layout and
 * not only the return values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/PicloImage.h"

namespace {

TEST(PicloImage, PitchPadsToWholeWords) {
  struct Case { uint32_t width; uint16_t bits; uint32_t pitch; };
  // Each pitch is the row's bits rounded up to whole 32-bit words, in bytes: 33 pixels of 1 bit is
  // 33 bits, two words, 8 bytes; 3 pixels of 24 bits is 72 bits, three words, 12 bytes.
  const Case cases[] = {{1, 1, 4}, {3, 24, 12}, {5, 4, 4}, {33, 1, 8}, {1, 32, 4}, {3, 16, 8}, {5, 8, 8}};
  for (const Case& c : cases) {
    CPicloImage image;
    ASSERT_TRUE(image.Create(c.width, 2, c.bits, 0, nullptr));
    EXPECT_EQ(image.nPitch, c.pitch) << c.width << "x" << c.bits;
  }
}

TEST(PicloImage, NewImageIsZeroFilled) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(37, 11, 24, 0, nullptr));
  // Every byte up to nPitch * height is checked, so row padding must be zeroed too: 37 pixels of 3
  // bytes take 111 bytes in a pitch of 112.
  for (uint32_t i = 0; i < image.nPitch * 11; ++i) ASSERT_EQ(image.pBits[i], 0);
  EXPECT_EQ(image.nBytesPerPixel, 3u);
  EXPECT_EQ(image.crKey, 0xFF00FFu);
}

// Refusals differ in what they leave: a zero width or an oversized height keeps the previous
// image, while an unsupported depth empties it.
TEST(PicloImage, RefusedCreateLeavesTheRightState) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(4, 4, 24, 0, nullptr));
  uint8_t* before = image.pBits;
  EXPECT_FALSE(image.Create(0, 4, 24, 0, nullptr));
  EXPECT_EQ(image.pBits, before);  // width 0: untouched
  EXPECT_FALSE(image.Create(4, 0x7FFFFFFF, 24, 0, nullptr));
  EXPECT_EQ(image.nWidth, 4);

  EXPECT_FALSE(image.Create(4, 4, 2, 0, nullptr));  // bad depth: emptied
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.nWidth, 0);
  EXPECT_EQ(image.pBits, nullptr);
}

TEST(PicloImage, OversizedImageIsRefusedAndEmpty) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(2, 2, 24, 0, nullptr));
  // Over the byte cap, and a width whose pitch would not fit 32 bits.
  EXPECT_FALSE(image.Create(60000, 60000, 24, 0, nullptr));
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.nWidth, 0);
  EXPECT_EQ(image.nPitch, 0u);
  // 0x7FFFFFFE pixels at 4 bytes each is close to 8 GB for one row, too large for a 32-bit pitch.
  EXPECT_FALSE(image.Create(0x7FFFFFFE, 1, 32, 0, nullptr));
  EXPECT_EQ(image.nHeight, 0);
  // An 8-bit image takes at most 256 table entries, so 257 is refused and the image emptied.
  EXPECT_FALSE(image.Create(4, 4, 8, 257, nullptr));
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_FALSE(CPicloImage::FitsLimits(0x7FFFFFFE, 1, 32));
  EXPECT_TRUE(CPicloImage::FitsLimits(4000, 3000, 32));
}

TEST(PicloImage, PixelAddresses) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(20, 3, 1, 0, nullptr));
  // At 1 bit per pixel, pixels 0 to 7 share the first byte and pixel 8 starts the second.
  EXPECT_EQ(image.GetPixelAddress(7, 0), image.pBits);
  EXPECT_EQ(image.GetPixelAddress(8, 0), image.pBits + 1);
  EXPECT_EQ(image.GetPixelAddress(8, 2), image.pBits + 2 * image.nPitch + 1);
  // An x or y equal to the width or height is out of range and gives a null address.
  EXPECT_EQ(image.GetPixelAddress(20, 0), nullptr);
  EXPECT_EQ(image.GetPixelAddress(0, 3), nullptr);
  ASSERT_TRUE(image.Create(5, 2, 4, 0, nullptr));
  // At 4 bits, pixel 4 is in byte 4 / 2 = 2 of its row.
  EXPECT_EQ(image.GetPixelAddress(4, 1), image.pBits + image.nPitch + 2);
  CPicloImage empty;
  EXPECT_EQ(empty.GetPixelAddress(0, 0), nullptr);
}

TEST(PicloImage, SetPixelAndFill) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(3, 2, 32, 0, nullptr));
  // A marker in the fourth byte shows that SetPixel writes three bytes and keeps the fourth.
  image.pBits[3] = 77;
  // The colour's low byte lands in byte 2 and its third byte in byte 0.
  EXPECT_TRUE(image.SetPixel(0, 0, 0x00112233));
  EXPECT_EQ(image.pBits[0], 0x11);
  EXPECT_EQ(image.pBits[1], 0x22);
  EXPECT_EQ(image.pBits[2], 0x33);
  EXPECT_EQ(image.pBits[3], 77);  // alpha kept
  EXPECT_FALSE(image.SetPixel(3, 0, 0));

  ASSERT_TRUE(image.Fill(255));  // pure red
  for (int i = 0; i < 6; ++i) {
    // Pixel i lies in row i / 3, column i % 3, at 4 bytes per pixel.
    const uint8_t* p = image.pBits + (i / 3) * image.nPitch + (i % 3) * 4;
    // Unlike SetPixel, Fill writes 0 into the fourth byte.
    EXPECT_EQ(p[0], 0); EXPECT_EQ(p[1], 0); EXPECT_EQ(p[2], 255); EXPECT_EQ(p[3], 0);
  }
  ASSERT_TRUE(image.Create(3, 2, 8, 0, nullptr));
  // Fill and SetPixel refuse 8-bit images.
  EXPECT_FALSE(image.Fill(255));
  EXPECT_FALSE(image.SetPixel(0, 0, 255));
}

TEST(PicloImage, CopyFrom) {
  CPicloImage a, b;
  ASSERT_TRUE(a.Create(4, 3, 24, 0, nullptr));
  ASSERT_TRUE(b.Create(4, 3, 24, 0, nullptr));
  a.Fill(0x123456);
  b.crKey = 7;
  uint8_t* bBits = b.pBits;
  b.CopyFrom(a);
  // Source and target share one format, so the target keeps its buffer and key colour and only
  // pixels are copied.
  EXPECT_EQ(b.pBits, bBits);  // pixels only
  EXPECT_EQ(b.crKey, 7u);
  EXPECT_EQ(std::memcmp(a.pBits, b.pBits, a.nPitch * 3), 0);

  PicloRgbQuad table[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  CPicloImage indexed;
  ASSERT_TRUE(indexed.Create(5, 2, 8, 3, table));
  indexed.pBits[4] = 2;
  indexed.crKey = 9;
  // A source of another format replaces depth, colour count, key colour and colour table.
  b.CopyFrom(indexed);
  EXPECT_EQ(b.nBitCount, 8);
  EXPECT_EQ(b.nColors, 3u);
  EXPECT_EQ(b.crKey, 9u);
  EXPECT_EQ(b.pBits[4], 2);
  PicloRgbQuad got[256];
  ASSERT_EQ(b.GetColorTable(got), 3);
  EXPECT_EQ(got[2].rgbRed, 9);

  CPicloImage empty;
  // Copying an empty image empties the target.
  b.CopyFrom(empty);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(PicloImage, SwapExchangesEverything) {
  PicloRgbQuad table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  CPicloImage a, b;
  ASSERT_TRUE(a.Create(9, 2, 1, 2, table));
  ASSERT_TRUE(b.Create(3, 4, 24, 0, nullptr));
  b.nProgressParam = 5;
  uint8_t* aBits = a.pBits;
  a.Swap(b);
  // Swap moves the buffer pointer itself, along with the colour table and the progress parameter.
  EXPECT_EQ(b.pBits, aBits);
  EXPECT_EQ(b.nColors, 2u);
  EXPECT_EQ(a.nColors, 0u);
  EXPECT_EQ(a.nWidth, 3);
  EXPECT_EQ(a.nProgressParam, 5);
  PicloRgbQuad got[256];
  EXPECT_EQ(b.GetColorTable(got), 2);
  EXPECT_EQ(got[1].rgbGreen, 255);
}

TEST(PicloImage, DestroyKeepsTheProgressCallback) {
  CPicloImage image;
  image.pfnProgress = [](int, int, int) { return 0; };
  image.nProgressParam = 3;
  ASSERT_TRUE(image.Create(2, 2, 24, 0, nullptr));
  image.bClip = 1;
  // Destroy clears the image fields, bClip among them, but keeps the progress callback and its
  // parameter.
  image.Destroy();
  EXPECT_NE(image.pfnProgress, nullptr);
  EXPECT_EQ(image.nProgressParam, 3);
  EXPECT_EQ(image.bClip, 0);
}

}  // namespace
