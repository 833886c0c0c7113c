// Rectangle clipping shared by the blit and the scalers. Edges are worked in 64 bits
// so that no caller-supplied coordinate can overflow on the way.
#include <algorithm>

#include "imaging/PicloImage.h"
#include "imaging/PicloMath.h"

namespace {

// Saturates instead of wrapping, so an edge worked out as 3,000,000,000 comes back as INT32_MAX.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Raised to 0 first, then cut to the last index (which is -1 for an empty extent).
int64_t ClampEdge(int64_t v, int64_t extent) { return std::min(std::max<int64_t>(v, 0), extent - 1); }

}  // namespace

// Moves both origins inward together while trimming the size. For example, dx = -3, sx = 0, width
// = 10 gives dx = 0, sx = 3, width = 7. The size is then capped by what is left of the source and
// the destination. When the result is false, the references may already hold the trimmed values.
bool CPicloImage::ClipToBounds(int32_t& sx, int32_t& sy, int32_t& dx, int32_t& dy,
                               const CPicloImage& source, int32_t dstWidth, int32_t dstHeight,
                               int32_t& width, int32_t& height) {
  if (width <= 0 || height <= 0) return false;
  int64_t SX = sx, SY = sy, DX = dx, DY = dy, W = width, H = height;
  // The destination origin is fixed first. The source check then sees the already shifted sx, so a
  // move made for one side is never undone by the other.
  if (DX < 0) { SX -= DX; W += DX; DX = 0; }
  if (DY < 0) { SY -= DY; H += DY; DY = 0; }
  if (SX < 0) { DX -= SX; W += SX; SX = 0; }
  if (SY < 0) { DY -= SY; H += SY; SY = 0; }
  // An origin past its image leaves a zero or negative size here, which the result turns into
  // false.
  W = std::min({W, int64_t{source.nWidth} - SX, int64_t{dstWidth} - DX});
  H = std::min({H, int64_t{source.nHeight} - SY, int64_t{dstHeight} - DY});
  sx = ToInt32(SX);
  sy = ToInt32(SY);
  dx = ToInt32(DX);
  dy = ToInt32(DY);
  width = ToInt32(W);
  height = ToInt32(H);
  return W > 0 && H > 0;
}

bool CPicloImage::ClipCopyRect(int32_t& dx, int32_t& dy, const CPicloImage& source,
                               const CPicloImage& dest, int32_t& sx, int32_t& sy,
                               int32_t& width, int32_t& height) {
  if (!ClipToBounds(sx, sy, dx, dy, source, dest.nWidth, dest.nHeight, width, height)) return false;
  // The clip rectangle's right and bottom are exclusive, since width is right minus left.
  if (!dest.bClip) return true;
  int64_t left = std::max<int64_t>(dx, dest.rcClip.left);
  int64_t top = std::max<int64_t>(dy, dest.rcClip.top);
  int64_t right = std::min<int64_t>(int64_t{dx} + width, dest.rcClip.right);
  int64_t bottom = std::min<int64_t>(int64_t{dy} + height, dest.rcClip.bottom);
  if (left >= right || top >= bottom) return false;
  // The source origin moves by the same amount as the destination's left and top edges.
  sx = ToInt32(sx + (left - dx));
  sy = ToInt32(sy + (top - dy));
  width = ToInt32(right - left);
  height = ToInt32(bottom - top);
  dx = ToInt32(left);
  dy = ToInt32(top);
  return true;
}

// Works on inclusive last indices, with rx source pixels per destination step (0 for a single
// pixel). Destination ends are clamped, the source ends are moved by that shift times the ratio,
// and any source clamping is mapped back. For example, dx = -2, dw = 5, sx = 0, sw = 9 in wide
// images gives rx = 2 and ends up as dx = 0, dw = 3, sx = 4, sw = 5.
bool CPicloImage::ClipStretchToBounds(const CPicloImage& source, int32_t dstWidth,
                                      int32_t dstHeight, int32_t& dx, int32_t& dy, int32_t& dw,
                                      int32_t& dh, int32_t& sx, int32_t& sy, int32_t& sw,
                                      int32_t& sh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  int64_t dx1 = int64_t{dx} + dw - 1, dy1 = int64_t{dy} + dh - 1;
  int64_t sx1 = int64_t{sx} + sw - 1, sy1 = int64_t{sy} + sh - 1;
  double rx = dw == 1 ? 0.0 : static_cast<double>(sw - 1) / (dw - 1);
  double ry = dh == 1 ? 0.0 : static_cast<double>(sh - 1) / (dh - 1);

  int64_t cdx = ClampEdge(dx, dstWidth), cdx1 = ClampEdge(dx1, dstWidth);
  int64_t cdy = ClampEdge(dy, dstHeight), cdy1 = ClampEdge(dy1, dstHeight);
  // ClampEdge gives a negative index only for an extent of 0 or less, that is, an empty image.
  if ((cdx < 0 && cdx1 < 0) || (cdy < 0 && cdy1 < 0)) return false;

  int64_t msx = sx + tomelet::TruncateToInt64(static_cast<double>(cdx - dx) * rx);
  int64_t msx1 = sx1 + tomelet::TruncateToInt64(static_cast<double>(cdx1 - dx1) * rx);
  int64_t msy = sy + tomelet::TruncateToInt64(static_cast<double>(cdy - dy) * ry);
  int64_t msy1 = sy1 + tomelet::TruncateToInt64(static_cast<double>(cdy1 - dy1) * ry);

  int64_t csx = ClampEdge(msx, source.nWidth), csx1 = ClampEdge(msx1, source.nWidth);
  int64_t csy = ClampEdge(msy, source.nHeight), csy1 = ClampEdge(msy1, source.nHeight);
  if ((csx < 0 && csx1 < 0) || (csy < 0 && csy1 < 0)) return false;

  // Turns a source shift into a destination shift. A zero ratio moves nothing.
  auto back = [](int64_t moved, double ratio) {
    return ratio == 0.0 ? 0 : tomelet::TruncateToInt64(static_cast<double>(moved) / ratio);
  };
  int64_t fdx = cdx + back(csx - msx, rx), fdx1 = cdx1 + back(csx1 - msx1, rx);
  int64_t fdy = cdy + back(csy - msy, ry), fdy1 = cdy1 + back(csy1 - msy1, ry);

  // A rectangle outside its image can collapse or turn over; nothing is copied then.
  if (fdx1 < fdx || fdy1 < fdy || csx1 < csx || csy1 < csy) return false;
  if (fdx < 0 || fdy < 0 || fdx1 >= dstWidth || fdy1 >= dstHeight) return false;
  dx = ToInt32(fdx);
  dy = ToInt32(fdy);
  dw = ToInt32(fdx1 - fdx + 1);
  dh = ToInt32(fdy1 - fdy + 1);
  sx = ToInt32(csx);
  sy = ToInt32(csy);
  sw = ToInt32(csx1 - csx + 1);
  sh = ToInt32(csy1 - csy + 1);
  return true;
}

// A destination with bClip set makes this false. By then the references have already been
// adjusted.
bool CPicloImage::ClipStretchRect(const CPicloImage& dest, const CPicloImage& source,
                                  int32_t& dx, int32_t& dy, int32_t& dw, int32_t& dh,
                                  int32_t& sx, int32_t& sy, int32_t& sw, int32_t& sh) {
  bool clipped = ClipStretchToBounds(source, dest.nWidth, dest.nHeight, dx, dy, dw, dh, sx, sy, sw, sh);
  return clipped && !dest.bClip;
}
