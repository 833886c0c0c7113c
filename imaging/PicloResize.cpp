/*
 * Scales a rectangle of one picture into a rectangle of another through the resampling engine, or
 * copies the pixels when the sizes match. The loop fills in negative extents, clips both
 * rectangles and, for a strong reduction with a reducible filter, runs once more as area
 * averaging. Then it picks the 24- or 32-bit entry point and hands it pitches and scale factors.
 */
#include "imaging/PicloResize.h"

#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "resample/core/Resample.h"

using tomelet::ResampleRect;
using tomelet::ResampleSize;
using tomelet::ResampleStatus;

bool PicloResize(const CPicloImage& source, CPicloImage& dest, int32_t interpolation, int32_t dx, int32_t dy,
                 int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool allowSuperSample) {
  if (source.nBitCount != dest.nBitCount) return false;
  for (;;) {
    if (dw < 0) dw = dest.nWidth;
    if (dh < 0) dh = dest.nHeight;
    if (sw < 0) sw = source.nWidth;
    if (sh < 0) sh = source.nHeight;
    if (dw == sw && dh == sh) return PicloBlit(source, dest, dx, dy, sx, sy, sw, sh);
    if (!CPicloImage::ClipStretchRect(dest, source, dx, dy, dw, dh, sx, sy, sw, sh)) return false;
    // Clipping can change both sizes, so the copy case is checked again.
    if (dw == sw && dh == sh) return PicloBlit(source, dest, dx, dy, sx, sy, sw, sh);
    // Strong reductions average areas: the other filters would skip source pixels.
    const bool reducible = interpolation == 2 || interpolation == 4 || interpolation == 16;
    // Doubled in 64 bits so a large width cannot wrap; e.g. dw 100, sw 300, dh 100, sh 250 gives
    // 200 < 300 and 200 < 250, so area averaging applies.
    if (!(reducible && allowSuperSample && int64_t{dw} * 2 < sw && int64_t{dh} * 2 < sh)) break;
    allowSuperSample = false;
    // 8 is not reducible, so the second pass always breaks out of the loop.
    interpolation = 8;
  }

  auto resize = source.nBitCount == 24 ? tomelet::ResizeRgb8 : source.nBitCount == 32 ? tomelet::ResizeRgba8 : nullptr;
  if (!resize || !source.pBits || !dest.pBits) return false;
  // Pitches are held unsigned; the engine takes them as positive 32-bit steps.
  if (source.nPitch > INT32_MAX || dest.nPitch > INT32_MAX) return false;
  const double xFactor = static_cast<double>(dw) / sw;
  const double yFactor = static_cast<double>(dh) / sh;
  ResampleStatus status =
      resize(source.pBits, ResampleSize{source.nWidth, source.nHeight}, static_cast<int32_t>(source.nPitch),
             ResampleRect{sx, sy, sw, sh}, dest.GetPixelAddress(static_cast<uint32_t>(dx), static_cast<uint32_t>(dy)),
             static_cast<int32_t>(dest.nPitch), ResampleSize{dw, dh}, xFactor, yFactor, interpolation);
  return status == ResampleStatus::Ok;
}
