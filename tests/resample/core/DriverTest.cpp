// The general driver, watched through spy row managers: checks and their order, lowering,
// clipping, geometry, tables, working memory and its release.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "resample/core/Drivers.h"
#include "resample/core/Resample.h"
#include "tests/resample/core/CountingHooks.h"
#include "tests/resample/core/SpyManagers.h"

namespace tomelet {
namespace {

// Each interpolation code is a single bit. The tests below expect the general driver to refuse 3
// and 5, which combine bits, and kSuper, which only the front ends route elsewhere.
constexpr int32_t kNearest = 1, kLinear = 2, kCubic = 4, kSuper = 8, kLanczos = 16;

// A packed 8-bit 3-sample request over the whole of a w x h image, into w' x h'.
struct Request : GeneralRequest {
  // The destination buffer is only 64 bytes while step and size claim 1000. The size is a limit
  // that the scaled region caps, and these tests read back only what the spy records, not written
  // pixels.
  std::vector<uint8_t> srcPixels, dstPixels;
  // With a 1000 x 1000 destination, the output extent comes from factor times region. For example,
  // 10 columns at scale 0.5 give 5. factorsAreScales 1 makes the factors multiply sizes; 0 makes
  // them sampling steps.
  Request(int32_t w, int32_t h, double xf, double yf, int32_t interp) : GeneralRequest{} {
    srcPixels.assign(static_cast<size_t>(w) * h * 3, 0);
    dstPixels.assign(64, 0);
    src = srcPixels.data();
    srcWidth = w;
    srcHeight = h;
    srcStep = w * 3;
    roiX = roiY = 0;
    roiWidth = w;
    roiHeight = h;
    dst = dstPixels.data();
    dstStep = 1000;
    dstWidth = 1000;
    dstHeight = 1000;
    xFactor = xf;
    yFactor = yf;
    channels = layout = 3;
    sampleType = 0;
    planar = 0;
    interpolation = interp;
    factorsAreScales = 1;
  }
};

// Clearing the record first means OnlyCall and SpyCalls().empty() see only the calls made by this
// run.
ResampleStatus RunSpy(const GeneralRequest& r) {
  SpyCalls().clear();
  return ResizeGeneralWith(SpyMembers(), r);
}

// Flags a count other than one; if nothing was recorded, at(0) throws std::out_of_range instead of
// reading past the end.
const SpyCall& OnlyCall() {
  EXPECT_EQ(SpyCalls().size(), 1u);
  return SpyCalls().at(0);
}

TEST(GeneralDriver, WorkedExampleTenPixelsToFive) {
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    Request r(10, 10, 0.5, 0.5, interp);
    r.dstWidth = r.dstHeight = 5;
    ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
    const SpyCall& c = OnlyCall();
    EXPECT_EQ(c.src, r.srcPixels.data());
    EXPECT_EQ(c.dst, r.dstPixels.data());
    EXPECT_EQ(c.dstWidth, 5);
    EXPECT_EQ(c.dstHeight, 5);
    EXPECT_EQ(c.dstStep, 1000);
    std::vector<int32_t> columns;  // base source columns
    // Offsets are in bytes of packed 3-sample pixels: dividing by 3 gives columns, and dividing by
    // the 30-byte source step gives rows. Equal factors and sizes make both axes identical.
    for (int32_t o : c.colOffsets) columns.push_back(o / 3);
    std::vector<int32_t> rows;
    for (int32_t o : c.rowOffsets) rows.push_back(o / 30);
    EXPECT_EQ(columns, rows);
    if (interp == kNearest) {
      EXPECT_EQ(c.family, 'N');
      EXPECT_EQ(c.group, 3);
      // Nearest takes the centre of each output pixel: output j covers source 2j..2j+1 and picks
      // 2j+1.
      EXPECT_EQ(columns, (std::vector<int32_t>{1, 3, 5, 7, 9}));
    } else if (interp == kLinear) {
      EXPECT_EQ(c.family, 'L');
      EXPECT_EQ(c.srcStep, 30);
      // Corner-aligned positions step by (10 - 1) / (5 - 1) = 2.25, giving 0, 2.25, 4.5, 6.75, 9.
      // Position 9 is base 8 with the whole weight on the second sample, so the pair never reads
      // past column 9.
      EXPECT_EQ(columns, (std::vector<int32_t>{0, 2, 4, 6, 8}));
      // Weights are fixed point with 16384 as one. Position 2.25 is base 2 with w0 = 0.75 x 16384
      // = 12288 and w1 = 4096.
      const uint16_t w0[] = {16384, 12288, 8192, 4096, 0};
      for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(c.colWeightPairs[j].w0, w0[j]);
        EXPECT_EQ(c.colWeightPairs[j].w1, 16384 - w0[j]);
        EXPECT_EQ(c.rowWeights16[j], 16384 - w0[j]);
      }
    } else {
      EXPECT_EQ(c.family, 'C');
      // The cubic window reads base - 1 to base + 2, so the base is held in 1..7 and the fraction
      // carries the rest. Position 0 becomes base 1 with fraction -1, and 9 becomes base 7 with
      // fraction 2.
      EXPECT_EQ(columns, (std::vector<int32_t>{1, 2, 4, 6, 7}));
      EXPECT_EQ(c.colFloats, (std::vector<float>{-1.0f, 0.25f, 0.5f, 0.75f, 2.0f}));
      EXPECT_EQ(c.rowFloats, c.colFloats);
      for (const void* ring : c.rings) EXPECT_EQ(reinterpret_cast<uintptr_t>(ring) % 32, 0u);
    }
  }
}

// At factor 1, positions 0..9 map to bases 1,1,2..7,7,7. The fraction makes base + fraction equal
// the position, for example 7 + 2 = 9 at the end.
TEST(GeneralDriver, CubicEdgeRowsAtFactorOne) {
  Request r(10, 10, 1.0, 1.0, kCubic);
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  const SpyCall& c = OnlyCall();
  ASSERT_EQ(c.dstWidth, 10);
  const std::vector<int32_t> bases = {1, 1, 2, 3, 4, 5, 6, 7, 7, 7};
  const std::vector<float> fractions = {-1, 0, 0, 0, 0, 0, 0, 0, 1, 2};
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(c.colOffsets[j], 3 * bases[j]) << j;
    EXPECT_EQ(c.colFloats[j], fractions[j]) << j;
    EXPECT_EQ(c.rowOffsets[j], 30 * bases[j]) << j;
  }
}

// Each case breaks two things and expects the status of the one checked first. So the cases also
// pin the order of the checks, all of which must finish before any memory is asked for.
TEST(GeneralDriver, StatusesComeInTheirOrderBeforeAnyAllocation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    void (*change)(Request&);
    ResampleStatus expected;
  };
  const Case cases[] = {
      {"null source before bad size", [](Request& r) { r.src = nullptr; r.srcWidth = 0; },
       ResampleStatus::NullPointer},
      {"null destination", [](Request& r) { r.dst = nullptr; r.interpolation = 3; },
       ResampleStatus::NullPointer},
      {"source width 0 before origin outside",
       [](Request& r) { r.srcWidth = 0; r.roiX = 5; }, ResampleStatus::BadSize},
      {"negative origin", [](Request& r) { r.roiY = -1; }, ResampleStatus::BadSize},
      {"region height 0", [](Request& r) { r.roiHeight = 0; }, ResampleStatus::BadSize},
      {"origin outside before destination size",
       [](Request& r) { r.roiX = 10; r.dstWidth = 0; }, ResampleStatus::RoiOutsideSource},
      {"origin below", [](Request& r) { r.roiY = 12; }, ResampleStatus::RoiOutsideSource},
      {"destination size before factor", [](Request& r) { r.dstHeight = 0; r.xFactor = 0; },
       ResampleStatus::BadSize},
      {"factor before interpolation", [](Request& r) { r.xFactor = 0; r.interpolation = 3; },
       ResampleStatus::BadFactor},
      {"negative y factor", [](Request& r) { r.yFactor = -1; }, ResampleStatus::BadFactor},
      {"NaN factor", [](Request& r) { r.xFactor = std::numeric_limits<double>::quiet_NaN(); },
       ResampleStatus::BadFactor},
      {"interpolation 3", [](Request& r) { r.interpolation = 3; }, ResampleStatus::BadInterpolation},
      {"interpolation 8", [](Request& r) { r.interpolation = kSuper; },
       ResampleStatus::BadInterpolation},
      {"interpolation 5", [](Request& r) { r.interpolation = 5; }, ResampleStatus::BadInterpolation},
      {"sample type 3", [](Request& r) { r.sampleType = 3; }, ResampleStatus::BadInterpolation},
      {"layout 2", [](Request& r) { r.layout = 2; }, ResampleStatus::BadSize},
      {"layout 4 with channels 3", [](Request& r) { r.layout = 4; }, ResampleStatus::BadSize},
      {"16-bit step not whole samples", [](Request& r) { r.sampleType = 1; r.srcStep = 61; },
       ResampleStatus::BadSize},
      {"empty destination", [](Request& r) { r.xFactor = 0.04; }, ResampleStatus::EmptyDestination},
  };
  (void)nan;
  // A fresh valid request per case (10 x 10, factor 2, cubic) means only the case's change can
  // make it fail. New hooks count that run's allocations.
  for (const Case& c : cases) {
    Request r(10, 10, 2.0, 2.0, kCubic);
    c.change(r);
    CountingHooks hooks;
    EXPECT_EQ(RunSpy(r), c.expected) << c.what;
    EXPECT_EQ(hooks.allocations(), 0) << c.what;
    EXPECT_TRUE(SpyCalls().empty()) << c.what;
  }
}

// The test expects lowering by the smaller source side. A side of 1 gives nearest, and 2 or 3 give
// linear. Lanczos below 8 gives cubic, so 7 x 7 is 'C' and 8 x 8 stays 'Z'.
TEST(GeneralDriver, LoweringBySourceImageSize) {
  struct Case {
    int32_t w, h, interpolation;
    char family;
  };
  const Case cases[] = {
      {1, 10, kCubic, 'N'},   {10, 1, kLanczos, 'N'}, {1, 1, kLinear, 'N'},
      {2, 10, kLanczos, 'L'}, {3, 3, kCubic, 'L'},    {10, 2, kCubic, 'L'},
      {4, 10, kLanczos, 'C'}, {7, 7, kLanczos, 'C'},  {8, 8, kLanczos, 'Z'},
      {4, 4, kCubic, 'C'},    {2, 2, kLinear, 'L'},   {1, 5, kNearest, 'N'},
  };
  for (const Case& c : cases) {
    Request r(c.w, c.h, 2.0, 2.0, c.interpolation);
    ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
    EXPECT_EQ(OnlyCall().family, c.family) << c.w << "x" << c.h << " " << c.interpolation;
  }
  // Arguments are the asked interpolation and the two sides. For example, 100 x 1 drops all the
  // way to nearest.
  EXPECT_EQ(LowerInterpolation(kLanczos, 7, 100), kCubic);
  EXPECT_EQ(LowerInterpolation(kLanczos, 3, 100), kLinear);
  EXPECT_EQ(LowerInterpolation(kLanczos, 100, 1), kNearest);
}

// The 2 x 2 region sits in a 100 x 100 image, and the test expects Lanczos to be kept. The window
// may read the 50 columns and rows before the origin (leftAvailable, topAvailable) and the 50 from
// the origin to the edge (sourceColumns, sourceRows).
TEST(GeneralDriver, SmallRegionOfLargeImageIsNotLowered) {
  Request r(100, 100, 3.0, 3.0, kLanczos);
  r.roiX = r.roiY = 50;
  r.roiWidth = r.roiHeight = 2;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  const SpyCall& c = OnlyCall();
  EXPECT_EQ(c.family, 'Z');
  EXPECT_EQ(c.dstWidth, 6);
  EXPECT_EQ(c.leftAvailable, 50);
  EXPECT_EQ(c.topAvailable, 50);
  EXPECT_EQ(c.sourceColumns, 50);
  EXPECT_EQ(c.sourceRows, 50);
  EXPECT_EQ(c.verticalEnlarge, 1);
  // The source pointer moves to the region origin: 50 rows of 300 bytes plus 50 pixels of 3 bytes.
  EXPECT_EQ(c.src, r.srcPixels.data() + 50 * 300 + 50 * 3);
  // Six weights per position, as LanczosWeights gives them for the fractions.
  std::vector<float> fractions;
  double position = 0.0;
  // The step is 0.2, so positions are 0, 0.2 .. 1.0. The 1e-7 makes an accumulated 0.9999999 count
  // as base 1 with a near-zero fraction instead of base 0 with 0.9999999.
  for (int j = 0; j < 6; ++j, position += 1.0 / 5.0) {  // corner-aligned: (2 - 1) / (6 - 1)
    fractions.push_back(static_cast<float>(position - static_cast<int>(position + 1e-7)));
  }
  std::vector<float> expected(36);
  LanczosWeights(fractions.data(), 6, expected.data());
  EXPECT_EQ(c.colFloats, expected);
  // One ring per Lanczos tap, six in all.
  EXPECT_EQ(c.rings.size(), 6u);
}

// The test expects verticalEnlarge to be set when the vertical scale is at least 1 (1.0 counts)
// or, with factors as steps, when the step is below 1.
TEST(GeneralDriver, LanczosVerticalEnlargeFollowsTheFactorAndMode) {
  Request r(20, 20, 0.5, 0.5, kLanczos);
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().verticalEnlarge, 0);
  r.yFactor = 1.0;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().verticalEnlarge, 1);
  r.factorsAreScales = 0;  // factors as steps: a step below 1 enlarges
  r.yFactor = 0.5;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().verticalEnlarge, 1);
}

// Columns 40..139 are asked but only 40..99 exist. The 60 columns at factor 2 give 120, below the
// 200 allowed.
TEST(GeneralDriver, OutputSizeFollowsTheClippedRegion) {
  // 100 columns asked, 60 inside the image, factor 2: 120 columns even into 200.
  Request r(100, 10, 2.0, 1.0, kLinear);
  r.roiX = 40;
  r.roiWidth = 100;
  r.dstWidth = 200;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().dstWidth, 120);
  // The last column of the image moves its pair back and takes all the weight.
  EXPECT_EQ(OnlyCall().colOffsets.back(), 58 * 3);
  EXPECT_EQ(OnlyCall().colWeightPairs.back().w1, 16384);

  // A smaller destination takes the first columns of the scaled region, same step.
  Request full(10, 10, 0.5, 0.5, kLinear);
  full.dstWidth = 5;
  ASSERT_EQ(RunSpy(full), ResampleStatus::Ok);
  const std::vector<int32_t> all = OnlyCall().colOffsets;
  // Shrinking the destination keeps the step of the 5-column layout rather than refitting 3
  // columns across the region.
  full.dstWidth = 3;
  ASSERT_EQ(RunSpy(full), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().colOffsets, std::vector<int32_t>(all.begin(), all.begin() + 3));
}

// 10 x 0.06 = 0.6 of a column rounds up to one column, and 10 x 0.04 = 0.4 rounds to none.
TEST(GeneralDriver, EmptyDestinationThreshold) {
  Request r(10, 10, 0.06, 1.0, kCubic);  // 0.6 of a column: one column
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().dstWidth, 1);
  r.xFactor = 0.04;  // 0.4: none
  EXPECT_EQ(RunSpy(r), ResampleStatus::EmptyDestination);
  // The arguments are source extent, factor and destination limit. A product beyond int32 is cut
  // to the limit instead of overflowing, and 3 x (1 - 1e-9), just under 3, is lifted back to 3.
  EXPECT_EQ(OutputExtent(10, 0.06, 100), 1);
  EXPECT_EQ(OutputExtent(10, 0.04, 100), 0);
  EXPECT_EQ(OutputExtent(10, 1e300, 77), 77);  // beyond int32: all of the limit
  EXPECT_EQ(OutputExtent(3, 1.0 - 1e-9, 100), 3);  // the epsilon lifts it to 3
}

// 3 x (0.5 / 3) gives one output pixel. Whatever centre is chosen must fall on pixel 0..2, which
// is bytes 0..6 across and 0..18 down.
TEST(GeneralDriver, NearestCentreNearHalfAPixelStaysInsideTheRegion) {
  Request r(3, 3, 0.5 / 3.0, 0.5 / 3.0, kNearest);
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  const SpyCall& c = OnlyCall();
  ASSERT_EQ(c.dstWidth, 1);
  EXPECT_GE(c.colOffsets[0], 0);
  EXPECT_LE(c.colOffsets[0], 2 * 3);
  EXPECT_LE(c.rowOffsets[0], 2 * 9);
}

// Shifts far left and far below must still leave each linear pair inside the 10 columns, with
// weights summing to 16384. Every row clamps to the last pair, which starts at row 8 (240 bytes).
TEST(GeneralDriver, ShiftedPositionsAreClampedToTheRegion) {
  Request r(10, 10, 1.0, 1.0, kLinear);
  r.xShift = -5.5;
  r.yShift = 1e9;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  const SpyCall& c = OnlyCall();
  for (int j = 0; j < c.dstWidth; ++j) {
    EXPECT_GE(c.colOffsets[j], 0);
    EXPECT_LE(c.colOffsets[j] + 3, 9 * 3);
    EXPECT_LE(c.colWeightPairs[j].w1, 16384);
    EXPECT_EQ(c.colWeightPairs[j].w0 + c.colWeightPairs[j].w1, 16384);
  }
  for (int j = 0; j < c.dstHeight; ++j) EXPECT_EQ(c.rowOffsets[j], 8 * 30);
}

// Here factors are steps: columns step 2 and rows step 0.5 across the source.
TEST(GeneralDriver, FactorsAsSamplingSteps) {
  Request r(10, 10, 2.0, 0.5, kLinear);
  r.factorsAreScales = 0;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  // (10 - 1) / 2 + 1 = 5 columns at positions 0, 2, ...; (10 - 1) / 0.5 + 1 = 19 rows.
  EXPECT_EQ(OnlyCall().dstWidth, 5);
  EXPECT_EQ(OnlyCall().dstHeight, 19);
  r.interpolation = kNearest;
  ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
  EXPECT_EQ(OnlyCall().dstWidth, 5);
  // The test expects nearest to yield one more row than linear for the same step.
  EXPECT_EQ(OnlyCall().dstHeight, 20);
  // Column 0 for nearest sits at 1.0, half a step in, so offset 3 is pixel 1.
  EXPECT_EQ(OnlyCall().colOffsets[0], 3);  // centre at 1.0
}

// slot equals sampleType, and group depends on family, channels, layout and sample type as tabled.
// Element is the bytes per sample (1, 2 or 4). The manager receives steps in samples, so a
// 100-sample destination step arrives as 100 whatever the element.
TEST(GeneralDriver, GroupAndSlotBySampleTypeAndLayout) {
  struct Case {
    int32_t interpolation, channels, layout, sampleType;
    char family;
    int group;
  };
  const Case cases[] = {
      {kNearest, 3, 3, 0, 'N', 3}, {kNearest, 4, 3, 1, 'N', 3}, {kNearest, 4, 4, 2, 'N', 2},
      {kNearest, 1, 1, 0, 'N', 0}, {kLinear, 4, 4, 1, 'L', 1},  {kLinear, 1, 1, 2, 'L', 0},
      {kCubic, 4, 3, 2, 'C', 1},   {kCubic, 1, 1, 1, 'C', 0},   {kLanczos, 4, 4, 0, 'Z', 1},
      {kLanczos, 1, 1, 2, 'Z', 0},
  };
  for (const Case& c : cases) {
    Request r(16, 16, 1.5, 1.5, c.interpolation);
    r.channels = c.channels;
    r.layout = c.layout;
    r.sampleType = c.sampleType;
    const int32_t element = c.sampleType == 0 ? 1 : c.sampleType == 1 ? 2 : 4;
    r.srcPixels.assign(16 * 16 * 4 * element, 0);
    r.src = r.srcPixels.data();
    r.srcStep = 16 * c.channels * element;
    r.dstStep = 100 * element;
    ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
    const SpyCall& call = OnlyCall();
    EXPECT_EQ(call.family, c.family);
    EXPECT_EQ(call.group, c.group);
    EXPECT_EQ(call.slot, c.sampleType);
    EXPECT_EQ(call.dstStep, 100);
    if (c.family != 'N') {
      EXPECT_EQ(call.srcStep, 16 * c.channels);
    }
    // Packed columns step by channels, one-sample layouts by 1. The last column is image
    // column 15; linear moves its pair one back, cubic its window two.
    const int32_t stride = c.layout == 1 ? 1 : c.channels;
    const int32_t back = c.family == 'L' ? 1 : c.family == 'C' ? 2 : 0;
    EXPECT_EQ(call.colOffsets.back(), (15 - back) * stride);
  }
}

// With planar set, src and dst are arrays of plane pointers. The test expects one one-sample call
// per plane, layout-many in all, each pointing at its plane's region origin (2 rows of 20 samples
// plus 3).
TEST(GeneralDriver, PlanarDataCallsTheOneSampleManagerPerPlane) {
  std::vector<uint16_t> planes[4];
  std::vector<uint16_t> outs[4];
  const void* srcPlanes[4];
  void* dstPlanes[4];
  for (int p = 0; p < 4; ++p) {
    planes[p].assign(20 * 20, 0);
    outs[p].assign(64, 0);
    srcPlanes[p] = planes[p].data();
    dstPlanes[p] = outs[p].data();
  }
  for (int32_t layout : {3, 4}) {
    Request r(20, 20, 0.5, 0.5, kCubic);
    r.src = srcPlanes;
    r.dst = dstPlanes;
    r.planar = 1;
    r.sampleType = 1;
    r.layout = layout;
    r.channels = layout;
    // 40 bytes is 20 uint16 samples; the spy sees 20.
    r.srcStep = 40;
    r.roiX = 3;
    r.roiY = 2;
    ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
    ASSERT_EQ(SpyCalls().size(), static_cast<size_t>(layout));
    for (int p = 0; p < layout; ++p) {
      const SpyCall& c = SpyCalls()[p];
      EXPECT_EQ(c.group, 0);
      EXPECT_EQ(c.channels, 0);
      EXPECT_EQ(c.layout, 0);
      EXPECT_EQ(c.src, planes[p].data() + 2 * 20 + 3);
      EXPECT_EQ(c.dst, outs[p].data());
      EXPECT_EQ(c.srcStep, 20);
    }
  }
  // A missing plane pointer is refused.
  srcPlanes[2] = nullptr;
  // Plane 2 is null, which the test expects to be refused as NullPointer.
  Request r(20, 20, 0.5, 0.5, kCubic);
  r.src = srcPlanes;
  r.dst = dstPlanes;
  r.planar = 1;
  EXPECT_EQ(RunSpy(r), ResampleStatus::NullPointer);
}

// Every allocation in turn fails: NoMemory, nothing left allocated, no manager called.
TEST(GeneralDriver, AllocationFailureAtEveryAllocation) {
  // The counts are offset tables for the two axes, then per family its weights, fractions and
  // rings: 2, 6, 8 and 12.
  struct Case {
    int32_t interpolation, sampleType, allocations;
  };
  // offsets 2; linear +2 weights +2 rings; cubic +2 fractions +4 rings; Lanczos +2 +2 +6.
  const Case cases[] = {{kNearest, 0, 2}, {kLinear, 0, 6}, {kLinear, 2, 6},
                        {kCubic, 0, 8},   {kCubic, 2, 8},  {kLanczos, 0, 12}};
  for (const Case& c : cases) {
    Request r(12, 12, 0.7, 1.3, c.interpolation);
    r.sampleType = c.sampleType;
    r.srcPixels.assign(12 * 12 * 3 * 4, 0);
    r.src = r.srcPixels.data();
    r.srcStep = 12 * 3 * (c.sampleType == 2 ? 4 : 1);
    {
      // A run with no failure pins the allocation count and shows every block freed again.
      CountingHooks hooks;
      ASSERT_EQ(RunSpy(r), ResampleStatus::Ok);
      EXPECT_EQ(hooks.allocations(), c.allocations) << c.interpolation;
      EXPECT_EQ(hooks.live(), 0);
    }
    // Failing allocation failAt must stop the driver there (failAt + 1 asked). Every earlier block
    // must be freed and no manager called.
    for (int failAt = 0; failAt < c.allocations; ++failAt) {
      CountingHooks hooks(failAt);
      EXPECT_EQ(RunSpy(r), ResampleStatus::NoMemory) << c.interpolation << " at " << failAt;
      EXPECT_EQ(hooks.failures(), 1);
      EXPECT_EQ(hooks.allocations(), failAt + 1);
      EXPECT_EQ(hooks.live(), 0);
      EXPECT_TRUE(SpyCalls().empty());
    }
  }
}

TEST(GeneralDriver, EmptySlotIsRefusedBeforeAllocating) {
  for (int32_t interp : {kNearest, kLinear, kCubic, kLanczos}) {
    Request r(12, 12, 2.0, 2.0, interp);
    CountingHooks hooks;
    // With every slot empty, the test expects a refusal of the interpolation before any memory is
    // asked for.
    EXPECT_EQ(ResizeGeneralWith(EmptyMembers(), r), ResampleStatus::BadInterpolation);
    EXPECT_EQ(hooks.allocations(), 0);
  }
}

// Sizes that would overflow 32-bit offsets, on a buffer of a few bytes: refused before any
// memory is touched (AddressSanitizer would see a read of the tiny buffer), by the front ends
// of every class.
TEST(ResizeRgb8, HostileSizesOnTinyBuffersAreBadSize) {
  struct Case {
    const char* what;
    ResampleSize srcSize;
    int32_t srcStep;
    ResampleRect roi;
    int32_t dstStep;
    ResampleSize dstSize;
    double xf, yf;
  };
  const int32_t big = INT32_MAX;
  const Case cases[] = {
      {"huge source", {big, big}, big, {0, 0, big, big}, 30, {4, 4}, 1e-9, 1e-9},
      {"huge width", {big, 2}, 6, {0, 0, 2, 2}, 30, {4, 4}, 2, 2},
      {"huge step", {2, 3}, big / 2 + 10, {0, 0, 2, 2}, 30, {4, 4}, 2, 2},
      {"huge negative step", {2, 3}, -(big / 2 + 10), {0, 0, 2, 2}, 30, {4, 4}, 2, 2},
      {"huge destination step", {2, 2}, 6, {0, 0, 2, 2}, big / 2, {4, 4}, 2, 2},
      {"huge destination", {2, 2}, 6, {0, 0, 2, 2}, 30, {big, big}, 1e300, 1e300},
      {"wide destination row", {4, 4}, 12, {0, 0, 4, 4}, 12, {big, 1}, 1e9, 0.5},
  };
  uint8_t tiny[16] = {};
  uint8_t out[16] = {};
  // This covers every processor class, both front ends and all five interpolations, and every
  // pairing must refuse the sizes without allocating.
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    for (const ResizeFn* dispatch : {ResizeRgb8Dispatch, ResizeRgba8Dispatch}) {
      for (int32_t interp : {kNearest, kLinear, kCubic, kLanczos, kSuper}) {
        for (const Case& c : cases) {
          // The general driver answers interpolation 8 with factors above 1 before its sizes.
          if (interp == kSuper && (c.xf > 1 || c.yf > 1)) continue;
          CountingHooks hooks;
          EXPECT_EQ(dispatch[cls](tiny, c.srcSize, c.srcStep, c.roi, out, c.dstStep, c.dstSize,
                                  c.xf, c.yf, interp),
                    ResampleStatus::BadSize)
              << c.what << " " << interp << " class " << cls;
          EXPECT_EQ(hooks.allocations(), 0) << c.what;
        }
      }
    }
  }
  // A refused call must not write to the destination.
  for (uint8_t b : out) EXPECT_EQ(b, 0);
}

TEST(ResizeRgb8, FrontEndRouting) {
  uint8_t src[4 * 4 * 3] = {};
  uint8_t dst[4 * 4 * 3] = {};
  // Interpolation 8 with both factors at most 1 reaches the super-sampling driver, whose
  // geometry refuses a region that shrinks to nothing; the general driver would refuse
  // the interpolation first.
  EXPECT_EQ(ResizeRgb8(src, {4, 4}, 12, {0, 0, 4, 4}, dst, 12, {4, 4}, 1e-3, 1.0, kSuper),
            ResampleStatus::EmptyDestination);
  // A factor above 1 keeps kSuper on the general driver, which refuses it.
  EXPECT_EQ(ResizeRgb8(src, {4, 4}, 12, {0, 0, 4, 4}, dst, 12, {4, 4}, 2.0, 0.5, kSuper),
            ResampleStatus::BadInterpolation);
  EXPECT_EQ(ResizeRgb8(src, {4, 4}, 12, {0, 0, 4, 4}, dst, 12, {4, 4},
                       std::numeric_limits<double>::quiet_NaN(), 0.5, kSuper),
            ResampleStatus::BadFactor);
  // Code 3 is also invalid, but the test expects the null source to be reported first.
  EXPECT_EQ(ResizeRgba8(nullptr, {4, 4}, 16, {0, 0, 4, 4}, dst, 16, {4, 4}, 1, 1, 3),
            ResampleStatus::NullPointer);
  EXPECT_EQ(ResizeRgb8(src, {4, 4}, 12, {4, 0, 4, 4}, dst, 12, {4, 4}, 1, 1, kCubic),
            ResampleStatus::RoiOutsideSource);
  // The test expects class 0 to be active, with slot 0 of each dispatch table holding the plain
  // implementation.
  EXPECT_EQ(ActiveProcessorClass, 0);
  EXPECT_EQ(ResizeRgb8Dispatch[0], &ResizeRgb8Impl);
  EXPECT_EQ(ResizeRgba8Dispatch[0], &ResizeRgba8Impl);
}

}  // namespace
}  // namespace tomelet
