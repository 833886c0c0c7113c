// Hand-made GIF, BMP, TGA and PSD files for the rules that tool-made files do not
// reach: interlace order, frames on the screen, run-length packets across rows, the
// decoders' colour formulas, and the cases that must fail.

#include <gtest/gtest.h>

#include "tests/imaging/formats/FormatTestUtil.h"
#include "imaging/PicloDecoders.h"
#include "tests/imaging/formats/HandMadeFiles.h"

namespace tomelet::test {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- GIF -------------------------------------------------------------------------

GifFile OneFrame(int screenW, int screenH, GifFrame frame, int colors = 256) {
  GifFile gif;
  gif.screenWidth = screenW;
  gif.screenHeight = screenH;
  gif.globalColors = RampColors(colors);
  gif.frames.push_back(std::move(frame));
  return gif;
}

GifFrame Frame(int left, int top, int width, int height, uint8_t index = 7) {
  GifFrame f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.indices.assign(static_cast<size_t>(width) * height, index);
  return f;
}

TEST(Gif, InterlacedRowsArriveInFourPasses) {
  GifFrame frame = Frame(0, 0, 1, 16);
  for (uint8_t line = 0; line < 16; ++line) frame.indices[line] = line;
  frame.interlaced = true;
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeGif(OneFrame(1, 16, frame)), &image), 0);
  const int order[16] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  for (int line = 0; line < 16; ++line)
    EXPECT_EQ(PixelAt(image, 0, order[line])[2], line) << "line " << line;  // red = index
}

TEST(Gif, InterlacedFramesOfFewRowsStayInside) {
  for (int rows = 1; rows <= 5; ++rows) {
    GifFrame frame = Frame(0, 0, 3, rows);
    frame.interlaced = true;
    frame.indices.resize(frame.indices.size() + 30, 9);  // more data than the frame holds
    CPicloImage image;
    EXPECT_NE(DecodeBytes(MakeGif(OneFrame(3, rows, frame)), &image), 0) << rows;
  }
}

TEST(Gif, FrameSitsOnTheScreenAtItsOffset) {
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeGif(OneFrame(20, 20, Frame(5, 5, 10, 10, 7))), &image), 0);
  EXPECT_EQ(image.nBitCount, 32);
  EXPECT_EQ(PixelAt(image, 4, 4), (Bytes{0, 0, 0, 0}));          // outside: zero
  EXPECT_EQ(PixelAt(image, 5, 5), (Bytes{3, 248, 7, 255}));      // entry 7, opaque
  EXPECT_EQ(PixelAt(image, 14, 14), (Bytes{3, 248, 7, 255}));
  EXPECT_EQ(PixelAt(image, 15, 15), (Bytes{0, 0, 0, 0}));

  GifFile transparent = OneFrame(20, 20, Frame(5, 5, 10, 10, 7));
  transparent.transparentIndex = 3;
  transparent.frames[0].indices[0] = 3;
  ASSERT_NE(DecodeBytes(MakeGif(transparent), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{1, 252, 3, 0}));  // entry 3's colour, alpha 0
  EXPECT_EQ(PixelAt(image, 5, 5), (Bytes{1, 252, 3, 0}));  // index 3 not written
  EXPECT_EQ(PixelAt(image, 6, 5), (Bytes{3, 248, 7, 255}));

  GifFile disposed = transparent;
  disposed.disposal = 2;
  disposed.background = 9;  // the background fill wins over the transparent one
  ASSERT_NE(DecodeBytes(MakeGif(disposed), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{4, 246, 9, 0}));
}

TEST(Gif, IndexBeyondAShortTableIsOpaqueWhite) {
  GifFile gif = OneFrame(2, 1, Frame(0, 0, 2, 1, 200), 16);
  gif.frames[0].indices[0] = 5;
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeGif(gif), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{2, 250, 5, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{255, 255, 255, 255}));
}

TEST(Gif, FramesPartlyOffTheScreenAreClippedOrRefused) {
  CPicloImage image;
  // Past the right edge: the visible part is written, the rest dropped.
  ASSERT_NE(DecodeBytes(MakeGif(OneFrame(8, 4, Frame(5, 0, 10, 4, 7))), &image), 0);
  EXPECT_EQ(PixelAt(image, 7, 3)[3], 255);
  EXPECT_EQ(PixelAt(image, 4, 3)[3], 0);
  // Rows below the screen, a left edge beyond it, or no pixels at all: no picture.
  EXPECT_EQ(DecodeBytes(MakeGif(OneFrame(8, 4, Frame(0, 2, 8, 4))), &image), 0);
  EXPECT_EQ(DecodeBytes(MakeGif(OneFrame(8, 4, Frame(8, 0, 2, 2))), &image), 0);
  EXPECT_EQ(DecodeBytes(MakeGif(OneFrame(8, 4, Frame(0, 0, 0, 4))), &image), 0);
  EXPECT_EQ(DecodeBytes(MakeGif(OneFrame(8, 4, Frame(0, 0, 4, 0))), &image), 0);
}

TEST(Gif, EndCodeInTheMiddleKeepsTheRowsSoFar) {
  GifFrame frame = Frame(0, 0, 4, 4, 7);
  frame.indices.resize(6);  // one row and a half
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeGif(OneFrame(4, 4, frame)), &image), 0);
  EXPECT_EQ(PixelAt(image, 3, 0)[3], 255);
  EXPECT_EQ(PixelAt(image, 1, 1)[3], 255);
  EXPECT_EQ(PixelAt(image, 2, 1)[3], 0);
}

// A 1 x 1 GIF (4 colours) whose LZW data grows one chain of zeros to the full table
// and then repeats the chain's longest code: every 12 bits stand for some 4,000 pixels
// that the frame has no room for.
Bytes GifWithLongDataAfterItsPixel(int repeats) {
  Bytes out = MakeGif(OneFrame(1, 1, Frame(0, 0, 1, 1, 0), 4));
  out.resize(13 + 4 * 3 + 10);  // header, colour table, image descriptor; the data follows
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0, size = 3;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) bytes.push_back(static_cast<uint8_t>(acc));
  };
  put(4);  // clear
  put(0);
  for (int next = 6; next < 4096;) {
    put(next);  // the code about to be made: the last string and its first pixel
    if (++next == (1 << size) && size < 12) ++size;
  }
  for (int i = 0; i < repeats; ++i) put(4095);
  put(5);  // end
  if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
  out.push_back(2);  // minimum code size
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, bytes.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

TEST(Gif, DataAfterTheLastRowStillEndsInItsEndCode) {
  // Building those strings costs seconds per megabyte of file for pixels that have no
  // row to go to; the codes are still read to the end code and the block terminator.
  const Bytes file = GifWithLongDataAfterItsPixel(200000);
  ASSERT_GT(file.size(), 300000u);
  CPicloImage image;
  ASSERT_NE(DecodeBytes(file, &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0)[2], 0);  // entry 0 of RampColors: red 0, green 255
  EXPECT_EQ(PixelAt(image, 0, 0)[1], 255);
  // Cut inside that data, the file still fails.
  const Bytes cut(file.begin(), file.begin() + 5000);
  EXPECT_EQ(DecodeBytes(cut, &image), 0);
}

TEST(Gif, ExtensionsAndHeaderRules) {
  CPicloImage image;
  GifFile comment = OneFrame(2, 2, Frame(0, 0, 2, 2));
  comment.extensions.push_back({0x21, 0xFE, 2, 'a', 'b', 1, 'c', 3, 'd', 'e', 'f', 0});
  comment.extensions.push_back({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                3, 1, 0, 0, 0});
  EXPECT_NE(DecodeBytes(MakeGif(comment), &image), 0);

  GifFile plainText = OneFrame(2, 2, Frame(0, 0, 2, 2));
  plainText.extensions.push_back({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(DecodeBytes(MakeGif(plainText), &image), 0);

  for (int m : {1, 10}) {
    GifFrame frame = Frame(0, 0, 2, 2, 1);
    frame.minCodeSize = m;
    EXPECT_EQ(DecodeBytes(MakeGif(OneFrame(2, 2, frame)), &image), 0) << m;
  }
  // A file that reaches its trailer before any image holds no picture.
  GifFile empty = OneFrame(2, 2, Frame(0, 0, 2, 2));
  empty.trailerFirst = true;
  EXPECT_EQ(DecodeBytes(MakeGif(empty), &image), 0);
  // Data that stops without an end code runs into the block terminator: no picture.
  GifFrame cut = Frame(0, 0, 2, 2);
  cut.endCode = false;
  EXPECT_EQ(DecodeBytes(MakeGif(OneFrame(2, 2, cut)), &image), 0);
}

// ---- BMP -------------------------------------------------------------------------

TEST(Bmp, RowOrderFollowsTheSignOfTheHeight) {
  Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,  // first stored row, padded to 12
                9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeBmp(3, 2, 24, 0, rows), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 1), (Bytes{1, 2, 3}));
  ASSERT_NE(DecodeBytes(MakeBmp(3, -2, 24, 0, rows), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{1, 2, 3}));
}

TEST(Bmp, SixteenBitPixels) {
  // 3 pixels of 2 bytes take 8 bytes a row.
  Bytes row = {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00, 0xAA, 0xAA};
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeBmp(3, 1, 16, 0, row), &image), 0);
  EXPECT_EQ(image.nBitCount, 24);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{248, 248, 248}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{0, 0, 248}));
  EXPECT_EQ(PixelAt(image, 2, 0), (Bytes{248, 0, 0}));
  Bytes fields = {0xFF, 0xFF, 0, 0};
  ASSERT_NE(DecodeBytes(MakeBmp(1, 1, 16, 3, fields), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{248, 252, 248}));
}

TEST(Bmp, RunLengthData) {
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeBmp(4, 2, 8, 1, {3, 7, 0, 0, 3, 9, 0, 1}, 256), &image), 0);
  EXPECT_EQ(image.nColors, 256u);
  EXPECT_EQ(image.GetPixelAddress(0, 1)[2], 7);  // bottom row first
  EXPECT_EQ(image.GetPixelAddress(3, 1)[0], 0);
  EXPECT_EQ(image.GetPixelAddress(0, 0)[2], 9);

  ASSERT_NE(DecodeBytes(MakeBmp(4, 1, 4, 2, {4, 0xAB, 0, 1}, 16), &image), 0);
  EXPECT_EQ(image.pBits[0], 0xAB);
  EXPECT_EQ(image.pBits[1], 0xAB);
  // An absolute run of 5 pixels: 3 data bytes and a pad byte, then the next code.
  ASSERT_NE(DecodeBytes(MakeBmp(8, 1, 4, 2, {0, 5, 0x12, 0x34, 0x50, 0xEE, 2, 0xCD, 0, 1}, 16), &image), 0);
  EXPECT_EQ(Bytes(image.pBits, image.pBits + 4), (Bytes{0x12, 0x34, 0x5C, 0xD0}));
}

TEST(Bmp, RunLengthMovesNeverWriteOutside) {
  // Runs past the row end, moves above the top and past the right edge, absolute runs
  // beyond the row: all clipped, none written outside the image.
  Bytes data = {255, 1, 0, 2, 200, 0, 255, 2, 0, 2, 0, 200, 255, 3, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  CPicloImage image;
  EXPECT_NE(DecodeBytes(MakeBmp(5, 3, 8, 1, data, 256), &image), 0);
  EXPECT_NE(DecodeBytes(MakeBmp(5, 3, 4, 2, data, 16), &image), 0);
}

TEST(Bmp, WhatCannotBeDecodedInFullFails) {
  CPicloImage image;
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 24, 4, Bytes(64, 0)), &image), 0);    // JPEG inside
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 24, 5, Bytes(64, 0)), &image), 0);    // PNG inside
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 16, 1, {2, 1, 0, 1}), &image), 0);    // run-length 16-bit
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 32, 3, Bytes(64, 0)), &image), 0);    // 32-bit bit fields
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 2, 0, Bytes(64, 0)), &image), 0);     // 2 bits per pixel
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 24, 0, Bytes(15, 0)), &image), 0);    // rows cut short
  EXPECT_EQ(DecodeBytes(MakeBmp(2, 2, 24, 0, Bytes(16, 0), 0, 30), &image), 0);  // data inside header
  Bytes pastEnd = MakeBmp(2, 2, 24, 0, Bytes(16, 0));
  pastEnd[11] = 0x10;  // pixel data offset 0x1036, beyond the file
  EXPECT_EQ(DecodeBytes(pastEnd, &image), 0);
  EXPECT_EQ(DecodeBytes(MakeBmp(2, INT32_MIN, 24, 0, Bytes(16, 0)), &image), 0);
  EXPECT_EQ(DecodeBytes(MakeBmp(-2, 2, 24, 0, Bytes(16, 0)), &image), 0);
  EXPECT_EQ(DecodeBytes(MakeBmp(4, 2, 4, 2, {4, 0xAB, 0}), &image), 0);     // run-length 4 cut inside a code
}

// ---- TGA -------------------------------------------------------------------------

TEST(Tga, PacketsCarryIntoTheNextRow) {
  // 4 x 2, top-down, 24-bit run-length: a literal of 1, a run of 5 (3 here, 2 on the
  // next row), then a literal of 2.
  Bytes data = {0x00, 1, 1, 1, 0x84, 9, 9, 9, 0x01, 5, 5, 5, 6, 6, 6};
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeTga(10, 4, 2, 24, 0x20, {}, 0, 0, 0, data), &image), 0);
  EXPECT_EQ(PixelAt(image, 3, 0), (Bytes{9, 9, 9}));
  EXPECT_EQ(PixelAt(image, 1, 1), (Bytes{9, 9, 9}));
  EXPECT_EQ(PixelAt(image, 3, 1), (Bytes{6, 6, 6}));
  // A literal of 4 met with 1 pixel left: the first value ends the row, 3 follow.
  Bytes literal = {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x03, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 0x00, 8, 8, 8};
  ASSERT_NE(DecodeBytes(MakeTga(10, 4, 2, 24, 0x20, {}, 0, 0, 0, literal), &image), 0);
  EXPECT_EQ(PixelAt(image, 3, 0), (Bytes{4, 4, 4}));
  EXPECT_EQ(PixelAt(image, 0, 1), (Bytes{5, 5, 5}));
  EXPECT_EQ(PixelAt(image, 2, 1), (Bytes{7, 7, 7}));
}

// Files shorter than 26 bytes are not recognised at all, so the small ones below carry
// a few trailing bytes.
TEST(Tga, SixteenBitPixelsAndColourMaps) {
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeTga(2, 2, 1, 16, 0, {}, 0, 0, 0, {0x00, 0x7C, 0xFF, 0x7F, 0, 0, 0, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{0, 0, 248}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{248, 248, 248}));
  // A 16-bit colour map starting at entry 16: lower indices stay black.
  ASSERT_NE(DecodeBytes(MakeTga(1, 2, 1, 8, 0, {0x1F, 0x00}, 16, 1, 16, {16, 3, 0, 0, 0, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{248, 0, 0}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{0, 0, 0}));
  // 32-bit map entries (alpha dropped), and a map reaching past entry 255.
  Bytes map = {10, 20, 30, 0, 40, 50, 60, 0};
  ASSERT_NE(DecodeBytes(MakeTga(1, 2, 1, 8, 0, map, 255, 2, 32, {255, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{10, 20, 30}));
  // Grey: 255 white, 0 black; 32-bit pixels keep their colour whatever the alpha.
  ASSERT_NE(DecodeBytes(MakeTga(3, 2, 1, 8, 0, {}, 0, 0, 0, {255, 0, 0, 0, 0, 0, 0, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{255, 255, 255}));
  ASSERT_NE(DecodeBytes(MakeTga(2, 1, 1, 32, 0, {}, 0, 0, 0, {1, 2, 3, 0, 0, 0, 0, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{1, 2, 3}));
}

// Grayscale at 16 bits is a grey byte and an alpha byte (not 5-5-5 colour); the alpha
// is dropped as elsewhere, raw and run-length alike. At 15 bits there is no such form.
TEST(Tga, SixteenBitGreyIsGreyAndAlpha) {
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakeTga(3, 3, 1, 16, 0x08, {}, 0, 0, 0, {200, 255, 17, 0, 0, 128, 0, 0, 0, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{200, 200, 200}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{17, 17, 17}));
  EXPECT_EQ(PixelAt(image, 2, 0), (Bytes{0, 0, 0}));
  ASSERT_NE(DecodeBytes(MakeTga(11, 3, 1, 16, 0x08, {}, 0, 0, 0, {0x81, 90, 255, 0x00, 60, 7, 0, 0, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{90, 90, 90}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{90, 90, 90}));
  EXPECT_EQ(PixelAt(image, 2, 0), (Bytes{60, 60, 60}));
  EXPECT_EQ(DecodeWith(PicloLoadTga, MakeTga(3, 2, 1, 15, 0, {}, 0, 0, 0, Bytes(8, 0)), &image), 0);
}

TEST(Tga, BadHeadersAndShortDataFail) {
  CPicloImage image;
  auto tga = [&](const Bytes& file) { return DecodeWith(PicloLoadTga, file, &image); };
  EXPECT_EQ(tga(MakeTga(4, 2, 1, 24, 0, {}, 0, 0, 0, Bytes(6, 0))), 0);   // image type 4
  EXPECT_EQ(tga(MakeTga(2, 2, 1, 12, 0, {}, 0, 0, 0, Bytes(6, 0))), 0);   // 12 bits
  EXPECT_EQ(tga(MakeTga(2, 0, 1, 24, 0, {}, 0, 0, 0, Bytes(6, 0))), 0);   // width 0
  EXPECT_EQ(tga(MakeTga(2, 2, 2, 24, 0, {}, 0, 0, 0, Bytes(11, 0))), 0);  // raw data short
  EXPECT_EQ(tga(MakeTga(10, 4, 1, 24, 0, {}, 0, 0, 0, {0x83})), 0);       // run without its value
  EXPECT_EQ(tga(MakeTga(10, 4, 2, 24, 0, {}, 0, 0, 0, {0x83, 1, 2, 3, 0x02, 1, 2})), 0);
  EXPECT_EQ(tga(MakeTga(1, 2, 1, 8, 0, {1, 2}, 0, 2, 16, {0, 1})), 0);   // map cut short
  EXPECT_EQ(tga(MakeTga(1, 2, 1, 8, 0, Bytes(20, 0), 0, 2, 8, {0, 1})), 0);  // 8-bit map entries
  Bytes longId = MakeTga(2, 1, 1, 24, 0, {}, 0, 0, 0, {1, 2, 3});
  longId[0] = 200;  // an image ID longer than the file
  EXPECT_EQ(tga(longId), 0);
  // 65535 x 65535: refused before any allocation, the data being far too short.
  EXPECT_EQ(tga(MakeTga(10, 65535, 65535, 24, 0, {}, 0, 0, 0, Bytes(64, 0xFF))), 0);
}

// ---- PSD -------------------------------------------------------------------------

TEST(Psd, ChannelsComposeIntoBgr) {
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakePsd(3, 2, 1, 3, 0, {10, 20, 30, 40, 50, 60}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{50, 30, 10}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{60, 40, 20}));
  // CMYK inks are stored inverted: 255 everywhere is paper white less the /256.
  ASSERT_NE(DecodeBytes(MakePsd(4, 2, 1, 4, 0, {255, 255, 255, 255, 255, 255, 255, 0}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{254, 254, 254}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bytes{0, 0, 0}));
  // A fourth RGB channel is ignored.
  ASSERT_NE(DecodeBytes(MakePsd(4, 1, 1, 3, 0, {1, 2, 3, 4}), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), (Bytes{3, 2, 1}));
}

TEST(Psd, PackBitsRunsAcrossRows) {
  // 3 x 2 grey: row counts (ignored), then one run covering both rows, with a -128
  // header in between that is skipped.
  Bytes data = {0, 2, 0, 2, 0x80, 0xFB, 77};
  CPicloImage image;
  ASSERT_NE(DecodeBytes(MakePsd(1, 3, 2, 1, 1, data), &image), 0);
  EXPECT_EQ(PixelAt(image, 2, 1), (Bytes{77, 77, 77}));
  // A literal that would run past the plane fails.
  EXPECT_EQ(DecodeBytes(MakePsd(1, 3, 2, 1, 1, {0, 2, 0, 2, 6, 1, 2, 3, 4, 5, 6, 7}), &image), 0);
}

TEST(Psd, UndecodableDocumentsFail) {
  CPicloImage image;
  Bytes raw(16, 9);
  EXPECT_EQ(DecodeBytes(MakePsd(2, 2, 2, 1, 0, raw), &image), 0);  // grey with 2 channels
  EXPECT_EQ(DecodeBytes(MakePsd(3, 2, 2, 3, 0, raw, 2), &image), 0);  // large-document version
  EXPECT_EQ(DecodeBytes(MakePsd(1, 2, 2, 0, 0, raw), &image), 0);  // bitmap mode
  EXPECT_EQ(DecodeBytes(MakePsd(1, 2, 2, 2, 0, raw), &image), 0);  // indexed mode
  EXPECT_EQ(DecodeBytes(MakePsd(3, 2, 2, 3, 2, raw), &image), 0);  // ZIP-compressed
  EXPECT_EQ(DecodeBytes(MakePsd(3, 2, 2, 3, 0, raw, 1, 32), &image), 0);  // 32 bits
  EXPECT_EQ(DecodeBytes(MakePsd(3, 4, 4, 3, 0, raw), &image), 0);  // short raw data
  EXPECT_EQ(DecodeBytes(MakePsd(3, 3000, 3000, 3, 1, raw), &image), 0);  // lying size
  EXPECT_EQ(DecodeBytes(MakePsd(3, 30000, 30000, 3, 1, raw), &image), 0);  // beyond the cap
}

}  // namespace
}  // namespace tomelet::test
