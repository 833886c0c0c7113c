// Damaged files, one defect each, built from small valid files made by the tools: cut
// short, sizes that lie, offsets past the end, palettes too short. Each must fail (the
// sanitizer builds also check that nothing is read or written out of bounds), and no
// library may write to stderr.

#include <ostream>

#include <gtest/gtest.h>

#include <functional>

#include "tests/imaging/ImagingTestUtil.h"
#include "tests/imaging/formats/FormatTestUtil.h"
#include "tests/imaging/formats/HandMadeFiles.h"

namespace tomelet::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
  const char* name;
  std::vector<std::string> tool;  // "{src}" and "{out}" stand for the files
  const char* outName;
  bool cutMayDecode = false;  // run-length BMP data that simply ends is complete
  // Bytes at the end whose loss may leave a whole picture: the GIF trailer (never
  // read: decoding stops after the first image), and the TIFF tag values that follow
  // the directory (dates, names, resolutions), which libtiff may do without.
  size_t lenientTail = 0;
};
// Test names and failure messages show the case by its name.
void PrintTo(const Seed& c, std::ostream* os) { *os << c.name; }

const Seed kSeeds[] = {
    {"gif", {"convert", "{src}", "{out}"}, "a.gif", false, 1},
    {"gif_interlaced", {"convert", "{src}", "-interlace", "GIF", "{out}"}, "a.gif", false, 1},
    {"bmp24", {"convert", "{src}", "BMP3:{out}"}, "a.bmp"},
    {"bmp8_rle", {"convert", "{src}", "-type", "Palette", "BMP3:{out}"}, "a.bmp", true},
    {"bmp_os2", {"convert", "{src}", "BMP2:{out}"}, "a.bmp"},
    {"psd_rle", {"convert", "{src}", "{out}"}, "a.psd"},
    {"tga_rle", {"convert", "{src}", "-compress", "RLE", "{out}"}, "a.tga"},
    {"tga_palette", {"convert", "{src}", "-type", "Palette", "{out}"}, "a.tga"},
    {"png", {"convert", "{src}", "{out}"}, "a.png"},
    {"png_adam7", {"convert", "{src}", "-interlace", "PNG", "{out}"}, "a.png"},
    {"tiff_lzw", {"convert", "{src}", "-compress", "LZW", "{out}"}, "a.tif", false, 64},
    {"tiff_tiles", {"convert", "{src}", "-define", "tiff:tile-geometry=16x16", "{out}"}, "a.tif", false, 64},
    {"tiff_grey", {"convert", "{src}", "-type", "Grayscale", "-define", "tiff:rows-per-strip=4", "{out}"},
     "a.tif", false, 64},
    {"jp2", {"opj_compress", "-n", "2", "-i", "{src}", "-o", "{out}"}, "a.jp2"},
    {"j2k", {"opj_compress", "-n", "2", "-i", "{src}", "-o", "{out}"}, "a.j2k"},
};

class Malformed : public ::testing::TestWithParam<Seed> {
 protected:
  Bytes MakeSeed(const Seed& seed) {
    CPicloImage source;
    MakePalettePicture(&source, 21, 13);
    EXPECT_TRUE(WritePpm(dir_ / "src.ppm", source));
    std::vector<std::string> argv;
    for (std::string arg : seed.tool) {
      for (auto [key, value] : {std::pair<std::string, std::string>{"{src}", (dir_ / "src.ppm").string()},
                                {"{out}", (dir_ / seed.outName).string()}})
        if (size_t at = arg.find(key); at != std::string::npos) arg.replace(at, key.size(), value);
      argv.push_back(arg);
    }
    EXPECT_TRUE(RunTool(argv)) << seed.name;
    return ReadBytes(dir_ / seed.outName);
  }
  ScratchDir dir_;
};

TEST_P(Malformed, CutShortFilesFail) {
  const Seed& seed = GetParam();
  TOMELET_REQUIRE_TOOLS(seed.tool[0]);
  const Bytes file = MakeSeed(seed);
  ASSERT_GT(file.size(), 64u);
  CPicloImage image;
  ASSERT_NE(DecodeBytes(file, &image), 0) << "the undamaged seed must decode";

  ::testing::internal::CaptureStderr();
  // Every cut in the first 64 bytes (the headers), then every 1/40 of the rest.
  std::vector<size_t> cuts;
  for (size_t n = 26; n < 64; ++n) cuts.push_back(n);
  for (size_t n = 64; n < file.size(); n += std::max<size_t>(1, file.size() / 40)) cuts.push_back(n);
  cuts.push_back(file.size() - 1);
  for (size_t n : cuts) {
    Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
    const int result = DecodeBytes(cut, &image);
    // PNG ends with chunks after the picture: a cut that only takes those away still
    // fails, as the end chunk is required.
    if (!seed.cutMayDecode && n < file.size() - seed.lenientTail) {
      EXPECT_EQ(result, 0) << seed.name << " cut at " << n << " of " << file.size();
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << seed.name;
}

TEST_P(Malformed, FlippedBytesNeverCrash) {
  const Seed& seed = GetParam();
  TOMELET_REQUIRE_TOOLS(seed.tool[0]);
  const Bytes file = MakeSeed(seed);
  CPicloImage image;
  ::testing::internal::CaptureStderr();
  // Each header byte set to 0x00, 0xFF and 0x80 in turn, then bytes further in: the
  // result may be either, but nothing may go out of bounds, hang or print.
  const size_t headerBytes = std::min<size_t>(file.size(), 160);
  for (size_t at = 0; at < file.size(); at += at < headerBytes ? 1 : 37) {
    for (uint8_t value : {0x00, 0xFF, 0x80}) {
      Bytes damaged = file;
      damaged[at] = value;
      DecodeBytes(damaged, &image);
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << seed.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, Malformed, ::testing::ValuesIn(kSeeds),
                         [](const auto& info) { return std::string(info.param.name); });

// One hand-made defect per row, for what cuts and flips do not reach by chance.
struct Defect {
  const char* name;
  std::function<Bytes()> make;
};
// Test names and failure messages show the case by its name.
void PrintTo(const Defect& c, std::ostream* os) { *os << c.name; }

Bytes Gif(std::function<void(GifFile&)> change) {
  GifFile gif;
  gif.screenWidth = 8, gif.screenHeight = 8;
  gif.globalColors = RampColors(4);
  GifFrame frame;
  frame.width = frame.height = 8;
  frame.indices.assign(64, 1);
  frame.minCodeSize = 2;
  gif.frames.push_back(frame);
  change(gif);
  return MakeGif(gif);
}

const Defect kDefects[] = {
    {"gif_screen_zero", [] { return Gif([](GifFile& g) { g.screenWidth = 0; }); }},
    {"gif_screen_negative", [] { return Gif([](GifFile& g) { g.screenHeight = 0x8000; }); }},
    {"gif_frame_below_screen", [] { return Gif([](GifFile& g) { g.frames[0].top = 7; }); }},
    {"gif_frame_negative_left", [] { return Gif([](GifFile& g) { g.frames[0].left = 0xFFFF; }); }},
    {"gif_frame_width_zero", [] { return Gif([](GifFile& g) { g.frames[0].width = 0; }); }},
    {"gif_code_size_11", [] { return Gif([](GifFile& g) { g.frames[0].minCodeSize = 11; }); }},
    {"gif_no_image", [] { return Gif([](GifFile& g) { g.frames.clear(); }); }},
    {"gif_bad_extension_size",
     [] { return Gif([](GifFile& g) { g.extensions.push_back({0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}); }); }},
    {"bmp_header_size_20", [] { Bytes b = MakeBmp(4, 4, 24, 0, Bytes(48, 1)); b[14] = 20; return b; }},
    {"bmp_header_size_huge", [] { Bytes b = MakeBmp(4, 4, 24, 0, Bytes(48, 1)); b[17] = 0x7F; return b; }},
    {"bmp_width_huge", [] { Bytes b = MakeBmp(4, 4, 24, 0, Bytes(48, 1)); b[21] = 0x7F; return b; }},
    {"bmp_palette_past_end", [] { Bytes b = MakeBmp(4, 4, 8, 0, Bytes(16, 1), 256); b.resize(300); return b; }},
    {"bmp_32bit_rle", [] { return MakeBmp(4, 4, 32, 1, {0, 1}); }},
    {"tga_rle_run_over_file_end", [] { return MakeTga(10, 200, 200, 24, 0, {}, 0, 0, 0, Bytes(2000, 0x7F)); }},
    {"tga_map_past_end", [] { return MakeTga(1, 4, 4, 8, 0, Bytes(10, 1), 0, 256, 24, {}); }},
    {"tga_map_entry_8bit", [] { return MakeTga(1, 4, 4, 8, 0, Bytes(16, 1), 0, 4, 8, Bytes(16, 0)); }},
    {"psd_resources_past_end",
     [] { Bytes p = MakePsd(3, 2, 2, 3, 0, Bytes(12, 1)); p[30] = 0x7F; return p; }},
    {"psd_channels_zero", [] { return MakePsd(0, 2, 2, 3, 0, Bytes(12, 1)); }},
    {"psd_packbits_short", [] { return MakePsd(3, 4, 4, 3, 1, {0, 4, 0, 4, 0, 4, 0x81, 1}); }},
};

class Defects : public ::testing::TestWithParam<Defect> {};

TEST_P(Defects, Fail) {
  CPicloImage image;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeBytes(GetParam().make(), &image), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(HandMade, Defects, ::testing::ValuesIn(kDefects),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tomelet::test
