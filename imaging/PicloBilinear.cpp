#include "imaging/PicloBilinear.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloMath.h"

namespace {

// 14.18 fixed point: 1.0 is 1 << 18. Weights are cut to 9 bits each, so a product of
// two weights stays within 18 bits and a pixel's sum of four within 32 bits
// (255 * 2^18). Positions are kept in 64 bits so that sources beyond 8192 pixels
// (where i * step leaves 31 bits) still index correctly.
constexpr int kFractionBits = 18;
constexpr int64_t kOne = int64_t{1} << kFractionBits;
constexpr int64_t kFractionMask = kOne - 1;
constexpr int kWeightShift = 9;

// One destination row from an upper and a lower source row. kRight is the byte
// distance to the right neighbour: 3, or 0 for a source of one column, which is its
// own neighbour.
template <int kRight>
void ScaleRow(const uint8_t* upper, const uint8_t* lower, uint32_t wy, uint32_t wyc, const int64_t* column,
              const uint32_t* fx, const uint32_t* gx, int32_t width, uint8_t* out) {
  for (int32_t i = 0; i < width; ++i, out += 3) {
    const uint8_t* u0 = upper + column[i] * 3;
    const uint8_t* l0 = lower + column[i] * 3;
    uint32_t a = gx[i] * wyc, b = fx[i] * wyc, c = gx[i] * wy, d = fx[i] * wy;
    for (int ch = 0; ch < 3; ++ch)
      out[ch] = static_cast<uint8_t>((u0[ch] * a + u0[ch + kRight] * b + l0[ch] * c + l0[ch + kRight] * d) >>
                                     kFractionBits);
  }
}

}  // namespace

bool PicloResizeBilinear(const CPicloImage& source, CPicloImage& dest) {
  if (source.nBitCount != dest.nBitCount) return false;
  if (source.nWidth <= 0 || source.nHeight <= 0 || dest.nWidth <= 0 || dest.nHeight <= 0) return false;
  if (source.nWidth == dest.nWidth && source.nHeight == dest.nHeight)
    return PicloBlit(source, dest, 0, 0, 0, 0, source.nWidth, source.nHeight);

  int32_t dX = 0, dY = 0, dW = dest.nWidth, dH = dest.nHeight;
  int32_t sX = 0, sY = 0, sW = source.nWidth, sH = source.nHeight;
  if (!CPicloImage::ClipStretchRect(dest, source, dX, dY, dW, dH, sX, sY, sW, sH)) return false;
  if (sW == dW && sH == dH) return PicloBlit(source, dest, dX, dY, sX, sY, sW, sH);
  // Only 24-bit pages are scaled here; other depths are not silently left unscaled.
  if (source.nBitCount != 24 || sW < 1 || sH < 1) return false;

  // The last destination column and row map below the source's last ones, so a right
  // and a lower neighbour always exist. A source of one column or row is its own
  // neighbour: its step is 0, so the neighbour's weight is 0.
  int64_t xStep = tomelet::TruncateToInt64(static_cast<double>(sW - 1) / dW * static_cast<double>(kOne));
  int64_t yStep = tomelet::TruncateToInt64(static_cast<double>(sH - 1) / dH * static_cast<double>(kOne));

  std::vector<int64_t> column(static_cast<size_t>(dW));
  std::vector<uint32_t> fx(static_cast<size_t>(dW)), gx(static_cast<size_t>(dW));
  for (int32_t i = 0; i < dW; ++i) {
    int64_t u = i * xStep;
    int64_t f = u & kFractionMask;
    column[i] = sX + (u >> kFractionBits);
    fx[i] = static_cast<uint32_t>(f >> kWeightShift);
    gx[i] = static_cast<uint32_t>((kOne - f) >> kWeightShift);
  }

  for (int32_t j = 0; j < dH; ++j) {
    int64_t v = j * yStep;
    int64_t r = std::min<int64_t>(v >> kFractionBits, std::max(sH - 2, 0));
    int64_t fy = v - (r << kFractionBits);
    uint32_t wy = static_cast<uint32_t>(fy >> kWeightShift);
    uint32_t wyc = static_cast<uint32_t>((kOne - fy) >> kWeightShift);
    const uint8_t* upper = source.GetPixelAddress(0, static_cast<uint32_t>(sY + r));
    const uint8_t* lower = source.GetPixelAddress(0, static_cast<uint32_t>(sY + std::min<int64_t>(r + 1, sH - 1)));
    uint8_t* out = dest.GetPixelAddress(static_cast<uint32_t>(dX), static_cast<uint32_t>(dY + j));
    if (sW > 1) ScaleRow<3>(upper, lower, wy, wyc, column.data(), fx.data(), gx.data(), dW, out);
    else ScaleRow<0>(upper, lower, wy, wyc, column.data(), fx.data(), gx.data(), dW, out);
  }
  return true;
}
