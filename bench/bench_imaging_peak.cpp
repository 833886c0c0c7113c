// Peak memory of decoding one valid page at the image cap, per format: how far the
// decode (helper processes included) grows beyond what the process held before, against
// the 24-bit picture it delivers. The goal is at most twice that picture; JPEG 2000
// pictures of one tile are the exception (the library holds every component as 32-bit
// samples), and so is DNG (the raw developer's own working images).
//
// The decode is measured as the conversion job runs it: the loader, then the picture's
// 24-bit form (a second image for palette pictures; a 32-bit one is narrowed in place).
//
// The pages are made once into $TOMELET_PEAK_FIXTURES (default: a folder under the
// temporary directory that is kept for the next run), by vips, ImageMagick, tiffcp,
// opj_compress and JxrEncApp, or written here. Making them takes a few minutes and about
// 6 GB of disk.
//
// Counters: peak_MiB (growth over the decode), image_MiB (the 24-bit picture),
// ratio (the two divided), and estimate_MiB (what the header probe says the decode
// needs, which the conversion job's admission counts).
//
// EncodePeak: the job's encoders at its default qualities, over a 24-bit picture of
// noise at the cap and at the largest a 1600 x 2400 box gives. peak_MiB is the picture
// and the encoder's growth over it; estimate_MiB what the job's admission counts.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "bench/BenchMemory.h"
#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloProbe.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using tomelet::FileHandle;
using tomelet::FileMode;
using tomelet::bench::CTreeMemorySampler;
using tomelet::bench::MiB;

namespace {

// Just under the 24-bit cap: 13000 x 13700 x 3 bytes = 510.7 MiB of 512.
constexpr uint32_t kCapWidth = 13000, kCapHeight = 13700;
// A 32-bit picture is held to the same cap: 11500 x 11600 x 4 bytes = 508.9 MiB.
constexpr uint32_t kCap32Width = 11500, kCap32Height = 11600;
// JPEG 2000 is held to 1 GiB of 32-bit component samples: three components of
// 9400 x 9500 take 1022 MiB.
constexpr uint32_t kJ2kWidth = 9400, kJ2kHeight = 9500;

using tomelet::bench::RunQuiet;

// The conversion job's default qualities.
constexpr int kJpegQuality = 80, kJpegXRQuality = 40;

fs::path FixtureFolder() {
  static fs::path folder = [] {
    const char* env = std::getenv("TOMELET_PEAK_FIXTURES");
    fs::path f = env && *env ? fs::path(env) : fs::temp_directory_path() / "tomelet-peak-fixtures";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

void WriteBE16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void WriteBE32(std::vector<uint8_t>& out, uint32_t v) {
  WriteBE16(out, v >> 16);
  WriteBE16(out, v & 0xFFFF);
}

// An RGB document of the cap's size: a horizontal ramp per channel, raw or PackBits
// (the runs then cross rows, as the format allows).
bool WritePsd(const fs::path& path, bool packBits) {
  std::vector<uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  WriteBE16(out, 3);
  WriteBE32(out, kCapHeight);
  WriteBE32(out, kCapWidth);
  WriteBE16(out, 8);
  WriteBE16(out, 3);
  for (int section = 0; section < 3; ++section) WriteBE32(out, 0);
  WriteBE16(out, packBits ? 1 : 0);
  FileHandle file = FileHandle::Open(path, FileMode::CreateAlways);
  if (!file.Write(out.data(), out.size())) return false;
  out.clear();
  if (packBits) {
    // The row table (not read by the decoder, but present), then each channel as runs
    // of 128 equal bytes.
    std::vector<uint8_t> table(size_t{3} * kCapHeight * 2, 0);
    if (!file.Write(table.data(), table.size())) return false;
    const uint64_t plane = uint64_t{kCapWidth} * kCapHeight;
    for (int c = 0; c < 3; ++c) {
      for (uint64_t done = 0; done < plane;) {
        const uint64_t n = std::min<uint64_t>(128, plane - done);
        out.push_back(static_cast<uint8_t>(1 - static_cast<int>(n)));
        out.push_back(static_cast<uint8_t>(c * 60 + (done / kCapWidth) % 64));
        done += n;
        if (out.size() >= (1 << 20)) {
          if (!file.Write(out.data(), out.size())) return false;
          out.clear();
        }
      }
    }
  } else {
    std::vector<uint8_t> row(kCapWidth);
    for (int c = 0; c < 3; ++c) {
      for (uint32_t x = 0; x < kCapWidth; ++x) row[x] = static_cast<uint8_t>(c * 60 + x % 64);
      for (uint32_t y = 0; y < kCapHeight; ++y)
        if (!file.Write(row.data(), row.size())) return false;
    }
  }
  return file.Write(out.data(), out.size()) && file.Close();
}

// Ramps of 64-pixel steps; with few colours, 16 levels of red and green (256 colours,
// which a palette holds).
bool WritePpm(const fs::path& path, uint32_t width, uint32_t height, bool fewColours = false) {
  FileHandle file = FileHandle::Open(path, FileMode::CreateAlways);
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (!file.Write(header.data(), header.size())) return false;
  std::vector<uint8_t> row(size_t{width} * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(fewColours ? x / 64 % 16 * 16 : x / 64);
      row[x * 3 + 1] = static_cast<uint8_t>(fewColours ? y / 64 % 16 * 16 : y / 64);
      row[x * 3 + 2] = 128;
    }
    if (!file.Write(row.data(), row.size())) return false;
  }
  return file.Close();
}

bool WriteJpegXR(const fs::path& path) {
  CPicloImage image;
  if (!image.Create(kCapWidth, kCapHeight, 24, 0, nullptr)) return false;
  for (uint32_t y = 0; y < kCapHeight; ++y) {
    uint8_t* p = image.GetPixelAddress(0, y);
    for (uint32_t x = 0; x < kCapWidth; ++x, p += 3) {
      p[0] = static_cast<uint8_t>(x / 64);
      p[1] = static_cast<uint8_t>(y / 64);
      p[2] = 128;
    }
  }
  FileHandle file = FileHandle::Open(path, FileMode::CreateAlways);
  return PicloSaveJpegXR(40, &image, file) && file.Close();
}

// A raw camera page (DNG, 16-bit, uncompressed: an RGGB mosaic, or linear with three
// samples a pixel) of a 24-megapixel camera, written here: no tool on the machine
// makes one. The raw developer's working
// images grow with the picture, so the ratio holds at the cap.
constexpr uint32_t kDngWidth = 6000, kDngHeight = 4000;

bool WriteDng(const fs::path& path, bool linear) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;  // little-endian
  };
  auto le = [](uint64_t v, int bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
  };
  auto shorts = [&](std::vector<uint32_t> v) {
    std::vector<uint8_t> out;
    for (uint32_t x : v) for (uint8_t b : le(x, 2)) out.push_back(b);
    return out;
  };
  auto rationals = [&](std::vector<int32_t> v) {
    std::vector<uint8_t> out;
    for (int32_t x : v) for (uint8_t b : le(static_cast<uint32_t>(x), 4)) out.push_back(b);
    return out;
  };
  auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t) + 1); };
  constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10;
  const uint32_t samples = linear ? 3 : 1;
  const uint32_t dataBytes = kDngWidth * kDngHeight * 2 * samples;
  std::vector<Entry> entries = {
      {254, kLong, 1, le(0, 4)},
      {256, kLong, 1, le(kDngWidth, 4)},
      {257, kLong, 1, le(kDngHeight, 4)},
      {258, kShort, samples, linear ? shorts({16, 16, 16}) : le(16, 2)},
      {259, kShort, 1, le(1, 2)},
      {262, kShort, 1, le(linear ? 34892 : 32803, 2)},  // linear raw or colour filter array
      {271, kAscii, 8, text("Tomelet")},
      {272, kAscii, 12, text("Test Camera")},
      {273, kLong, 1, le(8, 4)},  // the pixels follow the file header
      {274, kShort, 1, le(1, 2)},
      {277, kShort, 1, le(samples, 2)},
      {278, kLong, 1, le(kDngHeight, 4)},
      {279, kLong, 1, le(dataBytes, 4)},
      {284, kShort, 1, le(1, 2)},
      {33421, kShort, 2, shorts({2, 2})},
      {33422, kByte, 4, {0, 1, 1, 2}},
      {50706, kByte, 4, {1, 4, 0, 0}},
      {50708, kAscii, 20, text("Tomelet Test Camera")},
      {50710, kByte, 3, {0, 1, 2}},
      {50711, kShort, 1, le(1, 2)},
      {50717, kLong, 1, le(65535, 4)},
      {50721, kSRational, 9, rationals({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1})},
      {50728, kRational, 3, rationals({1, 1, 1, 1, 1, 1})},
      {50778, kShort, 1, le(21, 2)},
  };
  if (linear)
    std::erase_if(entries, [](const Entry& e) { return e.tag == 33421 || e.tag == 33422 || e.tag == 50710 || e.tag == 50711; });
  const uint32_t ifd = 8 + dataBytes;
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  for (uint8_t b : le(ifd, 4)) out.push_back(b);
  FileHandle file = FileHandle::Open(path, FileMode::CreateAlways);
  if (!file.Write(out.data(), out.size())) return false;
  std::vector<uint8_t> row(size_t{kDngWidth} * 2 * samples);
  for (uint32_t y = 0; y < kDngHeight; ++y) {
    for (uint32_t i = 0; i < kDngWidth * samples; ++i) {
      const uint32_t x = i / samples;
      const uint32_t v = 4096 + ((x / 64 + y / 64) % 2) * 30000 + (x * 16 / kDngWidth) * 1000 + (i % samples) * 500;
      row[i * 2] = static_cast<uint8_t>(v);
      row[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (!file.Write(row.data(), row.size())) return false;
  }
  // The directory, then the values too long to sit in their entries.
  out = le(entries.size(), 2);
  uint32_t extra = ifd + 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
  std::vector<uint8_t> values;
  for (const Entry& e : entries) {
    for (uint8_t b : le(e.tag, 2)) out.push_back(b);
    for (uint8_t b : le(e.type, 2)) out.push_back(b);
    for (uint8_t b : le(e.count, 4)) out.push_back(b);
    std::vector<uint8_t> v = e.value;
    if (v.size() <= 4) {
      v.resize(4, 0);
      out.insert(out.end(), v.begin(), v.end());
    } else {
      for (uint8_t b : le(extra + values.size(), 4)) out.push_back(b);
      values.insert(values.end(), v.begin(), v.end());
      if (values.size() % 2) values.push_back(0);
    }
  }
  for (int i = 0; i < 4; ++i) out.push_back(0);
  out.insert(out.end(), values.begin(), values.end());
  return file.Write(out.data(), out.size()) && file.Close();
}

// The source picture of the tool-made pages, in vips' own format.
fs::path CapVips() {
  fs::path v = FixtureFolder() / "cap.v";
  if (!fs::exists(v)) {
    fs::path ppm = FixtureFolder() / "cap.ppm";
    if (!WritePpm(ppm, kCapWidth, kCapHeight) || !RunQuiet({"vips", "copy", ppm.string(), v.string()})) return {};
    fs::remove(ppm);
  }
  return v;
}

struct Fixture {
  const char* name;
  std::function<bool(const fs::path&)> make;
};

bool Vips(const std::string& saver, const fs::path& out, std::vector<std::string> options) {
  fs::path v = CapVips();
  if (v.empty()) return false;
  std::vector<std::string> argv = {"vips", saver, v.string(), out.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunQuiet(argv);
}

bool Jpeg2000(const fs::path& out, std::vector<std::string> options) {
  fs::path ppm = FixtureFolder() / "j2k.ppm";
  if (!fs::exists(ppm) && !WritePpm(ppm, kJ2kWidth, kJ2kHeight)) return false;
  std::vector<std::string> argv = {"opj_compress", "-i", ppm.string(), "-o", out.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunQuiet(argv);
}

// ImageMagick's pixel cache of a picture at the cap outgrows the usual policy's limits
// (16K a side, 128 MP, 1 GiB of disk): a policy of the fixture folder raises them.
bool Magick(const fs::path& out, std::vector<std::string> options, uint32_t width, uint32_t height,
            bool fewColours) {
  const fs::path policy = FixtureFolder() / "magick" / "policy.xml";
  if (!fs::exists(policy)) {
    fs::create_directories(policy.parent_path());
    const std::string text =
        "<policymap>\n"
        "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
        "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
        "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
        "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
        "</policymap>\n";
    FileHandle file = FileHandle::Open(policy, FileMode::CreateAlways);
    if (!file.Write(text.data(), text.size()) || !file.Close()) return false;
  }
  setenv("MAGICK_CONFIGURE_PATH", policy.parent_path().c_str(), 1);
  const fs::path ppm = FixtureFolder() / ("magick-" + std::to_string(width) + "x" + std::to_string(height) +
                                          (fewColours ? "-few" : "") + ".ppm");
  if (!fs::exists(ppm) && !WritePpm(ppm, width, height, fewColours)) return false;
  std::vector<std::string> argv = {"convert", ppm.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(out.extension() == ".bmp" ? "bmp3:" + out.string() : out.string());
  return RunQuiet(argv);
}
bool MagickAtCap(const fs::path& out, std::vector<std::string> options, bool fewColours = false) {
  return Magick(out, std::move(options), kCapWidth, kCapHeight, fewColours);
}
// Pictures decoded as 32 bits a pixel, at that depth's cap.
bool MagickAt32BitCap(const fs::path& out, std::vector<std::string> options, bool fewColours = false) {
  return Magick(out, std::move(options), kCap32Width, kCap32Height, fewColours);
}

// The whole picture as one strip: tiffcp -c CODEC -r HEIGHT (its memory limit lifted,
// since the strip is larger than libtiff's default allowance).
bool OneStripTiff(const fs::path& out, const std::string& codec) {
  fs::path mid = FixtureFolder() / "strips.tif";
  if (!fs::exists(mid) && !Vips("tiffsave", mid, {})) return false;
  return RunQuiet({"tiffcp", "-m", "0", "-c", codec, "-r", std::to_string(kCapHeight), mid.string(), out.string()});
}

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> fixtures = {
      {"jpeg_baseline.jpg", [](const fs::path& p) { return Vips("jpegsave", p, {"--Q", "85"}); }},
      {"jpeg_progressive_420.jpg",
       [](const fs::path& p) { return Vips("jpegsave", p, {"--Q", "85", "--interlace"}); }},
      {"jpeg_progressive_444.jpg",
       [](const fs::path& p) { return Vips("jpegsave", p, {"--Q", "85", "--interlace", "--subsample-mode", "off"}); }},
      {"png.png", [](const fs::path& p) { return Vips("pngsave", p, {"--compression", "1"}); }},
      // Colour type 6 though every pixel is opaque, and no background colour (the
      // reader would composite onto it): decoded as 32 bits a pixel.
      {"png_rgba.png",
       [](const fs::path& p) {
         return MagickAt32BitCap(p, {"-alpha", "set", "-define", "png:color-type=6", "-define",
                                     "png:compression-level=1", "-define", "png:exclude-chunks=bKGD"});
       }},
      {"tiff_strips_lzw.tif", [](const fs::path& p) { return Vips("tiffsave", p, {"--compression", "lzw"}); }},
      {"tiff_tiles_lzw.tif",
       [](const fs::path& p) {
         return Vips("tiffsave", p, {"--compression", "lzw", "--tile", "--tile-width", "256", "--tile-height", "256"});
       }},
      {"tiff_one_strip_lzw.tif", [](const fs::path& p) { return OneStripTiff(p, "lzw"); }},
      {"tiff_one_strip_deflate.tif", [](const fs::path& p) { return OneStripTiff(p, "zip"); }},
      {"psd_raw.psd", [](const fs::path& p) { return WritePsd(p, false); }},
      {"psd_packbits.psd", [](const fs::path& p) { return WritePsd(p, true); }},
      {"jpeg2000_tiles.jp2", [](const fs::path& p) { return Jpeg2000(p, {"-t", "1024,1024"}); }},
      {"jpeg2000_one_tile.jp2", [](const fs::path& p) { return Jpeg2000(p, {}); }},
      {"jpegxr.hdp", WriteJpegXR},
      {"jpegxr_32bppbgr.jxr",
       [](const fs::path& p) {
         const fs::path ppm = FixtureFolder() / "jxr.ppm";
         return (fs::exists(ppm) || WritePpm(ppm, kCapWidth, kCapHeight)) &&
                RunQuiet({"JxrEncApp", "-i", ppm.string(), "-o", p.string(), "-c", "34", "-q", "40"});
       }},
      // 32bppBGRA from the 32-bit BMP page: a 32-bit picture, narrowed in place.
      {"jpegxr_32bppbgra.jxr",
       [](const fs::path& p) {
         const fs::path bmp = FixtureFolder() / "bmp_32_alpha.bmp";
         return (fs::exists(bmp) || MagickAt32BitCap(bmp, {"-alpha", "set", "-define", "bmp3:alpha=true"})) &&
                RunQuiet({"JxrEncApp", "-i", bmp.string(), "-o", p.string(), "-c", "22", "-q", "40"});
       }},
      {"dng_24mp_mosaic.dng", [](const fs::path& p) { return WriteDng(p, false); }},
      {"dng_24mp_linear.dng", [](const fs::path& p) { return WriteDng(p, true); }},
      // The screen of a GIF becomes a 32-bit picture: its cap.
      {"gif.gif", [](const fs::path& p) { return MagickAt32BitCap(p, {}, true); }},
      {"gif_interlaced.gif", [](const fs::path& p) { return MagickAt32BitCap(p, {"-interlace", "GIF"}, true); }},
      {"bmp_24.bmp", [](const fs::path& p) { return MagickAtCap(p, {"-type", "TrueColor"}); }},
      {"bmp_8_palette.bmp",
       [](const fs::path& p) { return MagickAtCap(p, {"-type", "Palette", "-compress", "None"}, true); }},
      {"bmp_8_rle.bmp", [](const fs::path& p) { return MagickAtCap(p, {"-type", "Palette", "-compress", "RLE"}, true); }},
      {"bmp_32_alpha.bmp",
       [](const fs::path& p) { return MagickAt32BitCap(p, {"-alpha", "set", "-define", "bmp3:alpha=true"}); }},
      {"tga_24.tga", [](const fs::path& p) { return MagickAtCap(p, {}); }},
      {"tga_32.tga", [](const fs::path& p) { return MagickAtCap(p, {"-alpha", "set"}); }},
      {"tga_24_rle.tga", [](const fs::path& p) { return MagickAtCap(p, {"-compress", "RLE"}); }},
      {"tga_32_rle.tga", [](const fs::path& p) { return MagickAtCap(p, {"-alpha", "set", "-compress", "RLE"}); }},
  };
  return fixtures;
}

// threads: what a job gives the decoder (0: every core; 1 when every worker is busy).
void BM_DecodePeak(benchmark::State& state, const Fixture* fixture, uint32_t threads) {
  const fs::path path = FixtureFolder() / fixture->name;
  if (!fs::exists(path) && !fixture->make(path)) {
    std::error_code ec;
    fs::remove(path, ec);
    state.SkipWithError("the page could not be made (tool missing?)");
    return;
  }
  uint64_t peak = 0, image = 0;
  bool decoded = true;
  for (auto _ : state) {
    FileHandle file = FileHandle::Open(path, FileMode::Read);
    CPicloImage picture;
    CTreeMemorySampler sampler;
    SPicloLoadContext context;
    context.threads = threads;
    decoded = PicloLoadImage(path, &picture, file, &context) != 0 && PicloConvertTo24Bit(&picture);
    sampler.Stop();
    peak = sampler.PeakGrowth();
    image = uint64_t{CPicloImage::PitchFor(static_cast<uint32_t>(picture.nWidth), 24)} *
            static_cast<uint32_t>(picture.nHeight);
  }
  if (!decoded) {
    state.SkipWithError("the page did not decode");
    return;
  }
  state.counters["peak_MiB"] = MiB(peak);
  state.counters["image_MiB"] = MiB(image);
  state.counters["ratio"] = image ? static_cast<double>(peak) / static_cast<double>(image) : 0;
  FileHandle file = FileHandle::Open(path, FileMode::Read);
  CPicloBuffFileIO io(file);
  SPicloProbe probe;
  PicloProbeImage(&io, tomelet::Utf16FromPath(path), &probe);
  state.counters["estimate_MiB"] = MiB(PicloDecodePeakBytes(probe));
}

// Random noise, which no encoder can code small: the largest coded stream, which the
// JPEG XR encoder holds in memory until it is written.
bool MakeNoisePicture(CPicloImage& image, uint32_t width, uint32_t height) {
  if (!image.Create(width, height, 24, 0, nullptr)) return false;
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = image.GetPixelAddress(0, y);
    for (uint32_t x = 0; x < width; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      p[0] = static_cast<uint8_t>(seed >> 24);
      p[1] = static_cast<uint8_t>(seed >> 16);
      p[2] = static_cast<uint8_t>(seed >> 8);
    }
  }
  return true;
}

void BM_EncodePeak(benchmark::State& state, uint32_t width, uint32_t height, bool jpegXR) {
  CPicloImage picture;
  if (!MakeNoisePicture(picture, width, height)) {
    state.SkipWithError("the picture could not be made");
    return;
  }
  const fs::path out = FixtureFolder() / (jpegXR ? "encoded.jxr" : "encoded.jpg");
  const uint64_t image = uint64_t{static_cast<uint32_t>(picture.nPitch)} * height;
  uint64_t growth = 0;
  bool saved = true;
  for (auto _ : state) {
    CTreeMemorySampler sampler;
    if (jpegXR) {
      FileHandle file = FileHandle::Open(out, FileMode::CreateAlways);
      saved = PicloSaveJpegXR(kJpegXRQuality, &picture, file);
      saved = file.Close() && saved;
    } else {
      saved = PicloSaveJpeg(out, &picture, kJpegQuality);
    }
    sampler.Stop();
    growth = sampler.PeakGrowth();
  }
  std::error_code ec;
  state.counters["file_MiB"] = MiB(fs::file_size(out, ec));
  fs::remove(out, ec);
  if (!saved) {
    state.SkipWithError("the picture was not encoded");
    return;
  }
  state.counters["peak_MiB"] = MiB(image + growth);
  state.counters["image_MiB"] = MiB(image);
  state.counters["ratio"] = static_cast<double>(image + growth) / static_cast<double>(image);
  state.counters["estimate_MiB"] = MiB(PicloEncodePeakBytes(width, height, jpegXR, jpegXR ? kJpegXRQuality : kJpegQuality));
}

int Register() {
  for (const Fixture& f : Fixtures())
    for (const uint32_t threads : {0u, 1u}) {
      // Only JPEG 2000 decodes run threads of their own.
      if (threads != 0 && std::string(f.name).rfind("jpeg2000", 0) != 0) continue;
      const std::string name = std::string("DecodePeak/") + f.name + (threads ? "/one_thread" : "");
      benchmark::RegisterBenchmark(name.c_str(), BM_DecodePeak, &f, threads)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  struct Size {
    const char* name;
    uint32_t width, height;
  };
  for (const Size& size : {Size{"cap", kCapWidth, kCapHeight}, Size{"box_1600x2400", 1600, 2400}})
    for (const bool jpegXR : {false, true})
      benchmark::RegisterBenchmark(
          (std::string("EncodePeak/") + (jpegXR ? "jpegxr/" : "jpeg/") + size.name).c_str(),
          [size, jpegXR](benchmark::State& state) { BM_EncodePeak(state, size.width, size.height, jpegXR); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
