#pragma once
// The image library's door to the resampling engine.

#include <cstdint>

class CPicloImage;

// Scales the rectangle (sx, sy, sw, sh) of source into (dx, dy, dw, dh) of dest, both
// 24-bit or both 32-bit, with a ResizeInterpolation (1 nearest, 2 linear, 4 cubic,
// 8 area averaging, 16 Lanczos). A negative width or height stands for the image's
// whole extent. Equal rectangle sizes copy the pixels. With allowSuperSample, a linear,
// cubic or Lanczos request whose destination is less than half the source in both
// directions is done by area averaging instead.
// False when the depths differ or are not 24/32 bits, the rectangles clip away, the
// destination has a clip rectangle in force, or the engine refuses the request; dest
// then keeps its pixels, or what the engine wrote.
bool PicloResize(const CPicloImage& source, CPicloImage& dest, int32_t interpolation, int32_t dx, int32_t dy,
                 int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool allowSuperSample);
