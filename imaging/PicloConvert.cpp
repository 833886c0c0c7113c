#include "imaging/PicloConvert.h"

#include <cstring>

#include "imaging/PicloImage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

void PutColor(uint8_t* d, const PicloRgbQuad& c) {
  d[0] = c.rgbBlue;
  d[1] = c.rgbGreen;
  d[2] = c.rgbRed;
}

// Reads the colour table into a zeroed table of 256 entries, so that an index the
// image's own table does not cover reads as black instead of past the table.
void FullTable(const CPicloImage& image, PicloRgbQuad (&table)[kPicloMaxColors]) {
  std::memset(table, 0, sizeof table);
  image.GetColorTable(table);
}

// Onto white, divided by 256 (alpha 0 gives 254). Each pixel is read whole before its
// three bytes are written, so d may trail s within the same memory.
void FlattenRow32(const uint8_t* s, uint8_t* d, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, s += 4, d += 3) {
    const uint32_t b = s[0], g = s[1], r = s[2], a = s[3];
    if (a == 255) {
      d[0] = static_cast<uint8_t>(b);
      d[1] = static_cast<uint8_t>(g);
      d[2] = static_cast<uint8_t>(r);
    } else {
      d[0] = static_cast<uint8_t>((b * a + 255 * (255 - a)) >> 8);
      d[1] = static_cast<uint8_t>((g * a + 255 * (255 - a)) >> 8);
      d[2] = static_cast<uint8_t>((r * a + 255 * (255 - a)) >> 8);
    }
  }
}

void ConvertRow(const CPicloImage& image, const PicloRgbQuad* table, const uint8_t* s, uint8_t* d) {
  uint32_t width = static_cast<uint32_t>(image.nWidth);
  switch (image.nBitCount) {
    case 1:
      for (uint32_t x = 0; x < width; x += 8) {
        uint8_t bits = s[x / 8];
        uint32_t n = width - x < 8 ? width - x : 8;
        for (uint32_t k = 0; k < n; ++k, d += 3) PutColor(d, table[(bits >> (7 - k)) & 1]);
      }
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x, d += 3)
        PutColor(d, table[x & 1 ? s[x / 2] & 0x0F : s[x / 2] >> 4]);
      break;
    case 8:
      for (uint32_t x = 0; x < width; ++x, d += 3) PutColor(d, table[s[x]]);
      break;
    case 32:
      FlattenRow32(s, d, width);
      break;
    default:
      break;
  }
}

}  // namespace

bool PicloConvertTo24Bit(CPicloImage* image) {
  uint16_t bits = image->nBitCount;
  if (image->IsEmpty() || (bits != 1 && bits != 4 && bits != 8 && bits != 32)) return true;
  if (bits == 32 && image->OwnsPixels()) {
    // Narrowed in its own memory, so the page never holds a second picture: a 24-bit
    // row starts no later than the 32-bit row it comes from and ends before the next
    // one begins, so rows taken from the top never overwrite one not yet read.
    const uint32_t width = static_cast<uint32_t>(image->nWidth);
    const size_t pitch = CPicloImage::PitchFor(width, 24), used = size_t{width} * 3;
    for (int32_t y = 0; y < image->nHeight; ++y) {
      uint8_t* row = image->pBits + static_cast<size_t>(y) * pitch;
      FlattenRow32(image->GetPixelAddress(0, static_cast<uint32_t>(y)), row, width);
      std::memset(row + used, 0, pitch - used);  // padding reads as zero, as in a new image
    }
    return image->Narrow(24);
  }
  CPicloImage converted;
  if (!converted.Create(static_cast<uint32_t>(image->nWidth), static_cast<uint32_t>(image->nHeight), 24, 0, nullptr))
    return false;
  PicloRgbQuad table[kPicloMaxColors];
  FullTable(*image, table);
  for (int32_t y = 0; y < image->nHeight; ++y) {
    ConvertRow(*image, table, image->GetPixelAddress(0, static_cast<uint32_t>(y)),
               converted.GetPixelAddress(0, static_cast<uint32_t>(y)));
  }
  converted.pfnProgress = image->pfnProgress;
  converted.nProgressParam = image->nProgressParam;
  image->Swap(converted);
  return true;
}

bool PicloBlit(const CPicloImage& source, CPicloImage& dest, int32_t dx, int32_t dy,
               int32_t sx, int32_t sy, int32_t width, int32_t height) {
  if (width == -1) width = source.nWidth;
  if (height == -1) height = source.nHeight;
  if (!CPicloImage::ClipCopyRect(dx, dy, source, dest, sx, sy, width, height)) return false;
  if (width == 0 || height == 0) return true;

  int sbits = source.nBitCount, dbits = dest.nBitCount;
  uint8_t map[kPicloMaxColors] = {};
  if (sbits == 8 && dbits == 8) {
    PicloRgbQuad sourceTable[kPicloMaxColors], destTable[kPicloMaxColors];
    int sourceCount = source.GetColorTable(sourceTable);
    int destCount = dest.GetColorTable(destTable);
    CPicloImage::MapToPalette(sourceTable, map, sourceCount, destTable, destCount);
  } else if (!(sbits == 32 && dbits == 24) && !(sbits == 24 && dbits == 32) &&
             !(sbits == dbits && (sbits == 16 || sbits == 24 || sbits == 32))) {
    return false;
  }

  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* s = source.GetPixelAddress(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy + k));
    uint8_t* d = dest.GetPixelAddress(static_cast<uint32_t>(dx), static_cast<uint32_t>(dy + k));
    if (sbits == 32 && dbits == 24) {
      for (int32_t x = 0; x < width; ++x, s += 4, d += 3) {
        uint32_t a = s[3];
        if (a == 255) {
          std::memcpy(d, s, 3);
        } else if (a != 0) {
          for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((d[c] * (255 - a) + s[c] * a) >> 8);
        }
      }
    } else if (sbits == 24 && dbits == 32) {
      for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
        std::memcpy(d, s, 3);
        d[3] = 255;
      }
    } else if (sbits == 8) {
      for (int32_t x = 0; x < width; ++x) d[x] = map[s[x]];
    } else {
      std::memcpy(d, s, static_cast<size_t>(width) * (sbits / 8));
    }
  }
  return true;
}

uint32_t* PicloSwapBytes32(uint32_t* value) {
  *value = __builtin_bswap32(*value);
  return value;
}

int IsMmxPresent() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  return (d >> 23) & 1;
#else
  return 0;
#endif
}
