#pragma once
// The library's own scaler: bilinear interpolation in 14.18 fixed point, 24-bit images.

class CPicloImage;

// Scales the whole source into the whole destination, which must already exist with the
// wanted size and the source's depth; its pixels are overwritten. Equal sizes copy.
// A source of one pixel's width or height is stretched along that side. False when
// the depths differ, either image is empty, clipping fails, or the images are not
// 24-bit. No pixel outside the source is ever read, whatever its size.
bool PicloResizeBilinear(const CPicloImage& source, CPicloImage& dest);
