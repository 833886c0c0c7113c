// The general resize driver: checks, lowering, clipping, geometry, index and weight
// tables, ring rows, then one row manager (one per plane for planar data).

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "resample/core/Resample_Sse.h"
#include "resample/core/DriverChecks.h"
#include "resample/core/Drivers.h"
#include "resample/core/Resample.h"

namespace tomelet {
namespace {

// Filter codes after lowering. The request's code was checked against these four before
// LowerInterpolation ran.
constexpr int32_t kNearest = static_cast<int32_t>(ResizeInterpolation::Nearest);
constexpr int32_t kLinear = static_cast<int32_t>(ResizeInterpolation::Linear);
constexpr int32_t kCubic = static_cast<int32_t>(ResizeInterpolation::Cubic);
constexpr int32_t kLanczos = static_cast<int32_t>(ResizeInterpolation::Lanczos);
// With float samples, linear weights and rings are floats; otherwise they are 16-bit fixed point.
constexpr int32_t kType32f = static_cast<int32_t>(SampleType::Type32f);

// Every block the driver takes, released on every way out.
class WorkingBlocks {
 public:
  WorkingBlocks() = default;
  WorkingBlocks(const WorkingBlocks&) = delete;
  WorkingBlocks& operator=(const WorkingBlocks&) = delete;
  // Frees every block Take kept, so each early return after a Take releases whatever was taken
  // before it.
  ~WorkingBlocks() {
    for (int i = 0; i < count_; ++i) AlignedFree(blocks_[i]);
  }
  // elementBits 32 or 16. Null (and nothing kept) when the allocation fails.
  template <typename T>
  T* Take(int32_t elements, int elementBits) {
    // elements counts elements, not bytes. Any elementBits other than 16 uses the 32-bit
    // allocator.
    void* block = elementBits == 16 ? AlignedAlloc16(elements) : AlignedAlloc32(elements);
    // blocks_ holds 16. The driver below takes at most 12 (Lanczos: 2 offset tables, 2 fraction
    // tables, 2 weight tables and 6 rings), a bound any added block must keep.
    if (block != nullptr) blocks_[count_++] = block;
    return static_cast<T*>(block);
  }

 private:
  void* blocks_[16] = {};
  int count_ = 0;
};

// One axis of the sampling geometry.
struct Axis {
  int32_t out;       // destination columns or rows produced
  double start;      // position of the first
  double step;       // added once per column or row
  int32_t clipped;   // region extent after clipping (base indices stay inside it)
};

// Walks the positions by repeated addition. fn(j, k, fraction) gets the base index,
// clamped to the region, and the position minus that index (0 where the clamp bit).
template <typename Fn>
void ForEachPosition(const Axis& axis, double shift, Fn fn) {
  // Positions accumulate by addition, so position j equals start + shift + j x step only up to
  // rounding.
  double position = axis.start + shift;
  for (int32_t j = 0; j < axis.out; ++j, position += axis.step) {
    // The epsilon lets a position a hair below an integer, from accumulated rounding, count as
    // that integer. Its fraction is then a hair below 0.
    const int32_t k = TruncateToInt32(position + PositionEpsilon);
    // Only shifts or sampling steps put a position outside the region (or make it NaN);
    // such a position takes the region's edge sample, so every tap and weight stays in range.
    if (k < 0 || position < -PositionEpsilon) {
      // Fraction 0 at either clamp gives the edge sample all the weight.
      fn(j, 0, 0.0);
    } else if (k > axis.clipped - 1) {
      fn(j, axis.clipped - 1, 0.0);
    } else {
      // Inside the region, k is the truncated position and the fraction is its remainder; for
      // example, position 3.25 gives k 3 and fraction 0.25.
      fn(j, k, position - k);
    }
  }
}

// Scales with nearest: output j samples (j + 0.5) / factor, so factor 2 gives positions 0.25,
// 0.75, 1.25 and bases 0, 0, 1. Other scales put the first and last outputs on samples 0 and
// clipped-1: clipped 10 with factor 2 gives s 20 and step 9/19. With s at most 1 the step is 0.
// Sampling steps: factor is the source distance between outputs.
Axis MakeAxis(int32_t out, int32_t clipped, double factor, bool nearest, bool scales) {
  Axis a{out, 0.0, 0.0, clipped};
  if (scales) {
    if (nearest) {
      a.step = 1.0 / factor;
      a.start = 0.5 * a.step;
    } else {
      const double s = clipped * factor;
      a.step = s > 1.0 ? (clipped - 1) / (s - 1.0) : 0.0;
    }
  } else {
    a.step = factor;
    a.start = nearest ? 0.5 * factor : 0.0;
  }
  return a;
}

// Destination extent when the factors are sampling steps.
int32_t StepExtent(int32_t clipped, double step, int32_t limit, bool nearest) {
  // Nearest counts whole steps in the region; the other filters count steps between the first and
  // last sample, plus one. Clipped 10 with step 2 gives 5 outputs either way: at 1, 3, ..., 9 for
  // nearest and at 0, 2, ..., 8 otherwise.
  const double q = (nearest ? clipped : clipped - 1) / step + PositionEpsilon;
  if (nearest) {
    // Comparing with the limit before truncating keeps a huge quotient out of TruncateToInt32.
    if (q >= limit) return limit;
    const int32_t n = TruncateToInt32(q);
    return n < 1 ? 1 : n;
  }
  if (q >= limit - 1.0) return limit;
  const int32_t n = TruncateToInt32(q) + 1;
  // A step longer than the region still yields one output.
  return n < 1 ? 1 : n;
}

// One ring row holds outWidth pixels of resampled samples plus 4 pixels more; for example,
// outWidth 100 with layout 3 gives 312 elements. Planes and layout 1 hold one sample per pixel.
int32_t RingElements(int32_t outWidth, int32_t layout, int32_t planar) {
  if (planar != 0 || layout == 1) return outWidth + 4;
  return layout == 3 ? 3 * outWidth + 12 : 4 * outWidth + 16;
}

// Whether a block of count elements of the given size is one AlignedAlloc serves.
bool FitsOneBlock(int64_t count, int64_t elementSize) {
  // count must fit Take's 32-bit element count, and its bytes plus kAlignedBlockSlack must fit a
  // 32-bit size.
  return count <= INT32_MAX && count * elementSize + kAlignedBlockSlack <= 0xFFFFFFFFll;
}

// Cubic edge rule: keeps the four taps k'-1 ... k'+2 inside the image.
void CubicBase(int32_t k, double fraction, int32_t origin, int32_t imageSize, int32_t* base,
               float* outFraction) {
  // a is the base's coordinate in the whole image. The four taps base-1 to base+2 must all lie in
  // 0 to imageSize-1.
  const int32_t a = origin + k;
  const double position = k + fraction;
  // Last sample: the taps move to k-3 to k, and fraction 2 lands exactly on k (imageSize 10 reads
  // 6 to 9 at 9). First sample: base k+1, fraction in -1 to 0. Next to last: base k-1, fraction in
  // 1 to 2.
  if (a == imageSize - 1) {
    *base = k - 2;
    *outFraction = 2.0f;
  } else if (a == 0) {
    *base = k + 1;
    *outFraction = static_cast<float>(position - *base);
  } else if (a == imageSize - 2) {
    *base = k - 1;
    *outFraction = static_cast<float>(position - *base);
  } else {
    *base = k;
    *outFraction = static_cast<float>(fraction);
  }
}

}  // namespace

ResampleStatus ResizeGeneralWith(const ResampleClassMembers& members, const GeneralRequest& r) {
  // Request checks run first, so their status wins over a bad filter or format. Every refusal
  // except NoMemory comes before the first allocation.
  ResampleStatus status = CheckRequest(r.src, r.srcWidth, r.srcHeight, r.roiX, r.roiY,
                                       r.roiWidth, r.roiHeight, r.dst, r.dstWidth, r.dstHeight,
                                       r.xFactor, r.yFactor);
  if (status != ResampleStatus::Ok) return status;
  // Checked before lowering, so a super-sampling or unknown code is refused even where lowering
  // would have turned it into nearest.
  if (r.interpolation != kNearest && r.interpolation != kLinear && r.interpolation != kCubic &&
      r.interpolation != kLanczos) {
    return ResampleStatus::BadInterpolation;
  }
  status = CheckFormat(r.src, r.srcWidth, r.srcHeight, r.srcStep, r.dst, r.dstStep, r.channels,
                       r.layout, r.sampleType, r.planar);
  if (status != ResampleStatus::Ok) return status;

  // Lowering looks at the whole source image, not the region.
  const int32_t filter = LowerInterpolation(r.interpolation, r.srcWidth, r.srcHeight);
  const bool nearest = filter == kNearest;
  const bool scales = r.factorsAreScales != 0;

  // The region cut at the source's right and bottom edges; for example, srcWidth 100, roiX 90 and
  // roiWidth 20 give 10.
  const int32_t clippedWidth = std::min(r.roiWidth, r.srcWidth - r.roiX);
  const int32_t clippedHeight = std::min(r.roiHeight, r.srcHeight - r.roiY);

  int32_t outWidth, outHeight;
  if (scales) {
    outWidth = OutputExtent(clippedWidth, r.xFactor, r.dstWidth);
    // Scales can yield no pixel at all, which returns before the destination extent is checked.
    if (outWidth == 0) return ResampleStatus::EmptyDestination;
    outHeight = OutputExtent(clippedHeight, r.yFactor, r.dstHeight);
    if (outHeight == 0) return ResampleStatus::EmptyDestination;
  } else {
    // StepExtent yields at least one output, so sampling steps need no empty test.
    outWidth = StepExtent(clippedWidth, r.xFactor, r.dstWidth, nearest);
    outHeight = StepExtent(clippedHeight, r.yFactor, r.dstHeight, nearest);
  }
  // Checks the produced size, which can be smaller than the destination region.
  status = CheckDestinationExtent(outWidth, outHeight, r.dstStep, r.channels, r.layout,
                                  r.sampleType, r.planar);
  if (status != ResampleStatus::Ok) return status;

  // The row manager, chosen before anything is allocated: an empty slot is refused,
  // never called.
  const RowManagerTable& table = *members.rowManagers;
  const int32_t t = r.sampleType;
  // Planes and layout 1 carry one sample per pixel and take the single-sample kernels.
  const bool oneSample = r.planar != 0 || r.layout == 1;
  NearestRowsFn nearestRows = nullptr;
  LinearRowsFn linearRows = nullptr;
  CubicRowsFn cubicRows = nullptr;
  LanczosRowsFn lanczosRows = nullptr;
  switch (filter) {
    case kNearest:
      // Nearest has separate 3- and 4-sample kernels. The other filters use one multi-sample
      // kernel that is given the layout.
      nearestRows = oneSample ? table.nearestC1[t]
                              : (r.layout == 4 ? table.nearestC4[t] : table.nearestC3[t]);
      break;
    case kLinear: linearRows = oneSample ? table.linearC1[t] : table.linearCn[t]; break;
    case kCubic: cubicRows = oneSample ? table.cubicC1[t] : table.cubicCn[t]; break;
    default:
      lanczosRows = oneSample ? table.lanczosC1[t] : table.lanczosCn[t];
      // Lanczos also needs a weight function in one of its two forms. The table form is used when
      // both exist.
      if (members.lanczosWeights == nullptr && members.lanczosWeightsTable == nullptr) {
        return ResampleStatus::BadInterpolation;
      }
      break;
  }
  if (nearestRows == nullptr && linearRows == nullptr && cubicRows == nullptr &&
      lanczosRows == nullptr) {
    return ResampleStatus::BadInterpolation;
  }

  const int32_t ringElements = RingElements(outWidth, r.layout, r.planar);
  // The largest block in 4-byte elements is either a ring or a Lanczos weight table of 6 floats
  // per column or row. Every other block is no larger in bytes, so this one test covers them all.
  const int64_t longest = std::max<int64_t>({int64_t{ringElements}, 6ll * outWidth,
                                             6ll * outHeight});
  if (!FitsOneBlock(longest, 4)) return ResampleStatus::BadSize;

  const int32_t element = ElementSize(t);
  // CheckFormat accepts only steps of whole samples, so these divisions are exact, negative steps
  // included.
  const int32_t srcStepSamples = r.srcStep / element;
  const int32_t dstStepSamples = r.dstStep / element;
  const bool fixedPoint = filter == kLinear && t != kType32f;

  WorkingBlocks blocks;
  // Each Take runs only if the one before it succeeded. On failure NoMemory is returned, the
  // destructor frees what was taken, and the destination is untouched.
  auto* rowOffsets = blocks.Take<int32_t>(outHeight, 32);
  auto* colOffsets = rowOffsets ? blocks.Take<int32_t>(outWidth, 32) : nullptr;
  if (colOffsets == nullptr) return ResampleStatus::NoMemory;

  void* linearRowWeights = nullptr;
  void* linearColWeights = nullptr;
  float* rowFractions = nullptr;
  float* colFractions = nullptr;
  float* lanczosColWeights = nullptr;
  float* lanczosRowWeights = nullptr;
  if (filter == kLinear) {
    // Fixed point uses one 16-bit weight per row and a pair per column, hence 2 x outWidth
    // elements. Float uses one per row and one per column.
    linearRowWeights = blocks.Take<void>(outHeight, fixedPoint ? 16 : 32);
    linearColWeights = linearRowWeights
                           ? blocks.Take<void>(fixedPoint ? 2 * outWidth : outWidth,
                                               fixedPoint ? 16 : 32)
                           : nullptr;
    if (linearColWeights == nullptr) return ResampleStatus::NoMemory;
  } else if (filter == kCubic || filter == kLanczos) {
    rowFractions = blocks.Take<float>(outHeight, 32);
    colFractions = rowFractions ? blocks.Take<float>(outWidth, 32) : nullptr;
    if (colFractions == nullptr) return ResampleStatus::NoMemory;
    if (filter == kLanczos) {
      lanczosColWeights = blocks.Take<float>(6 * outWidth, 32);
      lanczosRowWeights = lanczosColWeights ? blocks.Take<float>(6 * outHeight, 32) : nullptr;
      if (lanczosRowWeights == nullptr) return ResampleStatus::NoMemory;
    }
  }
  void* rings[6] = {};
  // Ring rows: 2 for linear, 4 for cubic, 6 for Lanczos, none for nearest, matching the taps each
  // filter weighs.
  const int ringCount = filter == kLinear ? 2 : filter == kCubic ? 4 : filter == kLanczos ? 6 : 0;
  for (int i = 0; i < ringCount; ++i) {
    rings[i] = blocks.Take<void>(ringElements, fixedPoint ? 16 : 32);
    if (rings[i] == nullptr) return ResampleStatus::NoMemory;
  }

  // Index and weight tables.
  const Axis columns = MakeAxis(outWidth, clippedWidth, r.xFactor, nearest, scales);
  const Axis rows = MakeAxis(outHeight, clippedHeight, r.yFactor, nearest, scales);
  // Offsets are in samples: a packed pixel spans channels samples, a single-sample pixel spans 1.
  const int32_t columnScale = oneSample ? 1 : r.channels;
  // The whole image's last column and row, counted from the region's origin. A base reaches them
  // only when the clipped region ends at the image's edge.
  const int32_t lastColumn = r.srcWidth - r.roiX - 1;
  const int32_t lastRow = r.srcHeight - r.roiY - 1;

  switch (filter) {
    case kNearest:
      ForEachPosition(rows, r.yShift, [&](int32_t j, int32_t k, double) {
        rowOffsets[j] = k * srcStepSamples;
      });
      ForEachPosition(columns, r.xShift, [&](int32_t j, int32_t k, double) {
        colOffsets[j] = k * columnScale;
      });
      break;
    case kLinear:
      // The pair of the image's last row or column moves one back and gives it all the
      // weight, so no tap falls below or right of the image.
      ForEachPosition(rows, r.yShift, [&](int32_t j, int32_t k, double f) {
        // For example, with lastRow 9, base 9 reads rows 8 and 9 with all the weight on row 9.
        const bool last = k == lastRow;
        rowOffsets[j] = (last ? k - 1 : k) * srcStepSamples;
        if (fixedPoint) {
          // The weight belongs to the second sample: f in fixed point, truncated after the epsilon
          // nudge.
          static_cast<uint16_t*>(linearRowWeights)[j] = static_cast<uint16_t>(
              last ? FixedPointOne : TruncateToInt32(f * FixedPointOne + PositionEpsilon));
        } else {
          static_cast<float*>(linearRowWeights)[j] = last ? 1.0f : static_cast<float>(f);
        }
      });
      ForEachPosition(columns, r.xShift, [&](int32_t j, int32_t k, double f) {
        const bool last = k == lastColumn;
        colOffsets[j] = (last ? k - 1 : k) * columnScale;
        if (fixedPoint) {
          const int32_t w =
              last ? FixedPointOne : TruncateToInt32(f * FixedPointOne + PositionEpsilon);
          // The pair holds both weights, (one - w, w), so they sum to one exactly.
          static_cast<WeightPair*>(linearColWeights)[j] = {
              static_cast<uint16_t>(FixedPointOne - w), static_cast<uint16_t>(w)};
        } else {
          static_cast<float*>(linearColWeights)[j] = last ? 1.0f : static_cast<float>(f);
        }
      });
      break;
    case kCubic:
      ForEachPosition(rows, r.yShift, [&](int32_t j, int32_t k, double f) {
        int32_t base;
        // The edge rule works in image coordinates, so roiY is added inside CubicBase. It writes
        // the fraction straight into the table.
        CubicBase(k, f, r.roiY, r.srcHeight, &base, &rowFractions[j]);
        rowOffsets[j] = base * srcStepSamples;
      });
      ForEachPosition(columns, r.xShift, [&](int32_t j, int32_t k, double f) {
        int32_t base;
        CubicBase(k, f, r.roiX, r.srcWidth, &base, &colFractions[j]);
        colOffsets[j] = base * columnScale;
      });
      break;
    default:
      ForEachPosition(rows, r.yShift, [&](int32_t j, int32_t k, double f) {
        // Lanczos gets no edge rule here; instead the row manager receives the region's origin and
        // its extents to the image's edges.
        rowOffsets[j] = k * srcStepSamples;
        rowFractions[j] = static_cast<float>(f);
      });
      ForEachPosition(columns, r.xShift, [&](int32_t j, int32_t k, double f) {
        colOffsets[j] = k * columnScale;
        colFractions[j] = static_cast<float>(f);
      });
      // The table form receives the shared window table. Fractions become 6 weights per column and
      // per row.
      if (members.lanczosWeightsTable != nullptr) {
        members.lanczosWeightsTable(colFractions, outWidth, lanczosColWeights,
                                    LanczosWindowTable);
        members.lanczosWeightsTable(rowFractions, outHeight, lanczosRowWeights,
                                    LanczosWindowTable);
      } else {
        members.lanczosWeights(colFractions, outWidth, lanczosColWeights);
        members.lanczosWeights(rowFractions, outHeight, lanczosRowWeights);
      }
      break;
  }
  // Enlarging vertically means a scale of 1 or more, or a sampling step below 1. The value is 0 or
  // 1.
  const int32_t verticalEnlarge = scales ? (r.yFactor >= 1.0) : (r.yFactor < 1.0);

  // Source origin: the region's first sample, per plane for planar data.
  const int64_t rowBytes = int64_t{r.roiY} * r.srcStep;
  // Planar data repeats the whole pass on each plane with the same tables, and the kernels then
  // get channels and layout 0.
  const int32_t planes = r.planar != 0 ? PlaneCount(r.layout) : 1;
  const int32_t channelsArg = r.planar != 0 ? 0 : r.channels;
  const int32_t layoutArg = r.planar != 0 ? 0 : r.layout;
  for (int32_t p = 0; p < planes; ++p) {
    const void* srcBase;
    void* dst;
    int64_t origin;
    if (r.planar != 0) {
      srcBase = static_cast<const void* const*>(r.src)[p];
      dst = static_cast<void* const*>(r.dst)[p];
      origin = rowBytes + int64_t{r.roiX} * element;
    } else {
      srcBase = r.src;
      dst = r.dst;
      // Packed layout 1 also treats a pixel as one sample, matching columnScale.
      origin = rowBytes + int64_t{r.roiX} * (r.layout == 1 ? 1 : r.channels) * element;
    }
    const void* src = static_cast<const unsigned char*>(srcBase) + origin;
    if (nearestRows != nullptr) {
      nearestRows(src, dst, dstStepSamples, outWidth, outHeight, rowOffsets, colOffsets,
                  channelsArg);
    } else if (linearRows != nullptr) {
      linearRows(src, dst, srcStepSamples, dstStepSamples, outWidth, outHeight, rowOffsets,
                 colOffsets, linearRowWeights, linearColWeights, rings[0], rings[1], channelsArg,
                 layoutArg);
    } else if (cubicRows != nullptr) {
      cubicRows(src, dst, srcStepSamples, dstStepSamples, outWidth, outHeight, rowOffsets,
                colOffsets, rowFractions, colFractions, static_cast<float*>(rings[0]),
                static_cast<float*>(rings[1]), static_cast<float*>(rings[2]),
                static_cast<float*>(rings[3]), channelsArg, layoutArg);
    } else {
      // Lanczos also receives the region origin, the extents to the image's edges and
      // verticalEnlarge.
      lanczosRows(src, dst, srcStepSamples, dstStepSamples, outWidth, outHeight, rowOffsets,
                  colOffsets, lanczosRowWeights, lanczosColWeights, static_cast<float*>(rings[0]),
                  static_cast<float*>(rings[1]), static_cast<float*>(rings[2]),
                  static_cast<float*>(rings[3]), static_cast<float*>(rings[4]),
                  static_cast<float*>(rings[5]), r.roiX, r.roiY, r.srcWidth - r.roiX,
                  r.srcHeight - r.roiY, verticalEnlarge, channelsArg, layoutArg);
    }
  }
  return ResampleStatus::Ok;
}

// Class 0 driver: packs the arguments into a request and runs it with GenericMembers.
ResampleStatus ResizeGeneral(const void* src, int32_t srcWidth, int32_t srcHeight,
                             int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                             int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth,
                             int32_t dstHeight, double xFactor, double yFactor, double xShift,
                             double yShift, int32_t channels, int32_t layout, int32_t sampleType,
                             int32_t planar, int32_t interpolation, int32_t factorsAreScales) {
  const GeneralRequest request{src,      srcWidth,  srcHeight, srcStep,  roiX,     roiY,
                               roiWidth, roiHeight, dst,       dstStep,  dstWidth, dstHeight,
                               xFactor,  yFactor,   xShift,    yShift,   channels, layout,
                               sampleType, planar,  interpolation, factorsAreScales};
  return ResizeGeneralWith(GenericMembers, request);
}

#define TOMELET_GENERAL_DRIVER(sfx, members)                                                 \
  ResampleStatus ResizeGeneral##sfx(                                                         \
      const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,   \
      int32_t roiY, int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep,         \
      int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, double xShift,    \
      double yShift, int32_t channels, int32_t layout, int32_t sampleType, int32_t planar,   \
      int32_t interpolation, int32_t factorsAreScales) {                                     \
    const GeneralRequest request{src,      srcWidth,  srcHeight,     srcStep,         \
                                 roiX,     roiY,      roiWidth,      roiHeight,       \
                                 dst,      dstStep,   dstWidth,      dstHeight,       \
                                 xFactor,  yFactor,   xShift,        yShift,          \
                                 channels, layout,    sampleType,    planar,          \
                                 interpolation, factorsAreScales};                    \
    return ResizeGeneralWith(members, request);                                              \
  }
// Each suffix is paired with its own members record, so that class consults only its own tables
// and weight function.
TOMELET_GENERAL_DRIVER(_Sse, SseMembers)
TOMELET_GENERAL_DRIVER(_Sse2, Sse2Members)
TOMELET_GENERAL_DRIVER(_Sse3, Sse3Members)
TOMELET_GENERAL_DRIVER(_Ssse3, Ssse3Members)
TOMELET_GENERAL_DRIVER(_Sse41, Sse41Members)
#undef TOMELET_GENERAL_DRIVER

}  // namespace tomelet
