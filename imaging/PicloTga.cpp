// Truevision TGA: colour-mapped, true-colour and grayscale images (types 1, 2, 3) and
// their run-length forms (9, 10, 11), 8 to 32 bits per pixel, either row order, as a
// 24-bit picture with alpha dropped. Grayscale pixels of 16 bits are a grey byte and an
// alpha byte; 15-bit grayscale does not exist and is refused.

#include <cstring>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"

using namespace tomelet;

namespace {

struct TgaHeader {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint16_t firstEntry;
  uint16_t mapLength;
  uint8_t entrySize;
  uint16_t width;
  uint16_t height;
  uint8_t depth;
  uint8_t descriptor;
};

using TgaColorTable = uint8_t[256][3];  // blue, green, red

bool IsRunLength(uint8_t type) { return type >= 9; }
bool IsGray(uint8_t type) { return type == 3 || type == 11; }

// 5-5-5 with the top bit ignored; the low three bits of each channel stay 0.
void Expand16(uint16_t v, uint8_t* out) {
  out[0] = static_cast<uint8_t>((v & 0x1F) << 3);
  out[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
  out[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
}

unsigned BytesPerPixel(uint8_t depth) { return (depth + 7) / 8; }

// A pixel run as it stands in the file, ready to be written as blue, green, red. A
// grayscale image's table is the grey ramp.
void ConvertPixels(const TgaHeader& header, const uint8_t* in, uint8_t* out, uint32_t count,
                   const TgaColorTable table) {
  const bool greyAlpha = IsGray(header.imageType) && header.depth == 16;
  for (uint32_t i = 0; i < count; ++i, out += 3) {
    switch (header.depth) {
      case 8: std::memcpy(out, table[in[i]], 3); break;
      case 15:
      case 16:
        if (greyAlpha)
          std::memcpy(out, table[in[i * 2]], 3);  // the grey byte; the alpha byte is dropped
        else
          Expand16(GetLE16(in + i * 2), out);
        break;
      case 24: std::memcpy(out, in + i * 3, 3); break;
      default: std::memcpy(out, in + i * 4, 3); break;  // 32: alpha dropped
    }
  }
}

// A packet that did not fit in its row: the pixels still owed to the next row, and
// for a run packet the one value they repeat.
struct TgaCarry {
  uint32_t count = 0;
  bool run = false;
  uint8_t value[4] = {};
};

bool ValidDepth(uint8_t depth) {
  return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace

// Reads count pixel values and writes them as blue, green, red.
bool PicloTgaReadPixels(const TgaHeader& header, uint8_t* dest, uint32_t count, const TgaColorTable table,
                        IPicloIO* io) {
  if (!ValidDepth(header.depth)) return false;
  // Chunks keep the staging buffer small whatever the row width.
  uint8_t chunk[1024 * 4];
  const uint32_t bpp = BytesPerPixel(header.depth);
  while (count > 0) {
    uint32_t n = count < 1024 ? count : 1024;
    if (!io->Read(chunk, n * bpp)) return false;
    ConvertPixels(header, chunk, dest, n, table);
    dest += n * 3;
    count -= n;
  }
  return true;
}

// Fills one row from run-length packets; a packet may continue into the next row
// through carry. False when a read fails.
bool PicloTgaReadRleRow(IPicloIO* io, uint8_t* row, const TgaHeader& header, TgaCarry& carry,
                        const TgaColorTable table) {
  const uint32_t bpp = BytesPerPixel(header.depth);
  uint32_t x = 0;
  while (x < header.width) {
    uint32_t count;
    bool run;
    if (carry.count > 0) {
      count = carry.count;
      run = carry.run;
      carry.count = 0;
    } else {
      uint8_t packet;
      if (!ReadByte(io, packet)) return false;
      run = (packet & 0x80) != 0;
      count = (packet & 0x7F) + 1u;
      if (run && !io->Read(carry.value, bpp)) return false;
    }
    uint32_t here = count;
    if (x + count > header.width) {
      here = header.width - x;
      carry.count = count - here;
      carry.run = run;
    }
    uint8_t* dest = row + x * 3;
    if (run) {
      uint8_t pixel[3];
      ConvertPixels(header, carry.value, pixel, 1, table);
      for (uint32_t i = 0; i < here; ++i) std::memcpy(dest + i * 3, pixel, 3);
    } else if (!PicloTgaReadPixels(header, dest, here, table, io)) {
      return false;
    }
    x += here;
  }
  return true;
}

namespace {

// Colour-map entries of 15/16 bits take two bytes, 24 three and 32 four (alpha
// dropped). Entries beyond the 256-entry table are read and dropped.
bool ReadColorMap(IPicloIO* io, const TgaHeader& header, TgaColorTable table) {
  if (header.mapLength == 0) return true;
  uint32_t entryBytes = (header.entrySize + 7) / 8u;
  if (entryBytes < 2 || entryBytes > 4) return false;
  for (uint32_t i = 0; i < header.mapLength; ++i) {
    uint8_t entry[4];
    if (!io->Read(entry, entryBytes)) return false;
    uint32_t index = header.firstEntry + i;
    if (index >= 256) continue;
    if (entryBytes == 2)
      Expand16(GetLE16(entry), table[index]);
    else
      std::memcpy(table[index], entry, 3);
  }
  return true;
}

}  // namespace

int PicloLoadTga(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  uint8_t raw[18];
  if (!io->Read(raw, sizeof raw)) return 0;
  TgaHeader h{raw[0],          raw[1],  raw[2],           GetLE16(raw + 3), GetLE16(raw + 5),
              raw[7],          GetLE16(raw + 12), GetLE16(raw + 14), raw[16], raw[17]};
  const uint8_t type = h.imageType;
  if (h.width == 0 || h.height == 0 || !ValidDepth(h.depth) || h.mapLength > 256) return 0;
  if (!(type >= 1 && type <= 3) && !(type >= 9 && type <= 11)) return 0;
  if (IsGray(type) && h.depth == 15) return 0;
  if (!SkipBytes(io, h.idLength)) return 0;

  // A file too short for its pixels is refused before the image is made: raw data
  // needs every byte, a run packet covers at most 128 pixels.
  const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
  const uint64_t needed = IsRunLength(type) ? (pixels + 127) / 128 * (1 + BytesPerPixel(h.depth))
                                            : pixels * BytesPerPixel(h.depth);
  if (needed > BytesLeft(io)) return 0;
  if (!image->Create(h.width, h.height, 24, 0, nullptr)) return 0;

  TgaColorTable table;
  std::memset(table, 0, sizeof table);
  if (h.colorMapType == 1 && !ReadColorMap(io, h, table)) return 0;
  if (IsGray(type))
    for (int i = 0; i < 256; ++i) table[i][0] = table[i][1] = table[i][2] = static_cast<uint8_t>(i);

  const bool topDown = (h.descriptor & 0x20) != 0;
  TgaCarry carry;
  for (uint32_t stored = 0; stored < h.height; ++stored) {
    uint32_t y = topDown ? stored : h.height - 1 - stored;
    uint8_t* row = image->GetPixelAddress(0, y);
    bool ok = IsRunLength(type) ? PicloTgaReadRleRow(io, row, h, carry, table)
                                : PicloTgaReadPixels(h, row, h.width, table, io);
    if (!ok) return 0;
  }
  return 1;
}
