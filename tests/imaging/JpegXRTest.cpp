// JPEG XR against jxrlib's own tools: lossless fixtures made by JxrEncApp at test time
// must decode to exactly their source pixels; our files must decode with JxrDecApp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"
#include "imaging/PicloIsolate.h"
#include "imaging/helper/PicloHelper.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "platform/File.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace {

using namespace tomelet::test;

class JpegXRTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOMELET_REQUIRE_TOOLS("JxrEncApp", "JxrDecApp", "convert");
    MakeTestPicture(&picture_, 67, 45);
  }

  // JxrEncApp, lossless by default, with the given pixel format number.
  std::filesystem::path Encode(const std::filesystem::path& input, const std::string& name, int format,
                               std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {"JxrEncApp", "-i", input.string(), "-o", (dir_ / name).string(),
                                     "-c", std::to_string(format)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    EXPECT_TRUE(RunTool(argv)) << name;
    return dir_ / name;
  }

  std::filesystem::path MagickTo(const std::filesystem::path& input, const std::string& name,
                                 std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {"convert", input.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((dir_ / name).string());
    EXPECT_TRUE(RunTool(argv)) << name;
    return dir_ / name;
  }

  ScratchDir dir_;
  CPicloImage picture_;
};

// A copy of a JxrEncApp file whose container says how the picture is to be turned
// (0xBC02: 1 upside down, 4 a quarter turn clockwise).
std::filesystem::path WithOrientation(const std::filesystem::path& file, uint32_t orientation) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8); };
  const size_t directory = u16(4) | u16(6) << 16;
  bool found = false;
  for (uint32_t i = 0; i < u16(directory); ++i) {
    const size_t entry = directory + 2 + 12 * size_t{i};
    if (u16(entry) != 0xBC02) continue;
    for (int k = 0; k < 4; ++k) bytes.at(entry + 8 + k) = static_cast<uint8_t>(orientation >> (8 * k));
    found = true;
  }
  EXPECT_TRUE(found) << file;
  std::filesystem::path turned = file;
  turned.replace_filename("o" + std::to_string(orientation) + "-" + file.filename().string());
  WriteBytes(turned, bytes);
  return turned;
}

TEST_F(JpegXRTest, LosslessFilesDecodeToTheirSourcePixels) {
  ASSERT_TRUE(WritePpm(dir_ / "src.ppm", picture_));
  CPicloImage got;

  // 24bppBGR from a 24-bit BMP, 24bppRGB from the PPM itself.
  ASSERT_TRUE(RunTool({"convert", (dir_ / "src.ppm").string(), "-type", "TrueColor", "BMP3:" + (dir_ / "src.bmp").string()}));
  ASSERT_NE(LoadFile(Encode(dir_ / "src.bmp", "bgr.jxr", 0), &got), 0);
  EXPECT_EQ(got.nBitCount, 24);
  EXPECT_TRUE(SamePixels(got, picture_)) << "24bppBGR";
  ASSERT_NE(LoadFile(Encode(dir_ / "src.ppm", "rgb.wdp", 9), &got), 0);
  EXPECT_TRUE(SamePixels(got, picture_)) << "24bppRGB";

  // 8bppGray from a grey TIFF: three equal bytes per pixel.
  ASSERT_TRUE(WritePgm(dir_ / "grey.pgm", picture_));
  MagickTo(dir_ / "grey.pgm", "grey.tif", {"-depth", "8"});
  ASSERT_NE(LoadFile(Encode(dir_ / "grey.tif", "grey.hdp", 2), &got), 0);
  CPicloImage grey;
  grey.CopyFrom(picture_);
  for (int32_t y = 0; y < grey.nHeight; ++y)
    for (int32_t x = 0; x < grey.nWidth; ++x) {
      uint8_t* p = grey.GetPixelAddress(x, y);
      p[0] = p[2] = p[1];
    }
  EXPECT_TRUE(SamePixels(got, grey)) << "8bppGray";

  // 32bppBGRA from an RGBA TIFF keeps its alpha.
  CPicloImage rgba;
  ASSERT_TRUE(rgba.Create(67, 45, 32, 0, nullptr));
  for (int32_t y = 0; y < 45; ++y)
    for (int32_t x = 0; x < 67; ++x) {
      std::copy_n(picture_.GetPixelAddress(x, y), 3, rgba.GetPixelAddress(x, y));
      rgba.GetPixelAddress(x, y)[3] = static_cast<uint8_t>(x * 3 + y);
    }
  ASSERT_TRUE(WritePam(dir_ / "rgba.pam", rgba));
  MagickTo(dir_ / "rgba.pam", "rgba.tif", {"-depth", "8"});
  ASSERT_NE(LoadFile(Encode(dir_ / "rgba.tif", "bgra.jxr", 22), &got), 0);
  EXPECT_EQ(got.nBitCount, 32);
  EXPECT_TRUE(SamePixels(got, rgba)) << "32bppBGRA";
}

TEST_F(JpegXRTest, PixelFormatsDecodeAsJxrDecAppConvertsThem) {
  // Formats whose pixels fit the picture's rows decode straight into them; a wider one
  // (32bppBGR into a 24-bit picture) a band of rows at a time.
  ASSERT_TRUE(WritePpm(dir_ / "src.ppm", picture_));
  ASSERT_TRUE(RunTool({"convert", (dir_ / "src.ppm").string(), "-type", "TrueColor", "BMP3:" + (dir_ / "src.bmp").string()}));
  for (int format : {0, 9, 34}) {
    const std::string name = "f" + std::to_string(format);
    const std::filesystem::path file = Encode(dir_ / "src.bmp", name + ".jxr", format, {"-q", "30"});
    ASSERT_TRUE(RunTool({"JxrDecApp", "-i", file.string(), "-o", (dir_ / (name + ".bmp")).string(), "-c", "0"}));
    ASSERT_TRUE(RunTool({"convert", (dir_ / (name + ".bmp")).string(), (dir_ / (name + ".ppm")).string()}));
    CPicloImage theirs, ours;
    ASSERT_TRUE(ReadPnm(dir_ / (name + ".ppm"), &theirs));
    ASSERT_NE(LoadFile(file, &ours), 0) << format;
    EXPECT_TRUE(SamePixels(ours, theirs)) << format;
  }
}

TEST_F(JpegXRTest, WideFormatsDecodeInBandsAsJxrDecAppConvertsThem) {
  // 32bppBGR rows are wider than a 24-bit picture's: the picture is decoded a band of
  // rows at a time. Pictures of one band and of several, a last band cut short and one
  // that ends on a macroblock row, odd widths and one of 32 macroblocks, the encoder's
  // lossless setting and a lossy one.
  const int sizes[][2] = {{67, 45}, {67, 150}, {64, 128}, {5, 211}, {512, 67}};
  for (const auto& size : sizes) {
    for (const bool lossless : {true, false}) {
      const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + (lossless ? "" : "q30");
      CPicloImage source;
      MakeTestPicture(&source, size[0], size[1], 3);
      ASSERT_TRUE(WritePpm(dir_ / "src.ppm", source));
      ASSERT_TRUE(RunTool({"convert", (dir_ / "src.ppm").string(), "-type", "TrueColor", "BMP3:" + (dir_ / "src.bmp").string()}));
      const std::filesystem::path file = Encode(dir_ / "src.bmp", name + ".jxr", 34,
                                                 lossless ? std::vector<std::string>{} : std::vector<std::string>{"-q", "30"});
      ASSERT_TRUE(RunTool({"JxrDecApp", "-i", file.string(), "-o", (dir_ / (name + ".bmp")).string(), "-c", "0"}));
      ASSERT_TRUE(RunTool({"convert", (dir_ / (name + ".bmp")).string(), (dir_ / (name + ".ppm")).string()}));
      CPicloImage theirs, ours;
      ASSERT_TRUE(ReadPnm(dir_ / (name + ".ppm"), &theirs));
      ASSERT_NE(LoadFile(file, &ours), 0) << name;
      EXPECT_EQ(ours.nBitCount, 24) << name;
      EXPECT_TRUE(SamePixels(ours, theirs)) << name;

      // Upside down the codec gives the bottom band first (JxrDecApp ignores the tag);
      // turned a quarter it cannot decode a band at a time, nor the whole at once.
      ASSERT_NE(LoadFile(WithOrientation(file, 1), &ours), 0) << name;
      CPicloImage flipped;
      flipped.CopyFrom(theirs);
      for (int32_t y = 0; y < theirs.nHeight; ++y)
        std::copy_n(theirs.GetPixelAddress(0, y), theirs.nPitch, flipped.GetPixelAddress(0, theirs.nHeight - 1 - y));
      EXPECT_TRUE(SamePixels(ours, flipped)) << name << " upside down";
      // In this process too, where a codec context left behind would show as a leak.
      const std::vector<uint8_t> turned = ReadBytes(WithOrientation(file, 4));
      EXPECT_EQ(PicloDecodeJpegXRInProcess(&ours, turned), 0) << name;
    }
  }
}

TEST_F(JpegXRTest, OurFilesDecodeWithJxrDecApp) {
  tomelet::FileHandle file = tomelet::FileHandle::Open(dir_ / "ours.hdp", tomelet::FileMode::CreateAlways);
  ASSERT_TRUE(PicloSaveJpegXR(1, &picture_, file));
  file.Close();
  std::vector<uint8_t> bytes = ReadBytes(dir_ / "ours.hdp");
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[2], 0xBC);
  ASSERT_TRUE(RunTool({"JxrDecApp", "-i", (dir_ / "ours.hdp").string(), "-o", (dir_ / "back.bmp").string()}));
  ASSERT_TRUE(RunTool({"convert", (dir_ / "back.bmp").string(), (dir_ / "back.ppm").string()}));
  CPicloImage theirs, ours;
  ASSERT_TRUE(ReadPnm(dir_ / "back.ppm", &theirs));
  ASSERT_NE(LoadFile(dir_ / "ours.hdp", &ours), 0);
  EXPECT_TRUE(SamePixels(ours, theirs));
  // Quality 1 is the finest quantizer: as good as lossless for 8-bit pixels.
  EXPECT_LE(MaxSampleDifference(ours, picture_), 1);
}

TEST_F(JpegXRTest, HigherQualityNumbersAreSmallerAndCoarser) {
  CPicloImage page;
  MakeTestPicture(&page, 160, 120, 7);
  size_t lastSize = SIZE_MAX;
  int lastError = -1;
  for (int quality : {1, 20, 40, 100, 255}) {
    CPicloMemoryIO out;
    ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &out, quality)) << quality;
    CPicloImage back;
    CPicloMemoryIO in(out.Data().data(), out.Data().size());
    ASSERT_NE(PicloLoadFromIO(&in, &back, u""), 0) << quality;
    int error = MaxSampleDifference(back, page);
    EXPECT_LT(out.Data().size(), lastSize) << quality;
    EXPECT_GE(error, lastError) << quality;
    lastSize = out.Data().size();
    lastError = error;
  }
  // Out of range qualities are kept within 1..255.
  CPicloMemoryIO zero, one, big, top;
  ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &zero, 0));
  ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &one, 1));
  ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &big, 1000));
  ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &top, 255));
  EXPECT_EQ(zero.Data(), one.Data());
  EXPECT_EQ(big.Data(), top.Data());
}

TEST(JpegXR, WriterRefusesAndFails) {
  CPicloImage rgba;
  ASSERT_TRUE(rgba.Create(8, 8, 32, 0, nullptr));
  CPicloMemoryIO out;
  EXPECT_FALSE(PicloSaveJpegXRToIO(&rgba, &out, 40));
  EXPECT_TRUE(out.Data().empty());
  CPicloImage page;
  MakeTestPicture(&page, 64, 64);
  CPicloMemoryIO full;
  full.SetWriteLimit(100);
  EXPECT_FALSE(PicloSaveJpegXRToIO(&page, &full, 40));
}

TEST(JpegXR, AWriteThatFailsAnywhereFailsTheSave) {
  // The disk may fill at any point of the file, not only in its header.
  CPicloImage page;
  MakeTestPicture(&page, 256, 192);
  CPicloMemoryIO whole;
  ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &whole, 20));
  const size_t size = whole.Data().size();
  for (size_t limit : {size / 4, size / 2, size * 3 / 4, size - 16, size - 1}) {
    CPicloMemoryIO full;
    full.SetWriteLimit(limit);
    EXPECT_FALSE(PicloSaveJpegXRToIO(&page, &full, 20)) << "limit " << limit << " of " << size;
  }
}

TEST(JpegXR, DamagedFilesFail) {
  CPicloImage page;
  MakeTestPicture(&page, 64, 48);
  CPicloMemoryIO out;
  ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &out, 10));
  const std::vector<uint8_t>& whole = out.Data();
  CPicloImage image;
  for (size_t keep : {size_t{26}, size_t{40}, whole.size() / 3, whole.size() / 2, whole.size() - 10}) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
    CPicloMemoryIO in(cut.data(), cut.size());
    EXPECT_EQ(PicloLoadFromIO(&in, &image, u""), 0) << keep;
  }
}

TEST(JpegXRStream, ReadsClampToTheEndAndRefuseWidePositions) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  CPicloMemoryIO io(bytes.data(), bytes.size());
  piclo_jxr::StreamProbe stream(&io);
  uint8_t buf[20] = {};
  ASSERT_EQ(stream.SetPos(90), 0);
  EXPECT_EQ(stream.Read(buf, 20), 0);  // reads the 10 that are left, and succeeds
  EXPECT_EQ(buf[9], 99);
  EXPECT_EQ(buf[10], 0);
  EXPECT_TRUE(stream.Eos());
  EXPECT_EQ(stream.Read(buf, 1), -1);
  ASSERT_EQ(stream.SetPos(99), 0);
  EXPECT_FALSE(stream.Eos());
  size_t pos = 0;
  EXPECT_EQ(stream.GetPos(&pos), 0);
  EXPECT_EQ(pos, 99u);
  EXPECT_EQ(stream.SetPos(size_t{1} << 32), -1);
  EXPECT_EQ(stream.SetPos(0x80000000u), -1);
}

}  // namespace

namespace {

TEST(JpegXR, TinyAndOddPagesRoundTrip) {
  // Pages smaller than a macroblock, or one pixel across, are encoded in process: they
  // must come back at their size.
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 17}, {17, 1}, {15, 15}, {16, 16}, {17, 17}, {4096, 1}};
  for (const auto& s : sizes) {
    CPicloImage page;
    tomelet::test::MakeTestPicture(&page, s[0], s[1]);
    CPicloMemoryIO out;
    ASSERT_TRUE(PicloSaveJpegXRToIO(&page, &out, 1)) << s[0] << "x" << s[1];
    CPicloImage back;
    ASSERT_NE(tomelet::test::LoadBytes(out.Data(), &back), 0) << s[0] << "x" << s[1];
    EXPECT_LE(tomelet::test::MaxSampleDifference(back, page), 1) << s[0] << "x" << s[1];
  }
}

}  // namespace
