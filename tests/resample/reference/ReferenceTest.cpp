// Compares the engine with resize_reference.py, an independent numpy model of the
// filters, byte for byte on random requests.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

// Packed interleaved pixels, row-major with no row padding: sample c of pixel (x, y) is at (y *
// width + x) * channels + c.
struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

// One resize request, passed the same way to the reference script and to the engine. roi may reach
// past the image, and the factors are given explicitly rather than worked out from dst.
struct Request {
  Image src;
  ResampleRect roi;
  ResampleSize dst;
  double xFactor, yFactor;
  int interpolation;
};

// The status is an int so that the engine's ResampleStatus and the reference's header value
// compare directly. width and height are the region actually written.
struct Outcome {
  int status = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * channels, packed
};

// A scratch directory made by mkdtemp from the template and removed with its contents on
// destruction. Each test makes one and reuses it for every request, so src.raw and out.raw are
// overwritten on each call.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tomelet-ref-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Noise with flat patches and hard edges: overshoot, clamping and rounding all occur.
Image MakeImage(std::mt19937& rng, int w, int h, int ch) {
  // The pixel count is formed in size_t before the vector is sized.
  Image img{w, h, ch, std::vector<uint8_t>(size_t(w) * h * ch)};
  std::uniform_int_distribution<int> byte(0, 255);
  // One flat value is drawn per image, before any pixel, so every flat patch in the image shares
  // it.
  int flat = byte(rng);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        size_t i = (size_t(y) * w + x) * ch + c;
        // Blocks are 5 columns by 3 rows. A block is flat when (x/5 + y/3) % 4 == 0: x 0-4 with y
        // 0-2 gives 0 and is flat, while x 5-9 with y 0-2 gives 1 and is noise.
        img.pixels[i] = ((x / 5 + y / 3) % 4 == 0) ? uint8_t(flat) : uint8_t(byte(rng));
      }
  return img;
}

// Writes the source bytes raw and runs python3 on the script with every request field as a
// positional argument. It then reads a header of four int32 values (status, width, height, and a
// fourth not read here) followed by the packed result pixels.
Outcome RunReference(const Request& r, const TempDir& dir) {
  auto in = dir.path() / "src.raw";
  auto out = dir.path() / "out.raw";
  // The temporary stream is flushed and closed at the end of this full expression, so the file is
  // complete before the script runs.
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(r.src.pixels.data()), std::streamsize(r.src.pixels.size()));
  char factors[80];
  // %.17g prints enough digits for a double to round-trip, so the script receives exactly the
  // factors the engine uses.
  snprintf(factors, sizeof factors, "%.17g %.17g", r.xFactor, r.yFactor);
  std::string cmd = std::string("/usr/bin/python3 ") + TOMELET_RESIZE_REFERENCE + " " + in.string() + " " +
                    std::to_string(r.src.width) + " " + std::to_string(r.src.height) + " " +
                    std::to_string(r.src.channels) + " " + std::to_string(r.roi.x) + " " +
                    std::to_string(r.roi.y) + " " + std::to_string(r.roi.width) + " " +
                    std::to_string(r.roi.height) + " " + std::to_string(r.dst.width) + " " +
                    std::to_string(r.dst.height) + " " + factors + " " + std::to_string(r.interpolation) +
                    " " + out.string();
  Outcome o;
  // A nonzero exit status records a non-fatal failure and returns a default Outcome with no
  // pixels.
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "reference failed: " << cmd;
    return o;
  }
  std::ifstream f(out, std::ios::binary);
  int32_t header[4];
  f.read(reinterpret_cast<char*>(header), sizeof header);
  o.status = header[0];
  o.width = header[1];
  o.height = header[2];
  // The result is packed at the source's channel count.
  o.pixels.resize(size_t(o.width) * o.height * r.src.channels);
  f.read(reinterpret_cast<char*>(o.pixels.data()), std::streamsize(o.pixels.size()));
  return o;
}

Outcome RunEngine(const Request& r) {
  const int ch = r.src.channels;
  const int dstStep = r.dst.width * ch + 5;  // padding between rows must stay untouched
  // Every destination byte starts as 0xA5, so the loop below can spot any write outside the
  // produced region.
  std::vector<uint8_t> dst(size_t(dstStep) * r.dst.height, 0xA5);
  // Any channel count other than 3 goes to the RGBA entry point.
  auto fn = ch == 3 ? ResizeRgb8 : ResizeRgba8;
  // The source is passed with a step of width * ch, matching MakeImage's unpadded rows.
  ResampleStatus s = fn(r.src.pixels.data(), ResampleSize{r.src.width, r.src.height}, r.src.width * ch, r.roi,
                        dst.data(), dstStep, r.dst, r.xFactor, r.yFactor, r.interpolation);
  Outcome o;
  o.status = int(s);
  if (s != ResampleStatus::Ok) return o;
  // The engine writes as many columns and rows as the scaled region gives, at most dst.
  int cw = std::min(r.roi.width, r.src.width - r.roi.x);
  // This clips the region to the image. For example, an roi at x 10 with width 60 on a 50-wide
  // image gives cw = 40.
  int chh = std::min(r.roi.height, r.src.height - r.roi.y);
  auto produced = [](int clipped, double factor, int limit) {
    // The 1e-7 absorbs products that fall just below a whole number, such as 29.9999999 becoming
    // 30. The count is then held between 1 and the destination size.
    int n = int(clipped * factor + 1e-7);
    return n >= limit ? limit : (n >= 1 ? n : 1);
  };
  o.width = produced(cw, r.xFactor, r.dst.width);
  o.height = produced(chh, r.yFactor, r.dst.height);
  for (int y = 0; y < r.dst.height; ++y)
    for (int x = 0; x < dstStep; ++x) {
      // Row padding, the bytes past o.width * ch, and rows from o.height down are outside the
      // region.
      bool inside = y < o.height && x < o.width * ch;
      uint8_t v = dst[size_t(y) * dstStep + x];
      if (inside)
        o.pixels.push_back(v);
      else
        EXPECT_EQ(v, 0xA5) << "written outside the region at row " << y << " byte " << x;
    }
  return o;
}

// Statuses must agree, and a nonzero reference status ends the comparison. Otherwise the sizes
// must match, then every byte; all mismatches are counted but only the first is reported.
void Compare(const Request& r, const TempDir& dir, const std::string& label) {
  Outcome want = RunReference(r, dir);
  Outcome got = RunEngine(r);
  ASSERT_EQ(got.status, want.status) << label;
  if (want.status != 0) return;
  ASSERT_EQ(got.width, want.width) << label;
  ASSERT_EQ(got.height, want.height) << label;
  size_t mismatches = 0, first = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i)
    if (got.pixels[i] != want.pixels[i] && mismatches++ == 0) first = i;
  EXPECT_EQ(mismatches, 0u) << label << ": first at byte " << first << " engine "
                            << int(got.pixels[first]) << " reference " << int(want.pixels[first]);
}

struct FilterCase {
  const char* name;
  int interpolation;
  double minFactor, maxFactor;
};
// Test names and failure messages show the case by its name.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class EngineAgainstReference : public ::testing::TestWithParam<FilterCase> {};

TEST_P(EngineAgainstReference, RandomRequests) {
  const FilterCase& fc = GetParam();
  // The seed depends on the filter code, so each filter gets its own image sequence, the same on
  // every run.
  std::mt19937 rng(20261214u + unsigned(fc.interpolation));
  std::uniform_real_distribution<double> factor(fc.minFactor, fc.maxFactor);
  TempDir dir;
  for (int n = 0; n < 24; ++n) {
    // Even requests use 3 channels and odd requests use 4.
    int ch = (n % 2) ? 4 : 3;
    int w = std::uniform_int_distribution<int>(8, 120)(rng);
    int h = std::uniform_int_distribution<int>(8, 100)(rng);
    // The factors start at zero and are set below, once the destination size is known.
    Request r{MakeImage(rng, w, h, ch), {}, {}, 0, 0, fc.interpolation};
    double fx = factor(rng), fy = factor(rng);
    // Every third request (n = 2, 5, 8, ...) starts in the upper-left quarter but keeps the full
    // image width and height, so it is clipped at the right and bottom.
    if (n % 3 == 2) {
      // A region inside the image, reaching past its right and bottom edges.
      r.roi = {std::uniform_int_distribution<int>(0, w / 2)(rng), std::uniform_int_distribution<int>(0, h / 2)(rng), w,
               h};
    } else {
      r.roi = {0, 0, w, h};
    }
    int cw = std::min(r.roi.width, w - r.roi.x), chh = std::min(r.roi.height, h - r.roi.y);
    // The clipped size times the factor is rounded, with a minimum of 1. For example, cw 40 with
    // fx 0.51 gives int(20.9) = 20.
    r.dst = {std::max(1, int(cw * fx + 0.5)), std::max(1, int(chh * fy + 0.5))};
    // Factors as the image library forms them: destination over source rectangle.
    r.xFactor = double(r.dst.width) / cw;
    r.yFactor = double(r.dst.height) / chh;
    if (n % 5 == 4) r.dst.width = std::max(1, r.dst.width - 3);  // a destination smaller than the scaled region
    Compare(r, dir, std::string(fc.name) + " case " + std::to_string(n) + " " + std::to_string(w) + "x" +
                        std::to_string(h) + " -> " + std::to_string(r.dst.width) + "x" +
                        std::to_string(r.dst.height));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, EngineAgainstReference,
    ::testing::Values(FilterCase{"nearest", 1, 0.51, 3.0}, FilterCase{"linear", 2, 0.51, 3.0},
                      FilterCase{"cubic", 4, 0.51, 3.0}, FilterCase{"lanczos", 16, 0.51, 3.0},
                      FilterCase{"supersample", 8, 0.02, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Strong whole reductions whose scales are not whole in double precision, and small
// sources that lower the filter.
TEST(EngineAgainstReference, AwkwardRatiosAndLowering) {
  std::mt19937 rng(7);
  TempDir dir;
  // Each shape runs with 3 and 4 channels, its factors being exactly dw/w and dh/h.
  struct Shape { int w, h, dw, dh, interp; } shapes[] = {
      {98, 49, 2, 1, 8},    // 49:1, one destination row
      {186, 186, 2, 2, 8},  // 93:1
      {147, 93, 3, 1, 8},
      {50, 40, 25, 20, 8},  // whole 2:1
      {52, 40, 13, 10, 8},  // whole 4:1
      {7, 30, 11, 45, 16},  // Lanczos lowered to cubic
      {3, 30, 7, 45, 16},   // lowered to linear
      {1, 30, 4, 45, 4},    // lowered to nearest
      {9, 9, 1, 1, 16},
      {97, 83, 40, 40, 1},  // reductions below one half without area averaging
      {97, 83, 40, 40, 2},
      {97, 83, 40, 40, 4},
  };
  for (const Shape& s : shapes) {
    for (int ch : {3, 4}) {
      Request r{MakeImage(rng, s.w, s.h, ch), {0, 0, s.w, s.h}, {s.dw, s.dh},
                double(s.dw) / s.w, double(s.dh) / s.h, s.interp};
      Compare(r, dir, std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " + std::to_string(s.dw) + "x" +
                          std::to_string(s.dh) + " filter " + std::to_string(s.interp));
    }
  }
}

// Area averaging with exactly one whole scale: ratio modes 1 (whole columns, shared
// rows) and 2 (shared columns, whole rows), twenty random requests each.
TEST(EngineAgainstReference, AreaAveragingWithOneWholeScale) {
  std::mt19937 rng(4242);
  TempDir dir;
  // True only when 1 / (out / region) comes back as an exact integer in double, which can fail
  // even when region is a whole multiple of out.
  auto whole = [](int region, int out) {
    double scale = 1.0 / (double(out) / region);
    return scale == double(int64_t(scale));
  };
  for (int mode : {1, 2}) {
    int made = 0;
    while (made < 20) {
      // regionWhole is a multiple of outWhole by construction, but the draw is kept only if
      // whole() also accepts it and rejects the fractional pair.
      int k = std::uniform_int_distribution<int>(2, 9)(rng);
      int outWhole = std::uniform_int_distribution<int>(1, 30)(rng);
      int regionWhole = k * outWhole;
      int regionFrac = std::uniform_int_distribution<int>(20, 200)(rng);
      // outFrac is below regionFrac, so the fractional dimension always reduces.
      int outFrac = std::uniform_int_distribution<int>(1, regionFrac - 1)(rng);
      if (!whole(regionWhole, outWhole) || whole(regionFrac, outFrac)) continue;
      // Mode 1 puts the whole ratio on the columns and the fractional one on the rows; mode 2
      // swaps them.
      int w = mode == 1 ? regionWhole : regionFrac, h = mode == 1 ? regionFrac : regionWhole;
      int dw = mode == 1 ? outWhole : outFrac, dh = mode == 1 ? outFrac : outWhole;
      int ch = (made % 2) ? 4 : 3;
      Request r{MakeImage(rng, w, h, ch), {0, 0, w, h}, {dw, dh}, double(dw) / w, double(dh) / h, 8};
      Compare(r, dir, "mode " + std::to_string(mode) + " " + std::to_string(w) + "x" + std::to_string(h) + " -> " +
                          std::to_string(dw) + "x" + std::to_string(dh));
      // Only accepted draws count, so rejected draws are simply drawn again.
      ++made;
    }
  }
}

}  // namespace
}  // namespace tomelet
