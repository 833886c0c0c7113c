// Files made at test time by real tools (ImageMagick's convert, tiffcp, opj_compress,
// cjpeg) from a known picture, decoded through the loader and compared with that
// picture; the header probe must read the size the decoder gives.

#include <ostream>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "imaging/PicloConvert.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloProbe.h"
#include "platform/File.h"
#include "tests/imaging/ImagingTestUtil.h"
#include "tests/imaging/formats/FormatTestUtil.h"

namespace tomelet::test {
namespace {

enum class Source { Palette, Few, Grey, Bilevel, Rich };

// How the decoded picture should relate to the source: same bytes, or the source run
// through the format's own reduction (as the decoder's formulas give it).
using Expect = std::function<void(uint8_t* bgr)>;

struct ToolCase {
  const char* name;
  Source source;
  // Each step is one tool call; "{src}" is the source PPM, "{mid}" a scratch file,
  // "{out}" the file to decode (named by outName).
  std::vector<std::vector<std::string>> steps;
  const char* outName;
  uint16_t depth;      // bit count of the decoded image
  int tolerance = 0;   // largest sample difference allowed after expect
  Expect expect = nullptr;
};
// Test names and failure messages show the case by its name.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

void MakeSource(Source source, CPicloImage* image) {
  constexpr uint32_t kWidth = 45, kHeight = 29;  // odd sizes exercise row padding
  switch (source) {
    case Source::Palette: MakePalettePicture(image, kWidth, kHeight); break;
    case Source::Grey: MakeGreyPicture(image, kWidth, kHeight); break;
    case Source::Bilevel: MakeBilevelPicture(image, kWidth, kHeight); break;
    case Source::Rich: MakeTestPicture(image, kWidth, kHeight); break;
    case Source::Few:
      MakePalettePicture(image, kWidth, kHeight);
      for (int32_t y = 0; y < image->nHeight; ++y) {
        uint8_t* row = image->GetPixelAddress(0, y);
        for (int32_t x = 0; x < image->nWidth * 3; ++x) row[x] = row[x] >= 153 ? 255 : 0;
      }
      break;
  }
}

void Apply(CPicloImage& image, const Expect& expect) {
  if (!expect) return;
  for (int32_t y = 0; y < image.nHeight; ++y) {
    uint8_t* row = image.GetPixelAddress(0, y);
    for (int32_t x = 0; x < image.nWidth; ++x) expect(row + x * 3);
  }
}

std::vector<ToolCase> Cases() {
  using V = std::vector<std::vector<std::string>>;
  auto im = [](std::vector<std::string> mid) {
    std::vector<std::string> step{"convert", "{src}"};
    step.insert(step.end(), mid.begin(), mid.end());
    step.push_back("{out}");
    return V{step};
  };
  return {
      // GIF: 256 colours at most, always a 32-bit screen.
      {"gif", Source::Palette, im({}), "a.gif", 32},
      {"gif_interlaced", Source::Palette, im({"-interlace", "GIF"}), "a.gif", 32},
      {"gif87", Source::Palette, im({}), "GIF87:a.gif", 32},
      {"gif_animated_first_frame", Source::Palette,
       im({"(", "{src}", "-negate", ")", "-delay", "10"}), "a.gif", 32},
      // BMP: version 3 and OS/2 (version 2) headers, every depth and run-length 8.
      {"bmp3_24", Source::Rich, im({}), "BMP3:a.bmp", 24},
      {"bmp3_32", Source::Rich, im({"-alpha", "on", "-define", "bmp3:alpha=true"}), "BMP3:a.bmp", 32},
      {"bmp3_8", Source::Palette, im({"-type", "Palette", "-compress", "None"}), "BMP3:a.bmp", 8},
      {"bmp3_8_rle", Source::Palette, im({"-type", "Palette", "-compress", "RLE"}), "BMP3:a.bmp", 8},
      {"bmp3_4", Source::Few, im({"-type", "Palette", "-compress", "None"}), "BMP3:a.bmp", 4},
      {"bmp3_1", Source::Bilevel, im({"-type", "Bilevel"}), "BMP3:a.bmp", 1},
      // ImageMagick scales to 5-6-5 by truncation, the decoder widens by shifting.
      {"bmp3_565", Source::Rich, im({"-define", "bmp:subtype=RGB565"}), "BMP3:a.bmp", 24, 16},
      {"bmp2_24", Source::Rich, im({}), "BMP2:a.bmp", 24},
      {"bmp2_8", Source::Palette, im({"-type", "Palette"}), "BMP2:a.bmp", 8},
      {"bmp2_1", Source::Bilevel, im({"-type", "Bilevel"}), "BMP2:a.bmp", 1},
      // PSD: the composite, raw and PackBits, grey and RGB, 8 and 16 bits.
      {"psd_rgb_rle", Source::Rich, im({"-compress", "RLE"}), "a.psd", 24},
      {"psd_rgb_raw", Source::Rich, im({"-compress", "None"}), "a.psd", 24},
      {"psd_grey_rle", Source::Grey, im({"-colorspace", "Gray", "-compress", "RLE"}), "a.psd", 24},
      {"psd_grey_raw", Source::Grey, im({"-colorspace", "Gray", "-compress", "None"}), "a.psd", 24},
      {"psd_rgb16_rle", Source::Rich, im({"-depth", "16", "-compress", "RLE"}), "a.psd", 24},
      {"psd_rgb16_raw", Source::Rich, im({"-depth", "16", "-compress", "None"}), "a.psd", 24},
      // Inverted inks multiplied by the inverted black and divided by 256: a little
      // below the source, never above.
      {"psd_cmyk_rle", Source::Rich, im({"-colorspace", "CMYK", "-compress", "RLE"}), "a.psd", 24, 3},
      {"psd_cmyk_raw", Source::Rich, im({"-colorspace", "CMYK", "-compress", "None"}), "a.psd", 24, 3},
      // TGA: types 1, 2, 3 and their run-length forms 9, 10, 11; both row orders.
      // ImageMagick marks its rows bottom-up but writes them in memory order, so
      // "-flip" first gives a file whose bottom-up rows show the source upright.
      {"tga_type2", Source::Rich, im({"-flip", "-compress", "None"}), "a.tga", 24},
      {"tga_type10", Source::Rich, im({"-flip", "-compress", "RLE"}), "a.tga", 24},
      {"tga_type2_alpha", Source::Rich, im({"-flip", "-alpha", "on", "-compress", "None"}), "a.tga", 24},
      {"tga_type1", Source::Palette, im({"-flip", "-type", "Palette", "-compress", "None"}), "a.tga", 24},
      {"tga_type9", Source::Palette, im({"-flip", "-type", "Palette", "-compress", "RLE"}), "a.tga", 24},
      {"tga_type3", Source::Grey, im({"-flip", "-type", "Grayscale", "-compress", "None"}), "a.tga", 24},
      {"tga_type11", Source::Grey, im({"-flip", "-type", "Grayscale", "-compress", "RLE"}), "a.tga", 24},
      {"tga_top_down", Source::Rich, im({"-orient", "TopLeft", "-compress", "RLE"}), "a.tga", 24},
      // PNG: every colour type, bit depths from 1 to 16, and Adam7.
      {"png_rgb8", Source::Rich, im({}), "PNG24:a.png", 24},
      // ImageMagick writes a bKGD chunk, onto which the decoder composites (24 bits);
      // without one the alpha channel stays (32 bits).
      {"png_rgba8_bkgd", Source::Rich, im({"-alpha", "on"}), "PNG32:a.png", 24},
      {"png_rgba8", Source::Rich, im({"-alpha", "on", "-define", "png:exclude-chunk=bKGD"}),
       "PNG32:a.png", 32},
      {"png_rgb16", Source::Rich, im({}), "PNG48:a.png", 24},
      {"png_rgba16", Source::Rich, im({"-alpha", "on", "-define", "png:exclude-chunk=bKGD"}),
       "PNG64:a.png", 32},
      {"png_palette", Source::Palette, im({}), "PNG8:a.png", 24},
      {"png_palette4", Source::Few, im({"-define", "png:bit-depth=4"}), "PNG8:a.png", 24},
      {"png_grey8", Source::Grey,
       im({"-define", "png:color-type=0", "-define", "png:bit-depth=8"}), "a.png", 24},
      {"png_grey16", Source::Grey,
       im({"-define", "png:color-type=0", "-define", "png:bit-depth=16"}), "a.png", 24},
      {"png_grey1", Source::Bilevel,
       im({"-define", "png:color-type=0", "-define", "png:bit-depth=1"}), "a.png", 24},
      {"png_grey_alpha", Source::Grey,
       im({"-alpha", "on", "-define", "png:color-type=4", "-define", "png:exclude-chunk=bKGD"}),
       "a.png", 32},
      {"png_adam7", Source::Rich, im({"-interlace", "PNG"}), "PNG24:a.png", 24},
      {"png_adam7_palette", Source::Palette, im({"-interlace", "PNG"}), "PNG8:a.png", 24},
      // TIFF: both roads, strips and tiles, as ImageMagick and tiffcp write them.
      {"tiff_rgb", Source::Rich, im({"-compress", "None"}), "a.tif", 24},
      {"tiff_rgb_strips3_lzw", Source::Rich,
       im({"-define", "tiff:rows-per-strip=3", "-compress", "LZW"}), "a.tif", 24},
      {"tiff_rgb_tiles_zip", Source::Rich,
       im({"-define", "tiff:tile-geometry=16x16", "-compress", "Zip"}), "a.tif", 24},
      {"tiff_rgb16", Source::Rich, im({"-depth", "16"}), "a.tif", 24},
      {"tiff_rgb_alpha", Source::Rich, im({"-alpha", "on"}), "a.tif", 24},
      {"tiff_cmyk", Source::Rich, im({"-colorspace", "CMYK"}), "a.tif", 24, 2},
      {"tiff_palette", Source::Palette, im({"-type", "Palette"}), "a.tif", 8},
      {"tiff_palette4", Source::Few, im({"-type", "Palette", "-depth", "4"}), "a.tif", 4},
      {"tiff_bilevel", Source::Bilevel, im({"-type", "Bilevel", "-depth", "1"}), "a.tif", 1},
      {"tiff_bilevel_g4", Source::Bilevel, im({"-type", "Bilevel", "-compress", "Group4"}), "a.tif", 1},
      {"tiff_grey8", Source::Grey, im({"-type", "Grayscale"}), "a.tif", 8},
      {"tiff_grey16", Source::Grey, im({"-type", "Grayscale", "-depth", "16"}), "a.tif", 8},
      {"tiff_grey_alpha", Source::Grey, im({"-type", "GrayscaleAlpha"}), "a.tif", 8},
      {"tiffcp_grey_tiles", Source::Grey,
       {{"convert", "{src}", "-type", "Grayscale", "{mid}.tif"},
        {"tiffcp", "-t", "-w", "16", "-l", "16", "{mid}.tif", "{out}"}},
       "a.tif", 8},
      {"tiffcp_bilevel_tiles", Source::Bilevel,
       {{"convert", "{src}", "-type", "Bilevel", "-depth", "1", "{mid}.tif"},
        {"tiffcp", "-t", "-w", "32", "-l", "16", "{mid}.tif", "{out}"}},
       "a.tif", 1},
      {"tiffcp_rgb_tiles", Source::Rich,
       {{"convert", "{src}", "{mid}.tif"}, {"tiffcp", "-t", "-w", "16", "-l", "32", "{mid}.tif", "{out}"}},
       "a.tif", 24},
      {"tiffcp_rgb_separate", Source::Rich,
       {{"convert", "{src}", "{mid}.tif"}, {"tiffcp", "-p", "separate", "-s", "-r", "5", "{mid}.tif", "{out}"}},
       "a.tif", 24},
      {"tiffcp_grey_strips_lzw", Source::Grey,
       {{"convert", "{src}", "-type", "Grayscale", "{mid}.tif"},
        {"tiffcp", "-c", "lzw", "-s", "-r", "4", "{mid}.tif", "{out}"}},
       "a.tif", 8},
      {"tiffcp_palette_tiles", Source::Palette,
       {{"convert", "{src}", "-type", "Palette", "{mid}.tif"},
        {"tiffcp", "-t", "-w", "16", "-l", "16", "{mid}.tif", "{out}"}},
       "a.tif", 8},
      // JPEG 2000: lossless JP2 files and raw codestreams by opj_compress.
      {"jp2_rgb", Source::Rich, {{"opj_compress", "-n", "3", "-i", "{src}", "-o", "{out}"}}, "a.jp2", 24},
      {"j2k_rgb", Source::Rich, {{"opj_compress", "-n", "3", "-i", "{src}", "-o", "{out}"}}, "a.j2k", 24},
      {"j2k_rgb_tiles", Source::Rich,
       {{"opj_compress", "-n", "3", "-i", "{src}", "-o", "{out}", "-t", "16,16"}}, "a.j2k", 24},
      {"jp2_grey", Source::Grey,
       {{"convert", "{src}", "-colorspace", "Gray", "{mid}.pgm"},
        {"opj_compress", "-n", "3", "-i", "{mid}.pgm", "-o", "{out}"}},
       "a.jp2", 24},
      {"j2k_grey16", Source::Grey,
       {{"convert", "{src}", "-colorspace", "Gray", "-depth", "16", "{mid}.pgm"},
        {"opj_compress", "-n", "3", "-i", "{mid}.pgm", "-o", "{out}"}},
       "a.j2k", 24},
  };
}

class ToolFiles : public ::testing::TestWithParam<ToolCase> {};

SPicloProbe ProbeFile(const std::filesystem::path& path) {
  SPicloProbe probe;
  FileHandle file = FileHandle::Open(path, FileMode::Read);
  EXPECT_TRUE(file.IsOpen()) << path;
  CPicloBuffFileIO io(file);
  EXPECT_TRUE(PicloProbeImage(&io, path.u16string(), &probe)) << path;
  return probe;
}

std::string Substitute(const std::string& arg, const ScratchDir& dir, const std::string& out) {
  std::string s = arg;
  auto replace = [&](const std::string& key, const std::string& value) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  };
  replace("{src}", (dir / "src.ppm").string());
  replace("{mid}", (dir / "mid").string());
  replace("{out}", out);
  return s;
}

TEST_P(ToolFiles, DecodesToTheSourcePicture) {
  const ToolCase& c = GetParam();
  ScratchDir dir;
  CPicloImage source;
  MakeSource(c.source, &source);
  ASSERT_TRUE(WritePpm(dir / "src.ppm", source));

  // "BMP3:a.bmp" names both the writer and the file.
  std::string outName = c.outName;
  const size_t colon = outName.find(':');
  const std::string fileName = colon == std::string::npos ? outName : outName.substr(colon + 1);
  const std::string prefix = colon == std::string::npos ? "" : outName.substr(0, colon + 1);
  const std::filesystem::path file = dir / fileName;
  for (const auto& step : c.steps) {
    TOMELET_REQUIRE_TOOLS(step[0]);
    std::vector<std::string> argv;
    for (const std::string& arg : step)
      argv.push_back(arg == "{out}" ? prefix + file.string() : Substitute(arg, dir, file.string()));
    ASSERT_TRUE(RunTool(argv)) << c.name << ": " << step[0] << " failed";
  }

  CPicloImage decoded;
  ASSERT_NE(DecodeFile(file, &decoded), 0) << c.name;
  EXPECT_EQ(decoded.nBitCount, c.depth) << c.name;
  if (decoded.nBitCount == 32) {
    // Opaque sources stay opaque whatever the format's alpha route.
    for (int32_t y = 0; y < decoded.nHeight; ++y)
      for (int32_t x = 0; x < decoded.nWidth; ++x)
        ASSERT_EQ(decoded.GetPixelAddress(x, y)[3], 255) << c.name << " at " << x << "," << y;
  }
  // What a caller counts against its memory budget before decoding.
  const SPicloProbe probe = ProbeFile(file);
  EXPECT_EQ(probe.width, static_cast<uint32_t>(decoded.nWidth)) << c.name;
  EXPECT_EQ(probe.height, static_cast<uint32_t>(decoded.nHeight)) << c.name;
  EXPECT_GE(PicloDecodePeakBytes(probe), uint64_t{45} * 29 * 3) << c.name;
  if (probe.format == kPicloFormatBmp || probe.format == kPicloFormatGif || probe.format == kPicloFormatTga) {
    // These decoders hold nothing large but their pictures: the one decoded and, for a
    // palette picture, its 24-bit form beside it (a 32-bit picture is narrowed in its own
    // memory); beyond that, a few MiB of small buffers at most. (The measured peak of
    // large pages: OwnDecodersCountTheMeasuredPeak.)
    const uint64_t picture = uint64_t{45} * 29 * 3;
    const uint64_t decodedBytes = uint64_t{static_cast<uint32_t>(decoded.nPitch)} * 29;
    const uint64_t held = decoded.nBitCount == 24   ? picture
                          : decoded.nBitCount == 32 ? decodedBytes
                                                    : decodedBytes + picture;
    EXPECT_GE(PicloDecodePeakBytes(probe), held) << c.name;
    EXPECT_LT(PicloDecodePeakBytes(probe), held + (8u << 20)) << c.name;
  }

  CPicloImage flat;
  ToBgr24(decoded, &flat);
  Apply(source, c.expect);
  EXPECT_LE(MaxSampleDifference(flat, source), c.tolerance) << c.name;
  EXPECT_GE(MaxSampleDifference(flat, source), 0) << c.name << ": size differs";
}

INSTANTIATE_TEST_SUITE_P(Formats, ToolFiles, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What admission counts for a large page of the decoders that hold only their pictures,
// against the peak that decoding it and making its 24-bit form adds, measured as the
// memory benchmark does, by resident memory (here the growth of a child process's):
// never less, and not so much more that pages are held back for nothing.
TEST(ToolFilesProbe, OwnDecodersCountTheMeasuredPeak) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow and quarantined memory would count as the decode's";
#endif
  TOMELET_REQUIRE_TOOLS("convert");
  constexpr uint32_t kWidth = 2400, kHeight = 2000;
  ScratchDir dir;
  CPicloImage rich, palette;
  MakeTestPicture(&rich, kWidth, kHeight);
  MakePalettePicture(&palette, kWidth, kHeight);
  ASSERT_TRUE(WritePpm(dir / "rich.ppm", rich));
  ASSERT_TRUE(WritePpm(dir / "palette.ppm", palette));
  rich.Destroy();
  palette.Destroy();
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> options;
    const char* out;
  };
  const Case cases[] = {
      {"gif", "palette.ppm", {}, "a.gif"},
      {"bmp3_8", "palette.ppm", {"-type", "Palette", "-compress", "None"}, "BMP3:a.bmp"},
      {"bmp3_24", "rich.ppm", {}, "BMP3:a.bmp"},
      {"tga_type1", "palette.ppm", {"-type", "Palette", "-compress", "None"}, "a.tga"},
      {"tga_type2", "rich.ppm", {"-compress", "None"}, "a.tga"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"convert", (dir / c.source).string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const std::string out = c.out;
    const size_t colon = out.find(':');
    const std::filesystem::path file = dir / (colon == std::string::npos ? out : out.substr(colon + 1));
    argv.push_back(colon == std::string::npos ? file.string() : out.substr(0, colon + 1) + file.string());
    ASSERT_TRUE(RunTool(argv)) << c.name;
    const uint64_t estimate = PicloDecodePeakBytes(ProbeFile(file));
    long decoded = 0;
    const long grownKiB = PeakGrowthKiB(
        [&file] {
          CPicloImage image;
          return static_cast<long>(DecodeFile(file, &image) != 0 && PicloConvertTo24Bit(&image));
        },
        &decoded);
    ASSERT_EQ(decoded, 1) << c.name;
    ASSERT_GT(grownKiB, 0) << c.name;
    const uint64_t measured = uint64_t{static_cast<unsigned long>(grownKiB)} * 1024;
    EXPECT_GE(estimate, measured) << c.name;
    EXPECT_LE(estimate, measured + measured / 8 + (6u << 20)) << c.name;
  }
}

// JPEG is lossy, so it has no row in the table above; the probe's size and coding are
// checked against files cjpeg made.
TEST(ToolFilesProbe, JpegSizeAndCodingFromCjpegFiles) {
  TOMELET_REQUIRE_TOOLS("cjpeg");
  ScratchDir dir;
  CPicloImage source;
  MakeTestPicture(&source, 45, 29);
  ASSERT_TRUE(WritePpm(dir / "src.ppm", source));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    uint32_t components;
    bool progressive;
  };
  const Case cases[] = {
      {"baseline", {}, 3, false},
      {"progressive", {"-progressive"}, 3, true},
      {"grey", {"-grayscale"}, 1, false},
      {"restart_markers", {"-restart", "1"}, 3, false},
  };
  for (const Case& c : cases) {
    const std::filesystem::path out = dir / (std::string(c.name) + ".jpg");
    std::vector<std::string> argv{"cjpeg"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"-outfile", out.string(), (dir / "src.ppm").string()});
    ASSERT_TRUE(RunTool(argv)) << c.name;
    const SPicloProbe probe = ProbeFile(out);
    EXPECT_EQ(probe.width, 45u) << c.name;
    EXPECT_EQ(probe.height, 29u) << c.name;
    EXPECT_EQ(probe.components, c.components) << c.name;
    EXPECT_EQ(probe.progressive, c.progressive) << c.name;
  }
  // A progressive picture keeps its coefficients whole: it must never count for less.
  const SPicloProbe baseline = ProbeFile(dir / "baseline.jpg");
  const SPicloProbe progressive = ProbeFile(dir / "progressive.jpg");
  EXPECT_GT(PicloDecodePeakBytes(progressive), PicloDecodePeakBytes(baseline));
}

// The layout facts that admission counts, read from files the tools made: JPEG
// sampling and buffered coding, PNG alpha (colour type or transparency chunk), TIFF
// strips and tiles, JPEG 2000 tiles and precision.
TEST(ToolFilesProbe, LayoutFromToolFiles) {
  TOMELET_REQUIRE_TOOLS("cjpeg", "convert", "tiffcp", "opj_compress");
  ScratchDir dir;
  CPicloImage source;
  MakeTestPicture(&source, 45, 29);
  const std::string src = (dir / "src.ppm").string();
  ASSERT_TRUE(WritePpm(src, source));
  auto out = [&](const char* name) { return (dir / name).string(); };
  ASSERT_TRUE(RunTool({"cjpeg", "-sample", "2x2", "-outfile", out("420.jpg"), src}));
  ASSERT_TRUE(RunTool({"cjpeg", "-sample", "1x1", "-progressive", "-outfile", out("444p.jpg"), src}));
  // Sequential, one component a scan: the library buffers it whole as well.
  {
    std::ofstream scans(out("scans.txt"));
    scans << "0;\n1;\n2;\n";
  }
  ASSERT_TRUE(RunTool({"cjpeg", "-scans", out("scans.txt"), "-outfile", out("scans.jpg"), src}));
  ASSERT_TRUE(Convert({src, out("rgb.png")}));
  ASSERT_TRUE(Convert({src, "-alpha", "set", out("rgba.png")}));
  ASSERT_TRUE(Convert({src, "PNG48:" + out("rgb16.png")}));
  ASSERT_TRUE(Convert({src, out("s.tif")}));
  ASSERT_TRUE(RunTool({"tiffcp", "-c", "lzw", "-r", "29", out("s.tif"), out("one.tif")}));
  ASSERT_TRUE(RunTool({"tiffcp", "-c", "zip", "-t", "-w", "16", "-l", "32", out("s.tif"), out("tiles.tif")}));
  ASSERT_TRUE(RunTool({"opj_compress", "-i", src, "-o", out("tiles.j2k"), "-t", "16,16", "-n", "3"}));
  ASSERT_TRUE(RunTool({"opj_compress", "-i", src, "-o", out("one.jp2"), "-n", "3"}));

  const SPicloProbe s420 = ProbeFile(out("420.jpg")), s444p = ProbeFile(out("444p.jpg"));
  EXPECT_EQ((std::vector<int>{s420.hSampling[0], s420.vSampling[0], s420.hSampling[1], s420.vSampling[2]}),
            (std::vector<int>{2, 2, 1, 1}));
  EXPECT_FALSE(s420.progressive);
  EXPECT_EQ((std::vector<int>{s444p.hSampling[0], s444p.vSampling[0], s444p.hSampling[1]}), (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(s444p.progressive);
  EXPECT_TRUE(ProbeFile(out("scans.jpg")).progressive);

  EXPECT_FALSE(ProbeFile(out("rgb.png")).alpha);
  EXPECT_TRUE(ProbeFile(out("rgba.png")).alpha);
  EXPECT_EQ(ProbeFile(out("rgb16.png")).bits, 16u);

  const SPicloProbe one = ProbeFile(out("one.tif")), tiles = ProbeFile(out("tiles.tif"));
  EXPECT_EQ((std::vector<uint32_t>{one.unitWidth, one.unitHeight, one.compression, one.bits, one.components}),
            (std::vector<uint32_t>{45, 29, 5, 8, 3}));
  EXPECT_FALSE(one.tiled);
  EXPECT_GT(one.oneStripBytes, 0u);
  EXPECT_LT(one.oneStripBytes, std::filesystem::file_size(out("one.tif")));
  EXPECT_TRUE(tiles.tiled);
  EXPECT_EQ((std::vector<uint32_t>{tiles.unitWidth, tiles.unitHeight, tiles.compression}),
            (std::vector<uint32_t>{16, 32, 8}));
  EXPECT_EQ(tiles.oneStripBytes, 0u);

  const SPicloProbe j2kTiles = ProbeFile(out("tiles.j2k")), jp2One = ProbeFile(out("one.jp2"));
  EXPECT_TRUE(j2kTiles.tiled);
  EXPECT_EQ((std::vector<uint32_t>{j2kTiles.unitWidth, j2kTiles.unitHeight, j2kTiles.bits}),
            (std::vector<uint32_t>{16, 16, 8}));
  EXPECT_FALSE(jp2One.tiled);
  EXPECT_FALSE(jp2One.reshaped);
}

// What admission counts for a table of headers at a page's size: never less than the
// picture and what each decoder holds beside it, and no more than the costlier layouts
// of the same format where the decode needs less.
// The page's own bytes count where a decoder holds them for the whole decode (the
// helper's sealed copy, the JPEG 2000 library's coded tile), and only there: a padded
// page of 400 MiB would otherwise go uncounted.
TEST(ToolFilesProbe, PeakCountsTheFileBytesTheDecoderHolds) {
  const uint64_t padded = uint64_t{400} << 20;
  const std::pair<int, bool> cases[] = {
      {kPicloFormatJ2k, true},   {kPicloFormatJp2, true},  {kPicloFormatJpegXR, true}, {kPicloFormatDng, true},
      {kPicloFormatJpeg, false}, {kPicloFormatPng, false}, {kPicloFormatTiff, false},
  };
  for (const auto& [format, held] : cases) {
    SPicloProbe p;
    p.format = format;
    p.width = 2000, p.height = 1500;
    const uint64_t bare = PicloPagePeakBytes(p, {}, 0);
    ASSERT_GT(bare, 0u) << format;
    EXPECT_EQ(PicloPagePeakBytes(p, {}, padded) - bare, held ? padded : 0) << format;
  }
}

TEST(ToolFilesProbe, PeakEstimateFollowsTheLayout) {
  const uint32_t w = 4000, h = 3000;
  const uint64_t picture = uint64_t{w} * h * 3;
  auto probe = [&](int format) {
    SPicloProbe p;
    p.format = format;
    p.width = w, p.height = h;
    return p;
  };
  auto jpeg = [&](bool progressive, uint8_t lumaSampling) {
    SPicloProbe p = probe(kPicloFormatJpeg);
    p.progressive = progressive;
    p.hSampling[0] = p.vSampling[0] = lumaSampling;
    for (int c = 1; c < 3; ++c) p.hSampling[c] = p.vSampling[c] = 1;
    return PicloDecodePeakBytes(p);
  };
  // Baseline decodes into the picture; progressive adds two bytes a coefficient.
  EXPECT_GE(jpeg(false, 2), picture);
  EXPECT_LT(jpeg(false, 2), picture * 11 / 10 + (4u << 20));
  EXPECT_GE(jpeg(true, 2), picture * 2);
  EXPECT_GE(jpeg(true, 1), picture * 3);
  EXPECT_LT(jpeg(true, 2), jpeg(true, 1));

  auto png = [&](bool alpha, uint32_t bits) {
    SPicloProbe p = probe(kPicloFormatPng);
    p.alpha = alpha, p.bits = bits;
    return PicloDecodePeakBytes(p);
  };
  // Sixteen bits are cut to eight as rows are read; alpha means a 32-bit picture,
  // narrowed to 24 bits in its own memory.
  EXPECT_EQ(png(false, 8), png(false, 16));
  EXPECT_GE(png(false, 8), picture);
  EXPECT_EQ(png(true, 8) - png(false, 8), picture / 3);

  auto j2k = [&](bool tiled, uint32_t components, bool reshaped) {
    SPicloProbe p = probe(kPicloFormatJ2k);
    p.components = components, p.tiled = tiled, p.reshaped = reshaped;
    p.unitWidth = p.unitHeight = tiled ? 1024 : 0;
    return PicloDecodePeakBytes(p);
  };
  // One tile: every component's 32-bit samples beside the picture; tiles: one tile's.
  EXPECT_GE(j2k(false, 3, false), picture + uint64_t{w} * h * 3 * 4);
  EXPECT_GE(j2k(false, 4, false), picture + uint64_t{w} * h * 4 * 4);
  EXPECT_GE(j2k(true, 3, false), picture + uint64_t{1024} * 1024 * 3 * 4);
  // (Both count what the library's threads hold alike.)
  EXPECT_LT(j2k(true, 3, false), j2k(false, 3, false) / 2);
  EXPECT_EQ(j2k(true, 3, true), j2k(false, 3, true));

  auto tiff = [&](uint16_t photometric, uint32_t rowsPerStrip, uint16_t compression, uint64_t stripBytes) {
    SPicloProbe p = probe(kPicloFormatTiff);
    p.photometric = photometric, p.compression = compression, p.oneStripBytes = stripBytes;
    p.unitWidth = w, p.unitHeight = rowsPerStrip;
    return PicloDecodePeakBytes(p);
  };
  // A tall strip of a codec that decodes by rows costs its compressed bytes beside the
  // picture; one libtiff decodes whole (JPEG) costs the strip and the RGBA raster too.
  const uint64_t lzw = tiff(2, h, 5, picture / 4);
  EXPECT_GE(lzw, picture + picture / 4);
  EXPECT_LT(lzw, picture * 14 / 10 + (4u << 20));
  EXPECT_GE(tiff(2, h, 7, picture / 4), picture * 2 + picture / 3 * 4);
  EXPECT_LT(tiff(2, 16, 5, 0), picture * 11 / 10 + (4u << 20));
  // Grey is decoded as 8 bits, then given its 24-bit form.
  SPicloProbe grey = probe(kPicloFormatTiff);
  grey.photometric = 1, grey.components = 1, grey.unitWidth = w, grey.unitHeight = 16;
  EXPECT_GE(PicloDecodePeakBytes(grey), picture + picture / 3);

  // JPEG XR: a 32-bit picture narrowed in place, and the codec's rows, which grow with
  // the width alone: a wide, short page counts them beside its small picture.
  EXPECT_GE(PicloDecodePeakBytes(probe(kPicloFormatJpegXR)), picture + picture / 3);
  SPicloProbe strip = probe(kPicloFormatJpegXR);
  strip.width = 1'000'000, strip.height = 16;
  EXPECT_GE(PicloDecodePeakBytes(strip), uint64_t{1'000'000} * 3 * 1024);

  // A header without a size counts as a picture at the cap in the format's costliest
  // layout.
  for (int format : {kPicloFormatPng, kPicloFormatTiff, kPicloFormatPsd, kPicloFormatGif, kPicloFormatJpegXR}) {
    SPicloProbe unknown;
    unknown.format = format;
    EXPECT_GE(PicloDecodePeakBytes(unknown), kPicloMaxImageBytes) << format;
  }
  SPicloProbe unknownJpeg;
  unknownJpeg.format = kPicloFormatJpeg;
  EXPECT_GE(PicloDecodePeakBytes(unknownJpeg), kPicloMaxImageBytes * 3);
  SPicloProbe unknownJ2k;
  unknownJ2k.format = kPicloFormatJ2k;
  EXPECT_GE(PicloDecodePeakBytes(unknownJ2k), kPicloMaxImageBytes * 3);
}

}  // namespace
}  // namespace tomelet::test
