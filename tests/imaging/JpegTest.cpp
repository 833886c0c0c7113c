// JPEG reading and writing against libjpeg-turbo's own tools: fixtures are made at test
// time by ImageMagick `convert` and `cjpeg`, expected pixels come from `djpeg`.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloLoad.h"
#include "platform/File.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace {

using namespace tomelet::test;

class JpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOMELET_REQUIRE_TOOLS("convert", "djpeg", "cjpeg");
    // Odd sizes leave partial MCUs at the right and bottom edges.
    MakeTestPicture(&source_, 67, 45);
    ASSERT_TRUE(WritePpm(dir_ / "source.ppm", source_));
  }

  std::filesystem::path Convert(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> argv = {"convert", (dir_ / "source.ppm").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((dir_ / name).string());
    EXPECT_TRUE(RunTool(argv)) << name;
    return dir_ / name;
  }

  // What djpeg makes of the file, as a 24-bit image.
  bool Djpeg(const std::filesystem::path& jpeg, CPicloImage* image) {
    std::filesystem::path out = dir_ / (jpeg.filename().string() + ".pnm");
    return RunTool({"djpeg", "-pnm", "-outfile", out.string(), jpeg.string()}) && ReadPnm(out, image);
  }

  ScratchDir dir_;
  CPicloImage source_;
};

TEST_F(JpegTest, DecodesLikeDjpeg) {
  struct Case { const char* name; std::vector<std::string> options; };
  const Case cases[] = {
      {"grey.jpg", {"-colorspace", "Gray", "-quality", "85"}},
      {"420.jpg", {"-sampling-factor", "2x2", "-quality", "80"}},
      {"422.jpg", {"-sampling-factor", "2x1", "-quality", "90"}},
      {"444.jpg", {"-sampling-factor", "1x1", "-quality", "92"}},
      {"progressive.jpg", {"-interlace", "Plane", "-quality", "75"}},
      {"restart.jpg", {"-define", "jpeg:restart-interval=1", "-quality", "70"}},
  };
  for (const Case& c : cases) {
    std::filesystem::path jpeg = Convert(c.name, c.options);
    CPicloImage expect, got;
    ASSERT_TRUE(Djpeg(jpeg, &expect)) << c.name;
    ASSERT_NE(LoadFile(jpeg, &got), 0) << c.name;
    EXPECT_EQ(got.nBitCount, 24);
    EXPECT_TRUE(SamePixels(got, expect)) << c.name;
  }
}

// Records the size of every read it passes on.
class RecordingIO : public CPicloMemoryIO {
 public:
  using CPicloMemoryIO::CPicloMemoryIO;
  bool Read(void* buffer, uint32_t count) override {
    reads.push_back(count);
    return CPicloMemoryIO::Read(buffer, count);
  }
  std::vector<uint32_t> reads;
};

TEST_F(JpegTest, ReadsInBlocksOf4096) {
  std::vector<uint8_t> bytes = ReadBytes(Convert("blocks.jpg", {"-resize", "400%", "-quality", "97", "-strip"}));
  ASSERT_GT(bytes.size(), 8192u);
  RecordingIO io(bytes.data(), bytes.size());
  CPicloImage image;
  ASSERT_NE(PicloLoadJpeg(&image, &io), 0);
  ASSERT_EQ(io.reads.size(), (bytes.size() + 4095) / 4096);
  for (size_t i = 0; i + 1 < io.reads.size(); ++i) EXPECT_EQ(io.reads[i], 4096u);
  EXPECT_EQ(io.reads.back(), bytes.size() % 4096 ? bytes.size() % 4096 : 4096);
}

TEST_F(JpegTest, GreyDecodesToEqualChannels) {
  CPicloImage got;
  ASSERT_NE(LoadFile(Convert("grey.jpg", {"-colorspace", "Gray"}), &got), 0);
  for (int32_t y = 0; y < got.nHeight; ++y)
    for (int32_t x = 0; x < got.nWidth; ++x) {
      const uint8_t* p = got.GetPixelAddress(x, y);
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
    }
}

TEST_F(JpegTest, DamagedFilesFail) {
  std::vector<uint8_t> whole = ReadBytes(Convert("base.jpg", {"-quality", "90"}));
  std::vector<uint8_t> prog = ReadBytes(Convert("prog.jpg", {"-interlace", "Plane"}));
  ASSERT_GT(whole.size(), 1000u);
  auto cut = [](const std::vector<uint8_t>& v, size_t n) { return std::vector<uint8_t>(v.begin(), v.begin() + n); };
  std::vector<uint8_t> noEoi = cut(whole, whole.size() - 2);
  std::vector<uint8_t> earlyEoi = cut(whole, whole.size() / 2);
  earlyEoi.push_back(0xFF);
  earlyEoi.push_back(0xD9);
  struct Case { const char* name; std::vector<uint8_t> bytes; };
  const Case cases[] = {
      {"cut in the entropy data", cut(whole, whole.size() / 2)},
      {"cut in the header", cut(whole, 100)},
      {"first 26 bytes only", cut(whole, 26)},
      {"missing EOI", noEoi},
      {"entropy data ends at an early EOI", earlyEoi},
      {"progressive cut short", cut(prog, prog.size() * 2 / 3)},
      {"progressive without EOI", cut(prog, prog.size() - 2)},
  };
  CPicloImage image;
  ASSERT_NE(LoadBytes(whole, &image), 0);
  for (const Case& c : cases) EXPECT_EQ(LoadBytes(c.bytes, &image), 0) << c.name;
}

TEST_F(JpegTest, OversizedHeaderIsRefusedBeforeDecoding) {
  std::vector<uint8_t> bytes = ReadBytes(Convert("big.jpg", {}));
  // Rewrite the frame header's size to 60000 x 60000.
  size_t sof = 0;
  for (size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) { sof = i; break; }
  ASSERT_NE(sof, 0u);
  bytes[sof + 5] = 0xEA; bytes[sof + 6] = 0x60;  // height
  bytes[sof + 7] = 0xEA; bytes[sof + 8] = 0x60;  // width
  CPicloImage image;
  EXPECT_EQ(LoadBytes(bytes, &image), 0);
  EXPECT_TRUE(image.IsEmpty());
}

TEST_F(JpegTest, TooManyScansAreRefused) {
  // The shape of a file built to keep the decoder busy: one scan repeated until the
  // file holds far more scans than any encoder writes. The decoder only warns about
  // such a progression, so the scan cap is what stops it. The repeated scan is a first
  // AC scan (which reads no earlier state) with the Huffman table it was coded with.
  std::vector<uint8_t> prog = ReadBytes(Convert("prog.jpg", {"-interlace", "Plane"}));
  std::vector<size_t> markers;  // DHT, SOS and EOI; entropy data never holds these
  for (size_t i = 0; i + 1 < prog.size(); ++i)
    if (prog[i] == 0xFF && (prog[i + 1] == 0xC4 || prog[i + 1] == 0xDA || prog[i + 1] == 0xD9)) markers.push_back(i);
  size_t start = 0, end = 0;
  for (size_t m = 1; m + 1 < markers.size(); ++m) {
    const uint8_t* sos = prog.data() + markers[m];
    if (sos[1] != 0xDA) continue;
    size_t components = sos[4];
    uint8_t ss = sos[5 + 2 * components], ah = sos[7 + 2 * components] >> 4;
    if (ss > 0 && ah == 0) {
      start = prog[markers[m - 1] + 1] == 0xC4 ? markers[m - 1] : markers[m];
      end = markers[m + 1];
      break;
    }
  }
  ASSERT_LT(start, end);
  std::vector<uint8_t> scan(prog.begin() + static_cast<long>(start), prog.begin() + static_cast<long>(end));
  auto withRepeats = [&](int repeats) {
    std::vector<uint8_t> out(prog.begin(), prog.end() - 2);
    for (int i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
  };
  CPicloImage image;
  EXPECT_NE(LoadBytes(withRepeats(3), &image), 0);  // a few extra scans still decode
  EXPECT_EQ(LoadBytes(withRepeats(kPicloJpegMaxScans), &image), 0);
}

TEST_F(JpegTest, ProgressCallbackSeesEveryRowAndCanStop) {
  std::filesystem::path jpeg = Convert("p.jpg", {});
  static int calls, lastRow, total;
  calls = lastRow = total = 0;
  CPicloImage image;
  image.pfnProgress = [](int row, int rows, int param) {
    ++calls;
    lastRow = row;
    total = rows;
    return param != 0 && row == 10 ? 1 : 0;
  };
  ASSERT_NE(LoadFile(jpeg, &image), 0);
  EXPECT_EQ(calls, 45);
  EXPECT_EQ(lastRow, 45);
  EXPECT_EQ(total, 45);
  image.nProgressParam = 1;
  EXPECT_EQ(LoadFile(jpeg, &image), 0);
  EXPECT_EQ(lastRow, 10);
}

// Writes a CMYK JPEG of 16 x 16 blocks of flat colour with libjpeg itself; at quality 100
// flat blocks come back exactly as stored.
std::vector<uint8_t> MakeCmykJpeg(const std::vector<std::array<uint8_t, 4>>& colours, bool ycck) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(16 * colours.size());
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
  for (int c = 0; c < 4; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(cinfo.image_width * 4);
  for (size_t i = 0; i < row.size(); ++i) row[i] = colours[i / 64][i % 4];
  for (int y = 0; y < 16; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return bytes;
}

TEST(JpegCmyk, FollowsTheIntegerFormula) {
  // Stored values (plain CMYK, or inverted as Adobe applications store ink amounts).
  const std::vector<std::array<uint8_t, 4>> colours = {
      {255, 0, 128, 255}, {10, 20, 30, 0}, {200, 100, 50, 128}, {0, 255, 0, 255}, {255, 255, 255, 255}};
  for (bool ycck : {false, true}) {
    CPicloImage image;
    ASSERT_NE(LoadBytes(MakeCmykJpeg(colours, ycck), &image), 0);
    for (size_t i = 0; i < colours.size(); ++i) {
      const auto& c = colours[i];
      const uint8_t* p = image.GetPixelAddress(static_cast<uint32_t>(16 * i + 5), 7);
      int tolerance = ycck ? 1 : 0;  // the YCC transform rounds
      EXPECT_NEAR(p[0], c[2] * c[3] / 255, tolerance) << i;
      EXPECT_NEAR(p[1], c[1] * c[3] / 255, tolerance) << i;
      EXPECT_NEAR(p[2], c[0] * c[3] / 255, tolerance) << i;
    }
  }
  CPicloImage image;
  ASSERT_NE(LoadBytes(MakeCmykJpeg({{255, 0, 128, 255}}, false), &image), 0);
  EXPECT_EQ(image.pBits[0], 128);
  EXPECT_EQ(image.pBits[1], 0);
  EXPECT_EQ(image.pBits[2], 255);
}

TEST_F(JpegTest, ImageMagickCmykComesOutInItsColours) {
  // ImageMagick stores ink amounts inverted, with an Adobe marker; the formula on the
  // stored values gives the colours back.
  ASSERT_TRUE(RunTool({"convert", "-size", "32x32", "xc:#FF8000", "-colorspace", "CMYK", "-quality", "100",
                       (dir_ / "cmyk.jpg").string()}));
  CPicloImage image;
  ASSERT_NE(LoadFile(dir_ / "cmyk.jpg", &image), 0);
  const uint8_t* p = image.GetPixelAddress(16, 16);
  EXPECT_NEAR(p[0], 0x00, 2);
  EXPECT_NEAR(p[1], 0x80, 2);
  EXPECT_NEAR(p[2], 0xFF, 2);
}

TEST_F(JpegTest, EncodesLikeCjpeg) {
  // Checked once and pinned here: with the same pixels and quality our encoder writes
  // the same bytes as cjpeg (baseline forced for the low qualities, as we always force it).
  struct Case { int quality; bool baseline; };
  for (Case c : {Case{10, true}, Case{50, false}, Case{75, false}, Case{95, false}, Case{100, false}}) {
    std::string q = std::to_string(c.quality);
    std::filesystem::path ours = dir_ / ("ours" + q + ".jpg"), theirs = dir_ / ("cjpeg" + q + ".jpg");
    ASSERT_TRUE(PicloSaveJpeg(ours, &source_, c.quality));
    std::vector<std::string> argv = {"cjpeg", "-quality", q};
    if (c.baseline) argv.push_back("-baseline");
    argv.insert(argv.end(), {"-outfile", theirs.string(), (dir_ / "source.ppm").string()});
    ASSERT_TRUE(RunTool(argv));
    EXPECT_EQ(ReadBytes(ours), ReadBytes(theirs)) << "quality " << c.quality;
    CPicloImage back, expect;
    ASSERT_NE(LoadFile(ours, &back), 0);
    ASSERT_TRUE(Djpeg(ours, &expect));
    EXPECT_TRUE(SamePixels(back, expect));
  }
}

TEST_F(JpegTest, QualityIsLimitedByTheLibrary) {
  CPicloImage one;
  one.Create(1, 1, 24, 0, nullptr);
  one.SetPixel(0, 0, 0x336699);
  struct Case { int given, same; };
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{500, 100}}) {
    ASSERT_TRUE(PicloSaveJpeg(dir_ / "a.jpg", &one, c.given));
    ASSERT_TRUE(PicloSaveJpeg(dir_ / "b.jpg", &one, c.same));
    EXPECT_EQ(ReadBytes(dir_ / "a.jpg"), ReadBytes(dir_ / "b.jpg")) << c.given;
  }
}

TEST_F(JpegTest, WriterRefusesAndFailsCleanly) {
  CPicloImage rgba;
  ASSERT_TRUE(rgba.Create(8, 8, 32, 0, nullptr));
  EXPECT_FALSE(PicloSaveJpeg(dir_ / "rgba.jpg", &rgba, 80));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "rgba.jpg"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "rgba.jpg"), 0u);
  CPicloImage empty;
  empty.nBitCount = 24;  // a depth without pixels is still refused
  EXPECT_FALSE(PicloSaveJpeg(dir_ / "empty.jpg", &empty, 80));
  EXPECT_FALSE(PicloSaveJpeg(dir_ / "no" / "such" / "folder.jpg", &source_, 80));

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full for the full-disk case";
  // A full disk: a small page fails in its last block, a large one in a whole block.
  CPicloImage small, large;
  MakeTestPicture(&small, 8, 8);
  MakeTestPicture(&large, 400, 300);
  EXPECT_FALSE(PicloSaveJpeg("/dev/full", &small, 80));
  EXPECT_FALSE(PicloSaveJpeg("/dev/full", &large, 80));
}

}  // namespace
