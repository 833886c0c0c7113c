/*
 * Tests the pixel conversions on small images built in memory. PicloConvertTo24Bit is checked for
 * compositing 32-bit pixels onto white, for expanding 1-, 4- and 8-bit palette images, and for
 * leaving other depths unchanged. It is also checked for converting in place versus into a new
 * buffer when the pixel pointer is borrowed. PicloBlit is checked across depths, with clipping and
 * palette mapping. Smaller tests cover MapToPalette, PicloSwapBytes32 and IsMmxPresent.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"

namespace {

// Shorthand for the address of pixel (x, y).
const uint8_t* Px(const CPicloImage& image, int x, int y) { return image.GetPixelAddress(x, y); }

TEST(ConvertTo24Bit, From32BitCompositesOntoWhite) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(3, 1, 32, 0, nullptr));
  const uint8_t pixels[] = {10, 20, 30, 255, 10, 20, 30, 0, 0, 0, 0, 128};
  std::memcpy(image.pBits, pixels, sizeof pixels);
  ASSERT_TRUE(PicloConvertTo24Bit(&image));
  ASSERT_EQ(image.nBitCount, 24);
  // Three 24-bit pixels take 9 bytes, rounded up to a 4-byte multiple.
  EXPECT_EQ(image.nPitch, 12u);
  // Alpha 0 gives (255 * 255) >> 8 = 254, not 255. Alpha 128 over black gives (255 * 127) >> 8 =
  // 126.
  const uint8_t expect[] = {10, 20, 30, 254, 254, 254, 126, 126, 126};
  EXPECT_EQ(std::memcmp(image.pBits, expect, sizeof expect), 0);
}

// Progress callback; the test only checks that its pointer survives conversion.
int KeepGoing(int, int, int) { return 0; }

// A 32-bit picture that owns its memory is narrowed in it; one whose pixel pointer is
// not its own memory is converted into a new image. Both give what compositing onto
// white gives, row padding zero, for every width modulo 4, one row and several, and
// pictures on either side of the size that is mapped rather than taken from the heap.
TEST(ConvertTo24Bit, From32BitInPlaceOrIntoANewImage) {
  // Alpha 255 takes the copy path; the others cover both blend extremes and the midpoint.
  const uint8_t alphas[] = {255, 0, 1, 127, 128, 254};
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (uint32_t height : {1u, 7u})
    for (uint32_t width = 1; width <= 9; ++width) sizes.emplace_back(width, height);
  sizes.emplace_back(600, 500);   // 1.2 MB mapped, narrowed to 0.9 MB
  sizes.emplace_back(1000, 401);  // mapped before and after
  const PicloRgbQuad table[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    auto make = [&](CPicloImage& image) {
      ASSERT_TRUE(image.Create(width, height, 32, 2, table));
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          uint8_t* p = image.GetPixelAddress(x, y);
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(x * 7 + y * 13 + c * 91);
          p[3] = alphas[(x + y) % 6];
        }
      // Key, clip, palette and progress settings are set so that check can show which are reset
      // (key, clip, colour table) and which are kept (callback and parameter).
      image.crKey = 0x123456;
      image.bClip = 1;
      image.rcClip = {1, 1, 2, 2};
      image.pfnProgress = KeepGoing;
      image.nProgressParam = 42;
    };
    const uint32_t pitch = CPicloImage::PitchFor(width, 24);
    // Rows use the 24-bit pitch, with their padding bytes left zero.
    std::vector<uint8_t> expect(size_t{pitch} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const uint32_t v = static_cast<uint8_t>(x * 7 + y * 13 + c * 91), a = alphas[(x + y) % 6];
          // Worked value: v = 91 and a = 128 give (11648 + 32385) >> 8 = 172.
          expect[size_t{y} * pitch + x * 3 + c] = static_cast<uint8_t>(a == 255 ? v : (v * a + 255 * (255 - a)) >> 8);
        }
    auto check = [&](const CPicloImage& image) {
      EXPECT_EQ(image.nBitCount, 24);
      EXPECT_EQ(image.nWidth, static_cast<int32_t>(width));
      EXPECT_EQ(image.nHeight, static_cast<int32_t>(height));
      EXPECT_EQ(image.nPitch, pitch);
      EXPECT_EQ(image.nBytesPerPixel, 3u);
      EXPECT_EQ(image.nColors, 0u);
      PicloRgbQuad read[2];
      EXPECT_EQ(image.GetColorTable(read), 0);
      EXPECT_EQ(image.crKey, kPicloDefaultKey);
      EXPECT_EQ(image.bClip, 0);
      EXPECT_EQ(image.rcClip.right, 0);
      EXPECT_EQ(image.pfnProgress, &KeepGoing);
      EXPECT_EQ(image.nProgressParam, 42);
      EXPECT_TRUE(image.OwnsPixels());
      EXPECT_EQ(std::memcmp(image.pBits, expect.data(), expect.size()), 0);
    };

    CPicloImage own;
    make(own);
    const uint8_t* before = own.pBits;
    ASSERT_TRUE(PicloConvertTo24Bit(&own));
    check(own);
    // A mapping shrinks where it is, and the pages past the new size are gone.
    if (size_t{width} * height * 4 >= (1u << 20)) {
      EXPECT_EQ(own.pBits, before);
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      // The kept size is rounded up to whole pages. For 600 x 500 that is 900000 bytes, so 901120
      // with 4096-byte pages.
      const size_t keep = (expect.size() + page - 1) / page * page;
      unsigned char resident[1];
      errno = 0;
      // mincore reports ENOMEM for an unmapped range, which shows the page after the kept part was
      // released.
      EXPECT_EQ(mincore(own.pBits + keep, page, resident), -1);
      EXPECT_EQ(errno, ENOMEM);
    }

    CPicloImage lender, borrower;
    make(lender);
    make(borrower);
    // The borrower's pixel pointer is the lender's memory, so conversion must build a new buffer;
    // the OwnsPixels check confirms this.
    borrower.pBits = lender.pBits;
    // A snapshot of the lender's unpadded 32-bit rows, to prove the conversion never wrote to
    // them.
    const std::vector<uint8_t> lent(lender.pBits, lender.pBits + size_t{width} * 4 * height);
    ASSERT_TRUE(PicloConvertTo24Bit(&borrower));
    check(borrower);
    EXPECT_EQ(lender.nBitCount, 32);
    EXPECT_EQ(std::memcmp(lender.pBits, lent.data(), lent.size()), 0);
  }
}

TEST(ConvertTo24Bit, FromPalettes) {
  PicloRgbQuad bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  CPicloImage one;
  ASSERT_TRUE(one.Create(10, 2, 1, 2, bw));
  one.pBits[0] = 0xA5;  // 1010 0101
  one.pBits[1] = 0x80;  // pixel 8 white, pixel 9 black
  // A 10-pixel 1-bit row occupies a 4-byte pitch, so byte 2 and the low bits of byte 1 are
  // padding.
  one.pBits[2] = 0x3F;  // padding bits are not pixels
  ASSERT_TRUE(PicloConvertTo24Bit(&one));
  const int white[] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(one, x, 0)[1], white[x] ? 255 : 0) << x;
  EXPECT_EQ(one.nColors, 0u);

  PicloRgbQuad table[16] = {};
  for (int i = 0; i < 16; ++i) table[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i * 3), 0};
  CPicloImage four;
  ASSERT_TRUE(four.Create(5, 1, 4, 16, table));
  // Four bits per pixel, high nibble first, giving indices 1 to 5; the trailing F lies past width
  // 5.
  const uint8_t nibbles[] = {0x12, 0x34, 0x5F};
  std::memcpy(four.pBits, nibbles, 3);
  ASSERT_TRUE(PicloConvertTo24Bit(&four));
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(Px(four, x, 0)[0], x + 1);
    EXPECT_EQ(Px(four, x, 0)[2], (x + 1) * 3);
  }

  // An index beyond a short colour table reads black, not past the table.
  CPicloImage eight;
  ASSERT_TRUE(eight.Create(3, 1, 8, 2, bw));
  const uint8_t indices[] = {1, 0, 200};
  std::memcpy(eight.pBits, indices, 3);
  ASSERT_TRUE(PicloConvertTo24Bit(&eight));
  EXPECT_EQ(Px(eight, 0, 0)[0], 255);
  EXPECT_EQ(Px(eight, 2, 0)[0], 0);
  EXPECT_EQ(eight.nColors, 0u);

  CPicloImage noTable;
  ASSERT_TRUE(noTable.Create(9, 1, 1, 0, nullptr));
  // With no colour table, every index reads black.
  std::memset(noTable.pBits, 0xFF, noTable.nPitch);
  ASSERT_TRUE(PicloConvertTo24Bit(&noTable));
  EXPECT_EQ(Px(noTable, 8, 0)[0], 0);
}

TEST(ConvertTo24Bit, LeavesOtherDepthsAlone) {
  CPicloImage image;
  ASSERT_TRUE(image.Create(3, 3, 24, 0, nullptr));
  image.Fill(0x010203);
  uint8_t* bits = image.pBits;
  ASSERT_TRUE(PicloConvertTo24Bit(&image));
  EXPECT_EQ(image.pBits, bits);
  // A 16-bit image is neither converted nor refused.
  ASSERT_TRUE(image.Create(3, 3, 16, 0, nullptr));
  ASSERT_TRUE(PicloConvertTo24Bit(&image));
  EXPECT_EQ(image.nBitCount, 16);
  CPicloImage empty;
  EXPECT_TRUE(PicloConvertTo24Bit(&empty));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(Blit, AlphaOntoTwentyFourBits) {
  CPicloImage src, dst;
  ASSERT_TRUE(src.Create(4, 4, 32, 0, nullptr));
  ASSERT_TRUE(dst.Create(4, 4, 24, 0, nullptr));
  dst.Fill(0x102030);
  // Alpha 0 leaves the destination pixel as it was.
  src.Fill(0xC0B0A0);  // alpha 0 everywhere
  ASSERT_TRUE(PicloBlit(src, dst, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(Px(dst, 3, 3)[0], 0x10);  // COLORREF 0x102030 is blue 0x10, red 0x30
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.GetPixelAddress(x, y)[3] = x == 0 ? 255 : 128;
  ASSERT_TRUE(PicloBlit(src, dst, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(Px(dst, 0, 0)[0], 0xC0);  // opaque: copied
  // Alpha 128 weights the destination by 255 - 128 = 127 and the source by 128: (2032 + 24576) >>
  // 8 = 103.
  EXPECT_EQ(Px(dst, 1, 0)[0], (0x10 * 127 + 0xC0 * 128) >> 8);
  EXPECT_EQ(Px(dst, 1, 0)[2], (0x30 * 127 + 0xA0 * 128) >> 8);
}

TEST(Blit, DepthsAndClipping) {
  CPicloImage rgb, rgba, big;
  ASSERT_TRUE(rgb.Create(3, 2, 24, 0, nullptr));
  rgb.Fill(0x332211);
  ASSERT_TRUE(rgba.Create(5, 5, 32, 0, nullptr));
  // At (3, 4) in a 5 x 5 image, only 2 columns and 1 row fit. Written pixels get alpha 255, while
  // neighbours keep 0.
  ASSERT_TRUE(PicloBlit(rgb, rgba, 3, 4, 0, 0, -1, -1));  // clipped to 2 x 1
  EXPECT_EQ(Px(rgba, 3, 4)[0], 0x33);
  EXPECT_EQ(Px(rgba, 4, 4)[3], 255);
  EXPECT_EQ(Px(rgba, 2, 4)[3], 0);
  EXPECT_EQ(Px(rgba, 3, 3)[3], 0);

  ASSERT_TRUE(big.Create(6, 6, 24, 0, nullptr));
  // An explicit 3 x 2 rectangle at (1, 1); source row 1 lands on destination row 2.
  ASSERT_TRUE(PicloBlit(rgb, big, 1, 1, 0, 0, 3, 2));
  EXPECT_EQ(std::memcmp(Px(big, 1, 2), Px(rgb, 0, 1), 9), 0);
  EXPECT_EQ(Px(big, 4, 1)[0], 0);

  CPicloImage pal8;
  ASSERT_TRUE(pal8.Create(3, 2, 8, 0, nullptr));
  // Refusals: 24-bit into 8-bit, 1-bit into 1-bit, and a rectangle clipped to nothing.
  EXPECT_FALSE(PicloBlit(rgb, pal8, 0, 0, 0, 0, -1, -1));
  CPicloImage bits1a, bits1b;
  ASSERT_TRUE(bits1a.Create(8, 1, 1, 0, nullptr));
  ASSERT_TRUE(bits1b.Create(8, 1, 1, 0, nullptr));
  EXPECT_FALSE(PicloBlit(bits1a, bits1b, 0, 0, 0, 0, -1, -1));
  EXPECT_FALSE(PicloBlit(rgb, big, 10, 10, 0, 0, -1, -1));  // nothing left after clipping
}

TEST(Blit, EightBitMapsThroughTheNearestColours) {
  // Each source colour maps to the nearest destination entry. Black goes to {10,10,10} (index 2),
  // near-white to white (0), and {0,0,200} to {0,0,255} (1).
  PicloRgbQuad srcTable[3] = {{0, 0, 0, 0}, {250, 250, 250, 0}, {0, 0, 200, 0}};
  PicloRgbQuad dstTable[3] = {{255, 255, 255, 0}, {0, 0, 255, 0}, {10, 10, 10, 0}};
  CPicloImage src, dst;
  ASSERT_TRUE(src.Create(3, 1, 8, 3, srcTable));
  ASSERT_TRUE(dst.Create(3, 1, 8, 3, dstTable));
  src.pBits[0] = 0; src.pBits[1] = 1; src.pBits[2] = 2;
  ASSERT_TRUE(PicloBlit(src, dst, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(dst.pBits[0], 2);
  EXPECT_EQ(dst.pBits[1], 0);
  EXPECT_EQ(dst.pBits[2], 1);
}

TEST(MapToPalette, TiesKeepTheFirstAndEmptyTablesAnswerZero) {
  // Entries 1 and 2 tie, and the first wins; the 77 in the fourth byte does not stop the match.
  // {8,8,8} maps to {9,9,9}. An empty table answers 0.
  PicloRgbQuad table[3] = {{9, 9, 9, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}};
  PicloRgbQuad colours[2] = {{1, 2, 3, 77}, {8, 8, 8, 0}};
  uint8_t out[2] = {9, 9};
  EXPECT_TRUE(CPicloImage::MapToPalette(colours, out, 2, table, 3));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_TRUE(CPicloImage::MapToPalette(colours, out, 2, table, 0));
  EXPECT_EQ(out[0], 0);
}

TEST(SwapBytes32, ReversesInPlace) {
  uint32_t v;
  // Bytes 0, 0, 1, 2 should come back as 2, 1, 0, 0.
  const uint8_t in[4] = {0, 0, 1, 2};
  std::memcpy(&v, in, 4);
  EXPECT_EQ(PicloSwapBytes32(&v), &v);
  uint8_t out[4];
  std::memcpy(out, &v, 4);
  EXPECT_EQ(out[0], 2); EXPECT_EQ(out[1], 1); EXPECT_EQ(out[2], 0); EXPECT_EQ(out[3], 0);
}

TEST(IsMmxPresent, AnswersOnThisMachine) {
#if defined(__x86_64__)
  EXPECT_EQ(IsMmxPresent(), 1);  // every x86-64 processor has it
#else
  EXPECT_EQ(IsMmxPresent(), 0);
#endif
}

}  // namespace
