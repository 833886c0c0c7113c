// PNG, TIFF and JPEG 2000 cases that need exact control of the file: TIFFs written
// here over libtiff, PNGs and codestreams made by the tools and then damaged.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <functional>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloInternal.h"
#include "tests/imaging/ImagingTestUtil.h"
#include "tests/imaging/formats/FormatTestUtil.h"

namespace tomelet::test {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- TIFF written over libtiff ----------------------------------------------------

struct TiffSpec {
  uint32_t width = 0, height = 0;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  uint32_t rowsPerStrip = 0;  // 0: no RowsPerStrip tag
  uint32_t tileWidth = 0, tileLength = 0;
  std::function<void(TIFF*)> extraTags;
};

// Writes rows of already packed bytes (width * samples * bits / 8, rounded up).
bool WriteTiff(const std::filesystem::path& path, const TiffSpec& s, const Bytes& rows) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (s.extraTags) s.extraTags(tif);
  const size_t line = (size_t{s.width} * s.samples * s.bits + 7) / 8;
  bool ok = true;
  if (s.tileWidth) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileLength);
    const size_t tileLine = size_t{s.tileWidth} * s.samples * s.bits / 8;
    Bytes tile(TIFFTileSize(tif), 0);
    for (uint32_t ty = 0; ty < s.height && ok; ty += s.tileLength)
      for (uint32_t tx = 0; tx < s.width && ok; tx += s.tileWidth) {
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t r = 0; r < s.tileLength && ty + r < s.height; ++r) {
          const size_t from = (ty + r) * line + tx * s.samples * s.bits / 8;
          const size_t n = std::min(tileLine, line - tx * s.samples * s.bits / 8);
          std::copy_n(rows.begin() + static_cast<long>(from), n, tile.begin() + static_cast<long>(r * tileLine));
        }
        ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
      }
  } else {
    if (s.rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    Bytes row(line);
    for (uint32_t y = 0; y < s.height && ok; ++y) {
      std::copy_n(rows.begin() + static_cast<long>(y * line), line, row.begin());
      ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
  }
  TIFFClose(tif);
  if (ok && s.rowsPerStrip == 0 && !s.tileWidth) {
    // libtiff always writes RowsPerStrip; take the tag out again by renaming it to a
    // private tag number the reader ignores.
    Bytes file = ReadBytes(path);
    const uint32_t ifd = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
    const uint32_t count = file[ifd] | file[ifd + 1] << 8;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* entry = file.data() + ifd + 2 + i * 12;
      if ((entry[0] | entry[1] << 8) == TIFFTAG_ROWSPERSTRIP) entry[0] = 0xF0, entry[1] = 0xFF;
    }
    WriteBytes(path, file);
  }
  return ok;
}

TiffSpec Spec(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
              uint32_t rowsPerStrip) {
  TiffSpec recipe;
  recipe.width = width, recipe.height = height, recipe.bits = bits, recipe.samples = samples;
  recipe.photometric = photometric, recipe.rowsPerStrip = rowsPerStrip;
  return recipe;
}

class TiffTest : public ::testing::Test {
 protected:
  int Decode(const TiffSpec& recipe, const Bytes& rows) {
    EXPECT_TRUE(WriteTiff(dir_ / "t.tif", recipe, rows));
    return DecodeFile(dir_ / "t.tif", &image_);
  }
  PicloRgbQuad Entry(int i) {
    PicloRgbQuad table[256] = {};
    image_.GetColorTable(table);
    return table[i];
  }
  ScratchDir dir_;
  CPicloImage image_;
};

TEST_F(TiffTest, CieLabConvertsWithTheCubeDownToBlack) {
  TiffSpec recipe = Spec(4, 1, 8, 3, PHOTOMETRIC_CIELAB, 1);
  ASSERT_NE(Decode(recipe, {255, 0, 0, 128, 0, 0, 0, 0, 0, 255, 127, 127}), 0);
  EXPECT_EQ(image_.nBitCount, 24);
  EXPECT_EQ(PixelAt(image_, 0, 0), (Bytes{254, 254, 255}));
  EXPECT_EQ(PixelAt(image_, 1, 0), (Bytes{119, 119, 119}));
  EXPECT_EQ(PixelAt(image_, 2, 0), (Bytes{8, 8, 8}));
  EXPECT_EQ(PixelAt(image_, 3, 0), (Bytes{0, 70, 255}));
  // Packed samples below 8 bits cannot be read a byte per sample: refused.
  EXPECT_EQ(Decode(Spec(4, 1, 4, 3, PHOTOMETRIC_CIELAB, 1), Bytes(6, 0x55)), 0);
}

TEST_F(TiffTest, PaletteMapsOfEightAndSixteenBits) {
  auto withMap = [](uint16_t last) {
    return [last](TIFF* tif) {
      static uint16_t red[16], green[16], blue[16];
      for (int i = 0; i < 16; ++i) red[i] = green[i] = blue[i] = static_cast<uint16_t>(i * 10);
      red[15] = last;
      TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    };
  };
  TiffSpec recipe = Spec(4, 1, 4, 1, PHOTOMETRIC_PALETTE, 1);
  recipe.extraTags = withMap(200);
  ASSERT_NE(Decode(recipe, {0x1F, 0x00}), 0);
  EXPECT_EQ(image_.nBitCount, 4);
  EXPECT_EQ(Entry(1).rgbBlue, 10);  // values below 256 are 8-bit components
  EXPECT_EQ(Entry(15).rgbRed, 200);
  recipe.extraTags = withMap(65535);
  ASSERT_NE(Decode(recipe, {0x1F, 0x00}), 0);
  EXPECT_EQ(Entry(1).rgbBlue, 0);   // one value of 256 or more: all scaled from 16 bits
  EXPECT_EQ(Entry(15).rgbRed, 255);
  EXPECT_EQ(Entry(15).rgbGreen, 0);
}

TEST_F(TiffTest, GreyTablesAndPackedRows) {
  ASSERT_NE(Decode(Spec(9, 1, 1, 1, PHOTOMETRIC_MINISWHITE, 1), {0x80, 0x80}), 0);
  EXPECT_EQ(image_.nBitCount, 1);
  EXPECT_EQ(Entry(0).rgbRed, 255);
  EXPECT_EQ(Entry(1).rgbRed, 0);
  EXPECT_EQ(image_.pBits[0], 0x80);
  EXPECT_EQ(image_.pBits[1], 0x80);
  ASSERT_NE(Decode(Spec(9, 1, 1, 1, PHOTOMETRIC_MINISBLACK, 1), {0x80, 0x80}), 0);
  EXPECT_EQ(Entry(1).rgbRed, 255);

  // 4-bit grey, 3 pixels: 2 bytes a row, rows 4 bytes apart.
  ASSERT_NE(Decode(Spec(3, 2, 4, 1, PHOTOMETRIC_MINISBLACK, 2), {0x0F, 0x70, 0x12, 0x30}), 0);
  EXPECT_EQ(image_.nPitch, 4u);
  EXPECT_EQ(Entry(15).rgbGreen, 255);
  EXPECT_EQ(Entry(1).rgbGreen, 17);
  EXPECT_EQ(Bytes(image_.pBits + 4, image_.pBits + 6), (Bytes{0x12, 0x30}));

  // 16-bit grey in one strip: the high byte of each sample. Written in the machine's
  // order: low byte first.
  ASSERT_NE(Decode(Spec(2, 1, 16, 1, PHOTOMETRIC_MINISBLACK, 1), {0x34, 0x12, 0xFF, 0xAB}), 0);
  EXPECT_EQ(image_.nBitCount, 8);
  EXPECT_EQ(image_.pBits[0], 0x12);
  EXPECT_EQ(image_.pBits[1], 0xAB);
  EXPECT_EQ(Entry(0x12).rgbBlue, 0x12);

  // Grey with alpha keeps its grey sample.
  TiffSpec greyAlpha = Spec(2, 1, 8, 2, PHOTOMETRIC_MINISBLACK, 1);
  greyAlpha.extraTags = [](TIFF* tif) {
    static const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
  };
  ASSERT_NE(Decode(greyAlpha, {40, 255, 50, 0}), 0);
  EXPECT_EQ(image_.pBits[0], 40);
  EXPECT_EQ(image_.pBits[1], 50);
}

TEST_F(TiffTest, TilesWiderThanTheRowAndFilesWithoutRowsPerStrip) {
  Bytes rows(300 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  TiffSpec tiled = Spec(300, 3, 8, 1, PHOTOMETRIC_MINISBLACK, 0);
  tiled.tileWidth = 256, tiled.tileLength = 16;
  ASSERT_NE(Decode(tiled, rows), 0);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x : {0u, 255u, 256u, 299u}) EXPECT_EQ(image_.GetPixelAddress(x, y)[0], rows[y * 300 + x]);

  ASSERT_NE(Decode(Spec(300, 3, 8, 1, PHOTOMETRIC_MINISBLACK, 0), rows), 0);  // no RowsPerStrip
  EXPECT_EQ(image_.GetPixelAddress(299, 2)[0], rows[899]);
}

// The entry of a tag in a little-endian classic TIFF's first directory, or null.
uint8_t* TagEntry(Bytes& file, uint16_t tag) {
  const uint32_t ifd = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
  const uint32_t count = file[ifd] | file[ifd + 1] << 8;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = file.data() + ifd + 2 + i * 12;
    if ((entry[0] | entry[1] << 8) == tag) return entry;
  }
  return nullptr;
}

// Cuts an array tag to its first n values; values that now fit in the entry move into it.
void ShortenArray(Bytes& file, uint16_t tag, uint32_t n) {
  uint8_t* entry = TagEntry(file, tag);
  ASSERT_NE(entry, nullptr);
  const uint16_t type = static_cast<uint16_t>(entry[2] | entry[3] << 8);
  const uint32_t size = type == TIFF_SHORT ? 2 : 4;
  const uint32_t count = entry[4] | entry[5] << 8 | entry[6] << 16 | static_cast<uint32_t>(entry[7]) << 24;
  ASSERT_GT(count * size, 4u) << "the values stand outside the entry";
  const uint32_t at = entry[8] | entry[9] << 8 | entry[10] << 16 | static_cast<uint32_t>(entry[11]) << 24;
  entry[4] = static_cast<uint8_t>(n), entry[5] = static_cast<uint8_t>(n >> 8), entry[6] = entry[7] = 0;
  if (n * size <= 4) {
    Bytes values(file.begin() + at, file.begin() + at + n * size);
    std::fill_n(entry + 8, 4, 0);
    std::copy(values.begin(), values.end(), entry + 8);
  }
}

TEST_F(TiffTest, AStripOrTileWithoutItsOffsetOrByteCountFailsThePage) {
  Bytes rows(40 * 12);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 5);
  TiffSpec strips = Spec(40, 12, 8, 1, PHOTOMETRIC_MINISBLACK, 4);  // three strips, the band road
  TiffSpec rgb = Spec(20, 8, 8, 3, PHOTOMETRIC_RGB, 2);              // four strips, the RGBA road
  TiffSpec tiles = Spec(40, 12, 8, 1, PHOTOMETRIC_MINISBLACK, 0);
  tiles.tileWidth = 16, tiles.tileLength = 16;                       // three tiles
  struct Case {
    const char* name;
    const TiffSpec& recipe;
    uint16_t tag;
    uint32_t keep;
  };
  const Case cases[] = {
      {"strip offsets", strips, TIFFTAG_STRIPOFFSETS, 2},
      {"strip offsets, one left", strips, TIFFTAG_STRIPOFFSETS, 1},
      {"strip byte counts", strips, TIFFTAG_STRIPBYTECOUNTS, 2},
      {"rgb strip offsets", rgb, TIFFTAG_STRIPOFFSETS, 3},
      {"rgb strip byte counts", rgb, TIFFTAG_STRIPBYTECOUNTS, 3},
      {"tile offsets", tiles, TIFFTAG_TILEOFFSETS, 2},
      {"tile byte counts", tiles, TIFFTAG_TILEBYTECOUNTS, 2},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTiff(dir_ / "t.tif", c.recipe, rows));
    Bytes file = ReadBytes(dir_ / "t.tif");
    ASSERT_NE(DecodeBytes(file, &image_), 0) << c.name;
    ShortenArray(file, c.tag, c.keep);
    EXPECT_EQ(DecodeBytes(file, &image_), 0) << c.name;
  }
  // A single strip without any byte counts: the library works them out, as it does
  // for old writers, and the page is whole.
  ASSERT_TRUE(WriteTiff(dir_ / "t.tif", Spec(40, 12, 8, 1, PHOTOMETRIC_MINISBLACK, 12), rows));
  Bytes file = ReadBytes(dir_ / "t.tif");
  uint8_t* byteCounts = TagEntry(file, TIFFTAG_STRIPBYTECOUNTS);
  ASSERT_NE(byteCounts, nullptr);
  byteCounts[0] = 0xF1, byteCounts[1] = 0xFF;  // a private tag number now, which the reader ignores
  ASSERT_NE(DecodeBytes(file, &image_), 0);
  EXPECT_EQ(image_.GetPixelAddress(39, 11)[0], rows[12 * 40 - 1]);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// One offset and one byte count for a picture of several strips. libtiff reads one large
// uncompressed strip as strips of its own, all cut from that entry: whole only where its
// byte count covers the picture. Any other single entry leaves the later strips to
// libtiff's padding, garbage that must not pass for the page.
TEST_F(TiffTest, OneStripEntryForSeveralStripsMustCoverThePicture) {
  auto rowsOf = [](uint32_t bytes) {
    Bytes rows(bytes);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 13 + i / 97);
    return rows;
  };
  // Byte count of a single-entry array, written in place (SHORT or LONG).
  auto setByteCount = [](Bytes& file, uint32_t count) {
    uint8_t* entry = TagEntry(file, TIFFTAG_STRIPBYTECOUNTS);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry[4] | entry[5] << 8 | entry[6] << 16 | entry[7] << 24, 1);
    const bool isShort = (entry[2] | entry[3] << 8) == TIFF_SHORT;
    for (int i = 0; i < (isShort ? 2 : 4); ++i) entry[8 + i] = static_cast<uint8_t>(count >> (8 * i));
  };
  ::testing::internal::CaptureStderr();
  // 37 x 23 RGB and grey, one row a strip; both arrays cut to their first entry, so the
  // one byte count is one row's (111 of 2,553 bytes for RGB): the RGBA road and the band
  // road refuse the page. A byte count of the whole picture changes nothing: the file
  // still declares 23 strips, which libtiff does not make from one.
  for (uint16_t samples : {3, 1}) {
    const Bytes rows = rowsOf(37 * 23 * samples);
    const TiffSpec recipe = Spec(37, 23, 8, samples, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, 1);
    ASSERT_TRUE(WriteTiff(dir_ / "t.tif", recipe, rows));
    Bytes file = ReadBytes(dir_ / "t.tif");
    ASSERT_NE(DecodeBytes(file, &image_), 0) << samples;
    ShortenArray(file, TIFFTAG_STRIPOFFSETS, 1);
    ShortenArray(file, TIFFTAG_STRIPBYTECOUNTS, 1);
    EXPECT_EQ(DecodeBytes(file, &image_), 0) << samples;
    EXPECT_EQ(image_.pBits, nullptr) << samples;  // refused before any picture is made
    setByteCount(file, 37 * 23 * samples);
    EXPECT_EQ(DecodeBytes(file, &image_), 0) << samples;
  }
  // One uncompressed strip of 200 x 100 RGB (60,000 bytes), which libtiff cuts up: the
  // whole picture while the byte count covers it, refused once it falls short.
  const Bytes rows = rowsOf(200 * 100 * 3);
  ASSERT_TRUE(WriteTiff(dir_ / "t.tif", Spec(200, 100, 8, 3, PHOTOMETRIC_RGB, 100), rows));
  Bytes file = ReadBytes(dir_ / "t.tif");
  ASSERT_NE(DecodeBytes(file, &image_), 0);
  for (uint32_t y : {0u, 50u, 99u})
    EXPECT_EQ(PixelAt(image_, 199, y), (Bytes{rows[(y * 200 + 199) * 3 + 2], rows[(y * 200 + 199) * 3 + 1],
                                              rows[(y * 200 + 199) * 3]}))
        << y;
  setByteCount(file, 200 * 100 * 3 - 1);
  EXPECT_EQ(DecodeBytes(file, &image_), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(TiffTest, LibraryMessagesStayOffStderr) {
  TiffSpec recipe = Spec(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, 8);
  ASSERT_TRUE(WriteTiff(dir_ / "t.tif", recipe, Bytes(64 * 64, 1)));
  Bytes file = ReadBytes(dir_ / "t.tif");
  file.resize(file.size() / 3);  // strips cut, directory lost
  Bytes damaged = ReadBytes(dir_ / "t.tif");
  for (size_t i = 8; i < 8 + 64 * 64; i += 97) damaged[i] ^= 0x5A;  // harmless pixels
  damaged[damaged.size() - 20] ^= 0xFF;                             // a directory entry
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeBytes(file, &image_), 0);
  DecodeBytes(damaged, &image_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- PNG -------------------------------------------------------------------------

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override { TOMELET_REQUIRE_TOOLS("convert"); }
  // A 40 x 30 RGB picture written by ImageMagick; empty when that fails.
  Bytes ConvertedPicture() {
    CPicloImage source;
    MakeTestPicture(&source, 40, 30);
    if (!WritePpm(dir_ / "s.ppm", source) ||
        !Convert({(dir_ / "s.ppm").string(), "PNG24:" + (dir_ / "a.png").string()}))
      return {};
    return ReadBytes(dir_ / "a.png");
  }
  ScratchDir dir_;
  CPicloImage image_;
};

TEST_F(PngTest, TwoBitGreyExpandsToFourLevels) {
  CPicloImage grey;
  grey.Create(4, 1, 24, 0, nullptr);
  const uint8_t levels[4] = {0, 85, 170, 255};
  for (int x = 0; x < 4; ++x) std::fill_n(grey.GetPixelAddress(x, 0), 3, levels[x]);
  ASSERT_TRUE(WritePpm(dir_ / "g.ppm", grey));
  ASSERT_TRUE(Convert({(dir_ / "g.ppm").string(), "-define", "png:color-type=0", "-define",
                       "png:bit-depth=2", (dir_ / "g.png").string()}));
  ASSERT_NE(DecodeFile(dir_ / "g.png", &image_), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(image_, x, 0), Bytes(3, levels[x])) << x;
}

TEST_F(PngTest, SixteenBitSamplesKeepTheirHighBytes) {
  // P6 with 16-bit samples, high byte first; the low bytes differ from the high ones.
  Bytes ppm{'P', '6', ' ', '2', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n'};
  ppm.insert(ppm.end(), {0x12, 0x99, 0x34, 0x01, 0x56, 0xFF, 0xAB, 0x00, 0xCD, 0x80, 0xEF, 0x7F});
  WriteBytes(dir_ / "w.ppm", ppm);
  ASSERT_TRUE(Convert({(dir_ / "w.ppm").string(), "PNG48:" + (dir_ / "w.png").string()}));
  ASSERT_NE(DecodeFile(dir_ / "w.png", &image_), 0);
  EXPECT_EQ(PixelAt(image_, 0, 0), (Bytes{0x56, 0x34, 0x12}));
  EXPECT_EQ(PixelAt(image_, 1, 0), (Bytes{0xEF, 0xCD, 0xAB}));
}

TEST_F(PngTest, TransparencyKeepsAlphaUnlessABackgroundIsGiven) {
  CPicloImage source;
  MakePalettePicture(&source, 37, 23);
  ASSERT_TRUE(WritePpm(dir_ / "s.ppm", source));
  const std::string src = (dir_ / "s.ppm").string();
  // Pixel (0, 0) is black, which becomes the transparent colour.
  ASSERT_TRUE(Convert({src, "-transparent", "black", "-define", "png:exclude-chunk=bKGD",
                       "PNG8:" + (dir_ / "t.png").string()}));
  ASSERT_NE(DecodeFile(dir_ / "t.png", &image_), 0);
  EXPECT_EQ(image_.nBitCount, 32);
  EXPECT_EQ(PixelAt(image_, 0, 0)[3], 0);
  EXPECT_EQ(PixelAt(image_, 1, 0)[3], 255);

  ASSERT_TRUE(Convert({src, "-transparent", "black", "-background", "rgb(0,0,255)",
                       "PNG8:" + (dir_ / "b.png").string()}));
  ASSERT_NE(DecodeFile(dir_ / "b.png", &image_), 0);
  EXPECT_EQ(image_.nBitCount, 24);
  EXPECT_EQ(PixelAt(image_, 0, 0), (Bytes{255, 0, 0}));  // composited on the blue background
}

// A PNG made of the signature and chunks given as (type, data), with correct CRCs.
Bytes MakePng(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  auto crc32 = [](const Bytes& data) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : data) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
  };
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const auto& [type, data] : chunks) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBE32(out, crc32(typed));
  }
  return out;
}

TEST_F(PngTest, DamagedAndOversizedFilesFailQuietly) {
  const Bytes file = ConvertedPicture();
  ASSERT_FALSE(file.empty());

  ::testing::internal::CaptureStderr();
  Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3));
  EXPECT_EQ(DecodeBytes(cut, &image_), 0);
  Bytes noEnd(file.begin(), file.end() - 12);  // the IEND chunk gone
  EXPECT_EQ(DecodeBytes(noEnd, &image_), 0);
  Bytes badCrc = file;
  badCrc[29] ^= 1;  // inside IHDR: a critical chunk's CRC no longer matches
  EXPECT_EQ(DecodeBytes(badCrc, &image_), 0);

  Bytes ihdr;
  PutBE32(ihdr, 2000000);
  PutBE32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  EXPECT_EQ(DecodeBytes(MakePng({{"IHDR", ihdr}, {"IEND", {}}}), &image_), 0);
  EXPECT_TRUE(image_.IsEmpty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Peak memory (KiB) that decoding bytes adds; -1 when the child cannot report.
long DecodePeakGrowthKiB(const Bytes& file, int* result) {
  long decoded = 0;
  const long grown = PeakGrowthKiB(
      [&file] {
        CPicloImage image;
        return static_cast<long>(DecodeBytes(file, &image));
      },
      &decoded);
  *result = static_cast<int>(decoded);
  return grown;
}

// The chunks after the first (IHDR), with one more chunk put in front of them: its
// declared length, then the bytes given.
Bytes WithChunkAfterHeader(const Bytes& png, const std::string& type, uint32_t declared, const Bytes& data) {
  const size_t afterHeader = 8 + 12 + 13;
  Bytes out(png.begin(), png.begin() + static_cast<long>(afterHeader));
  Bytes chunk = MakePng({{type, data}});
  chunk.erase(chunk.begin(), chunk.begin() + 8);  // its own signature
  chunk[0] = static_cast<uint8_t>(declared >> 24), chunk[1] = static_cast<uint8_t>(declared >> 16);
  chunk[2] = static_cast<uint8_t>(declared >> 8), chunk[3] = static_cast<uint8_t>(declared);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + static_cast<long>(afterHeader), png.end());
  return out;
}

TEST_F(PngTest, MetadataChunksAreNeverHeldInMemory) {
  const Bytes file = ConvertedPicture();
  ASSERT_FALSE(file.empty());
  ::testing::internal::CaptureStderr();
  // A chunk that declares 2 GiB in a file of a few KiB: refused without the library
  // taking (and clearing) the 2 GiB first.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "eXIf"}) {
    int result = -1;
    const long grownKiB = DecodePeakGrowthKiB(WithChunkAfterHeader(file, type, 0x7FFFFFFF, Bytes(2300, 'x')), &result);
    EXPECT_EQ(result, 0) << type;
    EXPECT_GE(grownKiB, 0) << type;
    EXPECT_LT(grownKiB, 64 * 1024) << type;
  }
  // A real text chunk larger than any chunk the library keeps is passed over.
  Bytes text{'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o', 'b', 'e', '.', 'x', 'm', 'p', 0, 0, 0, 0, 0};
  text.resize(text.size() + (9u << 20), 'x');
  ASSERT_NE(DecodeBytes(WithChunkAfterHeader(file, "iTXt", static_cast<uint32_t>(text.size()), text), &image_), 0);
  EXPECT_EQ(image_.nWidth, 40);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Both roads read a band of strips (or tile rows), or a scanline of a tall strip, at a
// time; the picture must be the one the library's RGBA reader gives for the whole image
// at once, whatever the layout, coding and orientation. Variants made by tiffcp (and tiffset for the orientation)
// from one picture 45 x 150, so that bands of several strips and a short last band
// both occur.
TEST_F(TiffTest, BandsGiveTheWholeImageReadersPicture) {
  TOMELET_REQUIRE_TOOLS("convert", "tiffcp", "tiffset");
  CPicloImage source;
  MakeTestPicture(&source, 45, 150);
  ASSERT_TRUE(WritePpm(dir_ / "s.ppm", source));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), (dir_ / "rgb.tif").string()}));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%",
                       (dir_ / "rgba.tif").string()}));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), "-colorspace", "CMYK", (dir_ / "cmyk.tif").string()}));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), "-depth", "16", (dir_ / "rgb16.tif").string()}));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), "-colorspace", "Gray", (dir_ / "grey.tif").string()}));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), "-monochrome", (dir_ / "bilevel.tif").string()}));
  struct Case {
    const char* from;
    std::vector<std::string> layout;  // tiffcp options
    int orientation;                  // 0: as written
  };
  std::vector<Case> cases = {
      {"rgb.tif", {"-r", "7"}, 0},
      {"rgb.tif", {"-r", "1", "-c", "lzw"}, 0},
      {"rgb.tif", {"-r", "150"}, 0},
      {"rgb.tif", {"-t", "-w", "16", "-l", "16"}, 0},
      {"rgb.tif", {"-t", "-w", "32", "-l", "48", "-c", "zip"}, 0},
      {"rgb.tif", {"-p", "separate", "-r", "5"}, 0},
      {"rgb.tif", {"-p", "separate", "-t", "-w", "16", "-l", "32"}, 0},
      {"rgb.tif", {"-c", "jpeg", "-r", "16"}, 0},
      {"rgb.tif", {"-c", "jpeg", "-t", "-w", "16", "-l", "16"}, 0},
      {"rgba.tif", {"-r", "9"}, 0},
      {"cmyk.tif", {"-r", "11"}, 0},
      {"rgb16.tif", {"-t", "-w", "32", "-l", "16"}, 0},
      // Strips taller than a band, read by scanlines where the codec decodes by rows.
      {"rgb.tif", {"-r", "150", "-c", "lzw"}, 0},
      {"rgb.tif", {"-r", "150", "-c", "lzw:2"}, 0},
      {"rgb.tif", {"-r", "100", "-c", "zip"}, 0},
      {"rgb.tif", {"-r", "150", "-c", "zip:2"}, 0},
      {"rgb.tif", {"-r", "150", "-c", "packbits"}, 0},
      {"rgb.tif", {"-r", "150", "-c", "jpeg"}, 0},
      {"rgb.tif", {"-p", "separate", "-r", "150", "-c", "lzw"}, 0},
      {"rgba.tif", {"-r", "150", "-c", "lzw"}, 0},
      {"cmyk.tif", {"-r", "150", "-c", "zip"}, 0},
      {"rgb16.tif", {"-r", "150", "-c", "lzw"}, 0},
      {"grey.tif", {"-r", "150", "-c", "lzw"}, 0},
      {"grey.tif", {"-r", "70", "-c", "zip:2"}, 0},
      {"grey.tif", {"-r", "7", "-c", "zip"}, 0},
      {"bilevel.tif", {"-r", "150", "-c", "packbits"}, 0},
  };
  for (int orientation = 2; orientation <= 8; ++orientation) {
    cases.push_back({"rgb.tif", {"-r", "7"}, orientation});
    cases.push_back({"rgb.tif", {"-r", "150", "-c", "lzw"}, orientation});
    cases.push_back({"rgb.tif", {"-t", "-w", "16", "-l", "48"}, orientation});
    cases.push_back({"rgb.tif", {"-c", "jpeg", "-r", "32"}, orientation});
  }
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = (dir_ / ("v" + std::to_string(n++) + ".tif")).string();
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), c.layout.begin(), c.layout.end());
    argv.insert(argv.end(), {(dir_ / c.from).string(), out});
    ASSERT_TRUE(RunTool(argv)) << out;
    if (c.orientation) {
      ASSERT_TRUE(RunTool({"tiffset", "-s", "274", std::to_string(c.orientation), out}));
    }

    TIFF* tif = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t{w} * h);
    const int whole = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    ASSERT_NE(whole, 0) << out;

    CPicloImage decoded, image;
    ASSERT_NE(DecodeFile(out, &decoded), 0) << out;
    ToBgr24(decoded, &image);
    bool same = static_cast<uint32_t>(image.nWidth) == w && static_cast<uint32_t>(image.nHeight) == h;
    for (uint32_t y = 0; same && y < h; ++y)
      for (uint32_t x = 0; same && x < w; ++x) {
        const uint32_t abgr = raster[size_t{y} * w + x];
        same = PixelAt(image, x, y) == Bytes{static_cast<uint8_t>(TIFFGetB(abgr)), static_cast<uint8_t>(TIFFGetG(abgr)),
                                             static_cast<uint8_t>(TIFFGetR(abgr))};
      }
    EXPECT_TRUE(same) << out << " from " << c.from << " orientation " << c.orientation;
  }
}

// A tall strip read by scanlines whose compressed bytes end early fails the page, as
// the whole strip's decode did: on the RGBA road (8-bit RGB) and the band road (grey),
// for each codec that is read so. (tiffcp writes little-endian files with the strip's
// one byte count inside its entry.)
TEST_F(TiffTest, ATallStripCutShortFailsThePage) {
  TOMELET_REQUIRE_TOOLS("convert", "tiffcp");
  CPicloImage source;
  MakeTestPicture(&source, 45, 150);
  ASSERT_TRUE(WritePpm(dir_ / "s.ppm", source));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), (dir_ / "rgb.tif").string()}));
  ASSERT_TRUE(Convert({(dir_ / "s.ppm").string(), "-colorspace", "Gray", (dir_ / "grey.tif").string()}));
  ::testing::internal::CaptureStderr();
  for (const char* from : {"rgb.tif", "grey.tif"})
    for (const char* codec : {"lzw", "zip", "packbits"}) {
      const std::string out = (dir_ / "cut.tif").string();
      ASSERT_TRUE(RunTool({"tiffcp", "-r", "150", "-c", codec, (dir_ / from).string(), out}));
      Bytes file = ReadBytes(out);
      ASSERT_NE(DecodeBytes(file, &image_), 0) << from << " " << codec;
      uint8_t* entry = TagEntry(file, TIFFTAG_STRIPBYTECOUNTS);
      ASSERT_NE(entry, nullptr);
      const uint16_t type = static_cast<uint16_t>(entry[2] | entry[3] << 8);
      uint32_t bytes = type == TIFF_SHORT ? (entry[8] | entry[9] << 8)
                                          : (entry[8] | entry[9] << 8 | entry[10] << 16 | uint32_t{entry[11]} << 24);
      bytes /= 2;
      for (int i = 0; i < 4; ++i) entry[8 + i] = type == TIFF_SHORT && i >= 2 ? 0 : static_cast<uint8_t>(bytes >> (8 * i));
      EXPECT_EQ(DecodeBytes(file, &image_), 0) << from << " " << codec;
    }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- JPEG 2000 ---------------------------------------------------------------------

TEST(Jpeg2000, TruncatedCodestreamFailsInStrictMode) {
  TOMELET_REQUIRE_TOOLS("opj_compress");
  ScratchDir dir;
  CPicloImage source, image;
  MakeTestPicture(&source, 64, 48);
  ASSERT_TRUE(WritePpm(dir / "s.ppm", source));
  ASSERT_TRUE(RunTool({"opj_compress", "-i", (dir / "s.ppm").string(), "-o", (dir / "a.j2k").string()}));
  Bytes file = ReadBytes(dir / "a.j2k");
  ASSERT_NE(DecodeBytes(file, &image), 0);
  EXPECT_EQ(MaxSampleDifference(image, source), 0);
  for (size_t keep : {file.size() - 2, file.size() * 3 / 4, file.size() / 2, size_t{60}}) {
    Bytes cut(file.begin(), file.begin() + static_cast<long>(keep));
    EXPECT_EQ(DecodeBytes(cut, &image), 0) << keep;
  }
  // A codestream header that promises far more than the cap is refused before decoding.
  Bytes huge = file;
  for (size_t at : {8, 12, 24, 28}) {  // image and tile width and height in the SIZ marker
    huge[at] = 0, huge[at + 1] = 0x01, huge[at + 2] = 0x86, huge[at + 3] = 0xA0;  // 100000
  }
  EXPECT_EQ(DecodeWith(PicloLoadJpeg2000, huge, &image), 0);
}

// Raw samples for opj_compress -F: planes one after the other, each component
// ceil(width / dx) x ceil(height / dy) samples, big-endian above 8 bits. The samples
// follow a ramp with noise, so that lossy coding still sees edges.
void WriteRawPlanes(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t bits,
                    const std::vector<std::pair<uint32_t, uint32_t>>& steps) {
  Bytes out;
  uint32_t seed = 7;
  for (size_t c = 0; c < steps.size(); ++c) {
    const uint32_t w = (width + steps[c].first - 1) / steps[c].first, h = (height + steps[c].second - 1) / steps[c].second;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        seed = seed * 1103515245 + 12345;
        const uint32_t max = (1u << bits) - 1;
        const uint32_t v = ((x * 7 + y * 3 + static_cast<uint32_t>(c) * 50) * max / 400 + (seed >> 16) % 9) % (max + 1);
        if (bits > 8) out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
      }
  }
  WriteBytes(path, out);
}

// The codestream's tile-parts: where each SOT segment starts and how long it is.
struct TilePart {
  size_t at, length;
  uint16_t tile;
};
std::vector<TilePart> TileParts(const Bytes& j2k) {
  std::vector<TilePart> parts;
  size_t pos = 2;  // past SOC
  while (pos + 4 <= j2k.size() && j2k[pos] == 0xFF && j2k[pos + 1] != 0x90) pos += 2 + (j2k[pos + 2] << 8 | j2k[pos + 3]);
  while (pos + 12 <= j2k.size() && j2k[pos] == 0xFF && j2k[pos + 1] == 0x90) {
    const size_t length = static_cast<size_t>(j2k[pos + 6]) << 24 | j2k[pos + 7] << 16 | j2k[pos + 8] << 8 | j2k[pos + 9];
    if (length < 12 || pos + length > j2k.size()) break;
    parts.push_back({pos, length, static_cast<uint16_t>(j2k[pos + 4] << 8 | j2k[pos + 5])});
    pos += length;
  }
  return parts;
}

// Pictures of several tiles decode one tile at a time; the picture must be the whole
// decode's, whatever the tile size (odd ones and ones smaller than the code-blocks),
// image and tile offsets, components, precision, signedness, subsampling, wavelet,
// progression order and tile-parts.
TEST(Jpeg2000, TileByTileGivesTheWholeDecodesPicture) {
  TOMELET_REQUIRE_TOOLS("opj_compress");
  ScratchDir dir;
  const uint32_t width = 45, height = 37;
  CPicloImage source;
  MakeTestPicture(&source, width, height);
  ASSERT_TRUE(WritePpm(dir / "rgb.ppm", source));
  const std::string size = std::to_string(width) + "," + std::to_string(height);
  WriteRawPlanes(dir / "grey12.raw", width, height, 12, {{1, 1}});
  WriteRawPlanes(dir / "rgb16.raw", width, height, 16, {{1, 1}, {1, 1}, {1, 1}});
  WriteRawPlanes(dir / "signed.raw", width, height, 8, {{1, 1}, {1, 1}, {1, 1}});
  WriteRawPlanes(dir / "rgba.raw", width, height, 8, {{1, 1}, {1, 1}, {1, 1}, {1, 1}});
  WriteRawPlanes(dir / "greyalpha.raw", width, height, 10, {{1, 1}, {1, 1}});
  WriteRawPlanes(dir / "yuv420.raw", width, height, 8, {{1, 1}, {2, 2}, {2, 2}});
  WriteRawPlanes(dir / "yuv31.raw", width, height, 8, {{1, 1}, {3, 1}, {1, 3}});
  struct Case {
    const char* from;
    const char* format;  // -F for raw input
    std::vector<std::string> options;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"rgb.ppm", nullptr, {"-t", "16,16", "-n", "4"}, "a.j2k"},
      {"rgb.ppm", nullptr, {"-t", "16,16", "-n", "5", "-I"}, "a.jp2"},
      {"rgb.ppm", nullptr, {"-t", "7,5", "-n", "2"}, "a.j2k"},
      {"rgb.ppm", nullptr, {"-t", "44,36"}, "a.j2k"},  // a one-pixel last column and row of tiles
      {"rgb.ppm", nullptr, {"-t", "32,16", "-d", "3,5", "-T", "1,2", "-n", "3"}, "a.j2k"},
      {"rgb.ppm", nullptr, {"-t", "16,32", "-n", "4", "-p", "RPCL", "-TP", "R", "-r", "20,5"}, "a.jp2"},
      {"rgb.ppm", nullptr, {"-t", "20,20", "-n", "3", "-p", "CPRL", "-TP", "C"}, "a.j2k"},
      {"grey12.raw", "1,12,u", {"-t", "16,8", "-n", "3"}, "a.j2k"},
      {"rgb16.raw", "3,16,u", {"-t", "16,16", "-n", "4", "-I"}, "a.j2k"},
      {"signed.raw", "3,8,s", {"-t", "16,16", "-n", "4", "-mct", "0"}, "a.j2k"},
      {"rgba.raw", "4,8,u", {"-t", "24,16", "-n", "3"}, "a.j2k"},
      {"greyalpha.raw", "2,10,u", {"-t", "16,16", "-n", "3"}, "a.j2k"},
      {"yuv420.raw", "3,8,u@1x1:2x2:2x2", {"-t", "16,16", "-n", "3"}, "a.j2k"},
      // Tile edges that are not multiples of the subsampling: a pixel may take its
      // chroma from the tile before.
      {"yuv420.raw", "3,8,u@1x1:2x2:2x2", {"-t", "15,9", "-n", "2"}, "a.j2k"},
      {"yuv420.raw", "3,8,u@1x1:2x2:2x2", {"-t", "15,9", "-d", "1,3", "-T", "0,1", "-n", "2"}, "a.j2k"},
      {"yuv31.raw", "3,8,u@1x1:3x1:1x3", {"-t", "8,13", "-d", "2,1", "-n", "2"}, "a.jp2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = (dir / (std::to_string(n++) + c.out)).string();
    std::vector<std::string> argv = {"opj_compress", "-i", (dir / c.from).string(), "-o", out};
    if (c.format) argv.insert(argv.end(), {"-F", size + "," + c.format});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(RunTool(argv)) << out;
    const Bytes file = ReadBytes(out);
    CPicloImage tiled, whole;
    ASSERT_NE(DecodeWith(PicloLoadJpeg2000Whole, file, &whole), 0) << out;
    ASSERT_NE(DecodeWith(PicloLoadJpeg2000, file, &tiled), 0) << out;
    EXPECT_TRUE(SamePixels(tiled, whole)) << out;
    EXPECT_EQ(tiled.nWidth, static_cast<int>(width)) << out;
  }
}

// Tiles as the codestream gives them, damaged: left out, given twice, numbered beyond
// the grid, or cut off. The tile decode succeeds and fails where the whole decode does,
// with its picture.
TEST(Jpeg2000, DamagedTilesDecodeAsTheWholeDecodeOrFail) {
  TOMELET_REQUIRE_TOOLS("opj_compress");
  ScratchDir dir;
  CPicloImage source;
  MakeTestPicture(&source, 40, 30);
  ASSERT_TRUE(WritePpm(dir / "s.ppm", source));
  ASSERT_TRUE(RunTool({"opj_compress", "-i", (dir / "s.ppm").string(), "-o", (dir / "a.j2k").string(), "-t",
                       "16,16", "-n", "3"}));
  const Bytes file = ReadBytes(dir / "a.j2k");
  const std::vector<TilePart> parts = TileParts(file);
  ASSERT_EQ(parts.size(), 6u);  // 3 x 2 tiles, one part each

  auto without = [&](size_t k) {
    Bytes out(file.begin(), file.begin() + static_cast<long>(parts[k].at));
    out.insert(out.end(), file.begin() + static_cast<long>(parts[k].at + parts[k].length), file.end());
    return out;
  };
  auto twice = [&](size_t k) {
    Bytes out = file;
    const auto from = file.begin() + static_cast<long>(parts[k].at);
    out.insert(out.begin() + static_cast<long>(parts.back().at + parts.back().length), from,
               from + static_cast<long>(parts[k].length));
    return out;
  };
  auto renumbered = [&](size_t k, uint16_t tile) {
    Bytes out = file;
    out[parts[k].at + 4] = static_cast<uint8_t>(tile >> 8);
    out[parts[k].at + 5] = static_cast<uint8_t>(tile);
    return out;
  };
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"first tile left out", without(0)},
      {"middle tile left out", without(3)},
      {"tile given twice", twice(1)},
      {"tile numbered beyond the grid", renumbered(2, 6)},
      {"tile numbered far beyond the grid", renumbered(4, 0xFFFF)},
      {"two tiles with one number", renumbered(5, 0)},
  };
  for (const auto& [name, bytes] : cases) {
    CPicloImage tiled, whole;
    const int wholeResult = DecodeWith(PicloLoadJpeg2000Whole, bytes, &whole);
    const int tiledResult = DecodeWith(PicloLoadJpeg2000, bytes, &tiled);
    EXPECT_EQ(tiledResult != 0, wholeResult != 0) << name;
    if (tiledResult != 0 && wholeResult != 0) {
      EXPECT_TRUE(SamePixels(tiled, whole)) << name;
    }
  }
  // A codestream cut inside any tile fails.
  for (const TilePart& part : parts) {
    CPicloImage image;
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(part.at + part.length / 2));
    EXPECT_EQ(DecodeWith(PicloLoadJpeg2000, cut, &image), 0) << part.tile;
  }
}

// A JP2 file around a one-component codestream, with a palette of 256 entries (i,
// 255 - i, i / 2) and the component mapping that makes the library apply it.
Bytes WrapWithPalette(const Bytes& codestream, uint32_t width, uint32_t height) {
  auto box = [](const char* type, const Bytes& body) {
    Bytes out;
    PutBE32(out, static_cast<uint32_t>(body.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Bytes ihdr;
  PutBE32(ihdr, height);
  PutBE32(ihdr, width);
  PutBE16(ihdr, 1);
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});  // 8 bits, JPEG 2000 coding, no IPR
  Bytes colr{1, 0, 0};
  PutBE32(colr, 16);  // sRGB
  Bytes pclr;
  PutBE16(pclr, 256);
  pclr.insert(pclr.end(), {3, 7, 7, 7});
  for (int i = 0; i < 256; ++i)
    pclr.insert(pclr.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
  Bytes cmap{0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2};
  Bytes header = box("ihdr", ihdr);
  for (const Bytes& b : {box("colr", colr), box("pclr", pclr), box("cmap", cmap)})
    header.insert(header.end(), b.begin(), b.end());
  Bytes ftyp{'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};
  Bytes out{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  for (const Bytes& b : {box("ftyp", ftyp), box("jp2h", header), box("jp2c", codestream)})
    out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(Jpeg2000, PaletteIsApplied) {
  TOMELET_REQUIRE_TOOLS("opj_compress");
  ScratchDir dir;
  const uint32_t width = 40, height = 3;
  const std::string header = "P5\n40 3\n255\n";  // opj_compress wants the line breaks
  Bytes pgm(header.begin(), header.end());
  for (uint32_t i = 0; i < width * height; ++i) pgm.push_back(static_cast<uint8_t>(i * 2));
  WriteBytes(dir / "g.pgm", pgm);
  // One tile, and tiles (which the palette sends to the whole decode as well).
  ASSERT_TRUE(RunTool({"opj_compress", "-n", "2", "-i", (dir / "g.pgm").string(), "-o", (dir / "g.j2k").string()}));
  ASSERT_TRUE(RunTool({"opj_compress", "-n", "2", "-t", "16,2", "-i", (dir / "g.pgm").string(), "-o",
                       (dir / "t.j2k").string()}));
  for (const char* name : {"g.j2k", "t.j2k"}) {
    CPicloImage image;
    ASSERT_NE(DecodeBytes(WrapWithPalette(ReadBytes(dir / name), width, height), &image), 0) << name;
    for (uint32_t i : {0u, 1u, 57u, 119u}) {
      const uint8_t v = static_cast<uint8_t>(i * 2);
      EXPECT_EQ(PixelAt(image, i % width, i / width),
                (Bytes{static_cast<uint8_t>(v / 2), static_cast<uint8_t>(255 - v), v}))
          << name << " " << i;
    }
  }
}

}  // namespace
}  // namespace tomelet::test
