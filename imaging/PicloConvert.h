#pragma once
// Bringing images to 24 bits, copying rectangles between images, and small helpers.

#include <cstdint>

class CPicloImage;

// 1-, 4-, 8- and 32-bit images become 24-bit in place (32-bit pixels are composited
// onto white); 24-bit, 16-bit and empty images are left alone. Palette indices beyond
// the colour table read as black. Always true, except when the 24-bit copy cannot be
// made (memory), in which case the image is unchanged and the result is false.
bool PicloConvertTo24Bit(CPicloImage* image);

// Copies width x height pixels from (sx, sy) of source to (dx, dy) of dest, clipped to
// both images (and dest's clip rectangle). -1 for width or height means the source's
// whole extent. 32 -> 24 blends by alpha, 24 -> 32 sets alpha 255, 8 -> 8 maps through
// the nearest colours, equal depths of 16, 24 or 32 bits copy bytes. Other pairs
// (1- and 4-bit images included) are refused with false.
bool PicloBlit(const CPicloImage& source, CPicloImage& dest, int32_t dx, int32_t dy,
               int32_t sx, int32_t sy, int32_t width, int32_t height);

// Reverses the four bytes of *value in place; returns value.
uint32_t* PicloSwapBytes32(uint32_t* value);

int IsMmxPresent();
