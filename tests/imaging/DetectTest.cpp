/*
 * Tests PicloDetectFormat on headers built in memory: format signatures, TGA and PSD header
 * fields, DNG chosen by file name over TIFF bytes, and inputs below 26 bytes reported as too
 * short. The Detect helper starts each stream at offset 5 and expects offset 0 afterwards, so
 * detection must leave the stream rewound. The last test checks that PicloLoadFromIO returns 0 on
 * unknown or short input and leaves the image empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloLoad.h"

namespace {

// A zero-filled buffer (26 bytes unless given) that begins with start; a size of 25 reaches the
// too-short result.
std::vector<uint8_t> Header(std::initializer_list<uint8_t> start, size_t size = 26) {
  std::vector<uint8_t> h(size, 0);
  std::copy(start.begin(), start.end(), h.begin());
  return h;
}

// Copies exactly n bytes, so NULs inside the literal are kept.
std::vector<uint8_t> Text(const char* s, size_t n) {
  std::vector<uint8_t> h(26, 0);
  std::memcpy(h.data(), s, n);
  return h;
}

// Starting at 5 rather than 0 makes the Tell check prove that detection rewinds.
int Detect(const std::vector<uint8_t>& bytes, std::u16string_view path = {}) {
  CPicloMemoryIO io(bytes.data(), bytes.size());
  io.Seek(5, 0);
  int format = PicloDetectFormat(&io, path);
  EXPECT_EQ(io.Tell(), 0);
  return format;
}

// Little-endian TGA fields: image type at 2, colour map length at 5–6, width at 12–13, height at
// 14–15, depth at 16.
std::vector<uint8_t> Tga(uint8_t type, uint8_t depth, uint16_t w, uint16_t h, uint16_t mapLength) {
  std::vector<uint8_t> t(26, 0);
  t[2] = type;
  t[5] = mapLength & 0xFF;
  t[6] = mapLength >> 8;
  t[12] = w & 0xFF;
  t[13] = w >> 8;
  t[14] = h & 0xFF;
  t[15] = h >> 8;
  t[16] = depth;
  return t;
}

// Big-endian PSD fields, of which only the low bytes are set: version 1 at 4–5, height at 14–17,
// width at 18–21, colour mode at 24–25.
std::vector<uint8_t> Psd(uint16_t mode) {
  std::vector<uint8_t> p = Text("8BPS\0\x01", 6);
  p[17] = 10;  // height
  p[21] = 20;  // width
  p[25] = static_cast<uint8_t>(mode);
  return p;
}

TEST(DetectFormat, Signatures) {
  struct Case { const char* name; std::vector<uint8_t> bytes; int format; };
  std::vector<uint8_t> png = Text("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  std::vector<uint8_t> pngNoIhdr = Text("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDX", 16);
  std::vector<uint8_t> jp2 = Text("\0\0\0\x0cjP  \r\n\x87\n", 12);
  // A 26-byte buffer of zeros is unknown, while 25 bytes are too short even with a JPEG start, so
  // length is judged first. An unaccepted PSD mode falls through to the TGA check.
  const Case cases[] = {
      {"bmp", Text("BM\x36\0\0\0", 6), kPicloFormatBmp},
      {"bmp with zero size", Text("BM\0\0\0\0", 6), kPicloFormatUnknown},
      {"jpeg", Header({0xFF, 0xD8, 0xFF, 0xE0}), kPicloFormatJpeg},
      {"jpeg without third byte", Header({0xFF, 0xD8, 0x00}), kPicloFormatUnknown},
      {"png", png, kPicloFormatPng},
      {"png without IHDR", pngNoIhdr, kPicloFormatUnknown},
      {"gif89a", Text("GIF89a", 6), kPicloFormatGif},
      {"gif87a", Text("GIF87a", 6), kPicloFormatGif},
      {"gif88a", Text("GIF88a", 6), kPicloFormatUnknown},
      {"tiff little", Text("II\x2a\0", 4), kPicloFormatTiff},
      {"tiff big", Text("MM\0\x2a", 4), kPicloFormatTiff},
      {"jp2", jp2, kPicloFormatJp2},
      {"j2k", Header({0xFF, 0x4F, 0xFF, 0x51}), kPicloFormatJ2k},
      {"jpeg xr", Text("II\xBC\x01", 4), kPicloFormatJpegXR},
      {"psd rgb", Psd(3), kPicloFormatPsd},
      {"psd cmyk", Psd(4), kPicloFormatPsd},
      {"psd lab goes on to tga and fails", Psd(9), kPicloFormatUnknown},
      {"tga", Tga(2, 24, 640, 480, 0), kPicloFormatTga},
      {"tga rle grey", Tga(11, 8, 1, 1, 256), kPicloFormatTga},
      {"tga depth 12", Tga(2, 12, 640, 480, 0), kPicloFormatUnknown},
      {"tga type 4", Tga(4, 24, 640, 480, 0), kPicloFormatUnknown},
      {"tga zero width", Tga(2, 24, 0, 480, 0), kPicloFormatUnknown},
      {"tga long colour map", Tga(1, 8, 640, 480, 257), kPicloFormatUnknown},
      {"zeros", std::vector<uint8_t>(26, 0), kPicloFormatUnknown},
      {"25 bytes", Header({0xFF, 0xD8, 0xFF}, 25), kPicloFormatTooShort},
      {"empty", {}, kPicloFormatTooShort},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.format) << c.name;
}

TEST(DetectFormat, DngByTheFileName) {
  std::vector<uint8_t> tiff = Text("II\x2a\0", 4);
  struct Case { std::u16string path; int format; };
  // The extension starts at the first dot after the last slash or backslash and is compared
  // without regard to case.
  const Case cases[] = {
      {u"D:\\scans\\page.dng", kPicloFormatDng},
      {u"/home/me/scans/page.DnG", kPicloFormatDng},
      {u"page.dng", kPicloFormatDng},
      {u"D:\\scans\\page.tif", kPicloFormatTiff},
      {u"", kPicloFormatTiff},
      {u"/home/me/scans/page.raw.dng", kPicloFormatTiff},  // first "." of the name
      {u"/home/me/my.photos/page.dng", kPicloFormatDng},     // a dot in a folder is ignored
      {u"/home/me/x.dng/page.tif", kPicloFormatTiff},
      {u"D:\\book.v2\\page", kPicloFormatTiff},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(tiff, c.path), c.format);
  std::vector<uint8_t> bigTiff = Text("MM\0\x2a", 4);
  EXPECT_EQ(Detect(bigTiff, u"a.dng"), kPicloFormatDng);
}

TEST(LoadFromIO, UnrecognisedAndShortFilesFail) {
  CPicloImage image;
  std::vector<uint8_t> zeros(26, 0);
  CPicloMemoryIO io(zeros.data(), zeros.size());
  // Both an unrecognised header and a 25-byte file make the load return 0.
  EXPECT_EQ(PicloLoadFromIO(&io, &image, u""), 0);
  std::vector<uint8_t> shortFile(25, 0xFF);
  CPicloMemoryIO io2(shortFile.data(), shortFile.size());
  EXPECT_EQ(PicloLoadFromIO(&io2, &image, u""), 0);
  EXPECT_TRUE(image.IsEmpty());
}

}  // namespace
