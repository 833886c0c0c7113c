// DNG files written at test time (DngWriter.h): a Bayer (CFA) file and a linear
// (already demosaiced) file, with the tags a raw developer needs and an orientation.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "imaging/PicloIO.h"
#include "imaging/PicloIsolate.h"
#include "imaging/helper/PicloHelper.h"
#include "imaging/PicloJpegXR.h"

#include "tests/imaging/ImagingTestUtil.h"
#include "tests/imaging/formats/DngWriter.h"
#include "tests/imaging/formats/FormatTestUtil.h"

namespace tomelet::test {
namespace {

// Sets the inline value of a one-value SHORT or LONG tag of the first directory of a
// little-endian TIFF.
bool PatchTiffTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value) {
  auto le16 = [&](size_t at) { return static_cast<uint32_t>(file[at] | file[at + 1] << 8); };
  auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  if (file.size() < 8 || file[0] != 'I') return false;
  const size_t ifd = le32(4);
  if (ifd + 2 > file.size()) return false;
  for (uint32_t i = 0, n = le16(ifd); i < n; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    if (entry + 12 > file.size()) return false;
    if (le16(entry) != tag || le32(entry + 4) != 1) continue;
    for (int b = 0; b < 4; ++b) file[entry + 8 + b] = static_cast<uint8_t>(value >> (8 * b));
    return true;
  }
  return false;
}

class DngTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

void ExpectGrey(const std::vector<uint8_t>& px, int level, int tolerance, const char* what) {
  ASSERT_EQ(px.size(), 3u) << what;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], level, tolerance) << what << " sample " << c;
}

TEST_F(DngTest, MosaicIsInterpolatedAndRenderedToAdobeRgb) {
  ASSERT_TRUE(WriteDng(dir_ / "cfa.dng", {}));
  CPicloImage image;
  ASSERT_NE(DecodeFile(dir_ / "cfa.dng", &image), 0);
  EXPECT_EQ(image.nBitCount, 24);
  EXPECT_EQ(image.nWidth, 64);
  EXPECT_EQ(image.nHeight, 48);
  // The white level gives white; a quarter of it, through Adobe RGB's 563/256 power
  // curve, gives 255 * 0.25^(256/563) = 136 in all three channels.
  ExpectGrey(PixelAt(image, 8, 24), 255, 0, "saturated half");
  ExpectGrey(PixelAt(image, 56, 24), 136, 4, "quarter-level half");
}

TEST_F(DngTest, LinearFileTurnsToItsOrientation) {
  DngRecipe recipe;
  recipe.linear = true;
  recipe.orientation = 6;  // the stored picture is turned 90 degrees clockwise for display
  ASSERT_TRUE(WriteDng(dir_ / "linear.DnG", recipe));
  CPicloImage image;
  ASSERT_NE(DecodeFile(dir_ / "linear.DnG", &image), 0);
  EXPECT_EQ(image.nWidth, 48);
  EXPECT_EQ(image.nHeight, 64);
  // The stored left (bright) half becomes the top half.
  ExpectGrey(PixelAt(image, 24, 4), 255, 0, "top");
  ExpectGrey(PixelAt(image, 24, 60), 136, 4, "bottom");
}

TEST_F(DngTest, TheHelperGivesWhatTheDeveloperGivesInProcess) {
  DngRecipe linear;
  linear.linear = true;
  linear.orientation = 8;
  for (const auto& [name, recipe] : {std::pair{"cfa.dng", DngRecipe{}}, std::pair{"linear.dng", linear}}) {
    ASSERT_TRUE(WriteDng(dir_ / name, recipe));
    const std::vector<uint8_t> bytes = ReadBytes(dir_ / name);
    CPicloImage helper, direct;
    ASSERT_NE(DecodeBytes(bytes, &helper, u"page.dng"), 0) << name;
    ASSERT_EQ(PicloDecodeDngInProcess(&direct, bytes), 1) << name;
    EXPECT_TRUE(SamePixels(helper, direct)) << name;
  }
}

// A lossy DNG (JPEG tiles) whose JPEG data has two stray bytes before a marker: the
// JPEG library warns on standard error and decodes on, as it does for the same file
// without them.
TEST_F(DngTest, ALossyFileWhoseJpegWarnsDecodesLikeTheCleanOne) {
  DngRecipe clean;
  clean.lossy = true;
  DngRecipe stray = clean;
  stray.strayBytes = 2;
  ASSERT_TRUE(WriteDng(dir_ / "clean.dng", clean));
  ASSERT_TRUE(WriteDng(dir_ / "stray.dng", stray));
  CPicloImage reference, image;
  ASSERT_NE(DecodeFile(dir_ / "clean.dng", &reference), 0);
  ASSERT_EQ(reference.nWidth, 64);
  ASSERT_EQ(reference.nHeight, 48);
  // Developed as stored: white on the left, darker on the right.
  ExpectGrey(PixelAt(reference, 8, 24), 255, 2, "saturated half");
  EXPECT_LT(PixelAt(reference, 56, 24)[1], 128);
  ASSERT_NE(DecodeFile(dir_ / "stray.dng", &image), 0);
  EXPECT_TRUE(SamePixels(image, reference));
}

// A DNG whose pixels are not square comes out wider than its header says: the helper's
// answer, sized from the header, has to grow for it.
TEST_F(DngTest, NonSquarePixelsComeOutStretchedAndWhole) {
  DngRecipe recipe;
  recipe.pixelWidth = 2;
  ASSERT_TRUE(WriteDng(dir_ / "wide.dng", recipe));
  const std::vector<uint8_t> bytes = ReadBytes(dir_ / "wide.dng");
  CPicloImage helper, direct;
  ASSERT_NE(DecodeBytes(bytes, &helper, u"wide.dng"), 0);
  ASSERT_EQ(PicloDecodeDngInProcess(&direct, bytes), 1);
  EXPECT_EQ(helper.nWidth, 128);
  EXPECT_EQ(helper.nHeight, 48);
  EXPECT_TRUE(SamePixels(helper, direct));
}

// Maker notes as cameras lay them out: the maker's header, then a directory of one
// entry (Canon's has no header).
std::vector<uint8_t> MakerNote(std::string_view header, bool bigEndian) {
  std::vector<uint8_t> note(header.begin(), header.end());
  const auto put16 = bigEndian ? PutBE16 : PutLE16;
  const auto put32 = bigEndian ? PutBE32 : PutLE32;
  put16(note, 1);             // one entry
  put16(note, 0x0001);        // tag
  put16(note, 3);             // SHORT
  put32(note, 2);             // two values, inline
  put16(note, 0x0102), put16(note, 0x0304);
  put32(note, 0);             // no next directory
  return note;
}

// Cameras write dates, EXIF and GPS directories, a profile and their own notes into
// every DNG: reading them must not change the picture, nor make the helper do
// anything its box forbids (the date is turned into a time through the C library's
// time zone, which it would read from a file).
TEST_F(DngTest, WhatCamerasWriteBesideThePictureChangesNoPixel) {
  auto all = [](const char* make, std::vector<uint8_t> note) {
    DngRecipe recipe;
    recipe.make = make;
    recipe.dateTime = recipe.exifDate = recipe.gps = recipe.iccProfile = true;
    recipe.makerNote = std::move(note);
    return recipe;
  };
  DngRecipe dateTime, exifDate;
  dateTime.dateTime = true;
  exifDate.exifDate = true;
  const std::pair<const char*, DngRecipe> cases[] = {
      {"DateTime", dateTime},
      {"DateTimeOriginal", exifDate},
      {"Canon", all("Canon", MakerNote("", false))},
      {"Nikon", all("NIKON CORPORATION", MakerNote(std::string_view("Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08", 18), true))},
      {"Olympus", all("OLYMPUS IMAGING CORP.", MakerNote(std::string_view("OLYMPUS\0II\x03\0", 12), false))},
      {"Fujifilm", all("FUJIFILM", MakerNote(std::string_view("FUJIFILM\x0c\0\0\0", 12), false))},
      {"Sony", all("SONY", MakerNote(std::string_view("SONY DSC \0\0\0", 12), false))},
      {"Panasonic", all("Panasonic", MakerNote(std::string_view("Panasonic\0\0\0", 12), false))},
      {"Pentax", all("PENTAX", MakerNote(std::string_view("AOC\0II", 6), false))},
      {"Leica", all("LEICA CAMERA AG", MakerNote(std::string_view("LEICA\0\x01\0", 8), false))},
      {"Samsung", all("SAMSUNG", MakerNote("", false))},
      {"Apple", all("Apple", MakerNote(std::string_view("Apple iOS\0\0\x01MM", 14), true))},
  };
  for (const auto& [name, tagged] : cases) {
    DngRecipe plain;
    plain.make = tagged.make;
    ASSERT_TRUE(WriteDng(dir_ / "plain.dng", plain)) << name;
    ASSERT_TRUE(WriteDng(dir_ / "tagged.dng", tagged)) << name;
    CPicloImage reference, image;
    ASSERT_EQ(PicloDecodeDngInProcess(&reference, ReadBytes(dir_ / "plain.dng")), 1) << name;
    ASSERT_NE(DecodeFile(dir_ / "tagged.dng", &image), 0) << name;
    EXPECT_TRUE(SamePixels(image, reference)) << name;
  }
}

TEST_F(DngTest, TiffNamedAsDngAndDamagedDngFail) {
  DngRecipe plain;
  plain.dngVersion = false;
  ASSERT_TRUE(WriteDng(dir_ / "plain.dng", plain));
  CPicloImage image;
  EXPECT_EQ(DecodeFile(dir_ / "plain.dng", &image), 0);

  ASSERT_TRUE(WriteDng(dir_ / "cut.dng", {}));
  std::vector<uint8_t> bytes = ReadBytes(dir_ / "cut.dng");
  // libtiff writes the pixel data first and the directory last: a cut inside the
  // pixels loses the directory too.
  for (size_t keep : {size_t{26}, bytes.size() / 2}) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
    EXPECT_EQ(DecodeBytes(cut, &image, u"cut.dng"), 0) << keep;
  }
  // Directory intact, pixel data running past the end of the file.
  std::vector<uint8_t> late = bytes;
  ASSERT_TRUE(PatchTiffTag(late, TIFFTAG_STRIPOFFSETS, static_cast<uint32_t>(bytes.size() - 1000)));
  EXPECT_EQ(DecodeBytes(late, &image, u"late.dng"), 0);
  // The same bytes named as a TIFF go to the TIFF reader, which cannot read a mosaic.
  EXPECT_EQ(DecodeBytes(bytes, &image, u"page.tif"), 0);
}

// JPEG XR and DNG decode in the spawned helper, here eight at once while the other
// threads allocate and write through stdio: every decode must come back whole (a
// helper that hung would be stopped at the time limit and fail its page), and no
// helper may be left behind.
TEST_F(DngTest, ConcurrentIsolatedDecodesNeitherHangNorLeaveChildren) {
  ASSERT_TRUE(WriteDng(dir_ / "cfa.dng", {}));
  const std::vector<uint8_t> dng = ReadBytes(dir_ / "cfa.dng");
  CPicloImage source;
  MakeTestPicture(&source, 61, 47);
  CPicloMemoryIO jxrOut;
  ASSERT_TRUE(PicloSaveJpegXRToIO(&source, &jxrOut, 20));
  const std::vector<uint8_t> jxr = jxrOut.Data();

  constexpr int kThreads = 8, kDecodesEach = 30;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDecodesEach; ++i) {
        CPicloImage image;
        const bool isDng = (t + i) % 2 == 0;
        const int got = isDng ? DecodeBytes(dng, &image, u"page.dng") : DecodeBytes(jxr, &image, u"page.jxr");
        const bool whole = got != 0 && image.nWidth == (isDng ? 64 : 61) && image.nHeight == (isDng ? 48 : 47);
        if (!whole) ++failures;
        // In-process work between helpers keeps the allocator and stdio busy here.
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        for (int k = 0; k < 64; ++k) blocks.emplace_back(new uint8_t[1024 + k * 97]);
        std::fflush(stdout);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // A hung helper is stopped at the time limit of a decode, and its page fails.
  EXPECT_EQ(failures.load(), 0);
  // Every helper was waited for.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace tomelet::test
