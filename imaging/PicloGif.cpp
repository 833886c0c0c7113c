// GIF (87a and 89a): the first image of the file, placed on its logical screen, as a
// 32-bit B, G, R, A picture. Animation is not followed.

#include <cstring>
#include <memory>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"

using namespace tomelet;

namespace {

constexpr int kLzwTableSize = 4096;  // 12-bit codes at the most
constexpr int kMaxCodeSize = 12;

// One colour-table entry as it is copied into the image: blue, green, red, alpha.
struct GifColor {
  uint8_t b, g, r, a;
};

// A table starts all 0xFF so that an index beyond the file's own entries reads as
// opaque white, and every index a byte can hold is inside the table.
using GifColorTable = GifColor[256];

struct SPicloGifDecoder {
  IPicloIO* stream = nullptr;
  CPicloImage* image = nullptr;
  int32_t nextRow = 0;
  int32_t left = 0, top = 0;
  int32_t width = 0, height = 0;
  int32_t transparentIndex = -1;
  bool interlaced = false;
  int32_t pass = 0;
  const GifColor* colors = nullptr;
  int codeSize = 0;
  int clearCode = 0, endCode = 0;
  int firstFree = 0;
  int topSlot = 0;
  int nextSlot = 0;
  int bytesLeftInBlock = 0;
  int bitsLeft = 0;
  uint8_t currentByte = 0;
  uint8_t block[255] = {};
  int blockPos = 0;
  uint8_t stack[kLzwTableSize] = {};
  uint8_t suffix[kLzwTableSize] = {};
  uint16_t prefix[kLzwTableSize] = {};
};

void FillTable(GifColorTable table) { std::memset(table, 0xFF, sizeof(GifColorTable)); }

bool ReadColorTable(IPicloIO* io, int entries, GifColorTable table) {
  uint8_t rgb[256 * 3];
  if (!io->Read(rgb, static_cast<uint32_t>(entries * 3))) return false;
  for (int i = 0; i < entries; ++i) table[i] = {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], 255};
  return true;
}

// Skips data sub-blocks up to and including the zero-length one.
bool SkipSubBlocks(IPicloIO* io) {
  for (;;) {
    uint8_t length;
    if (!ReadByte(io, length)) return false;
    if (length == 0) return true;
    if (!SkipBytes(io, length)) return false;
  }
}

}  // namespace

bool PicloGifReadHeader(const uint8_t header[13], IPicloIO* io, GifColorTable global) {
  if (std::memcmp(header, "GIF89a", 6) != 0 && std::memcmp(header, "GIF87a", 6) != 0)
    return false;
  uint8_t packed = header[10];
  if (packed & 0x80) return ReadColorTable(io, 2 << (packed & 7), global);
  return true;
}

// Writes one decoded line at the current row and moves to the next row of the frame.
// Pixels right of the logical screen are clipped; a row or left edge off the screen
// is an error; lines beyond the frame's last row are dropped.
int PicloGifPutLine(SPicloGifDecoder& d, const uint8_t* line, int count) {
  CPicloImage* image = d.image;
  if (d.pass > 3 || d.nextRow >= d.top + d.height) return 0;  // more data than the frame holds
  if (d.nextRow < 0 || d.nextRow >= image->nHeight || d.left < 0 || d.left >= image->nWidth)
    return -2;
  int visible = count;
  if (visible > image->nWidth - d.left) visible = image->nWidth - d.left;
  auto* out = reinterpret_cast<GifColor*>(image->GetPixelAddress(0, d.nextRow)) + d.left;
  for (int i = 0; i < visible; ++i) {
    if (line[i] == d.transparentIndex) continue;
    out[i] = d.colors[line[i]];
  }

  if (!d.interlaced) {
    ++d.nextRow;
    return 0;
  }
  static constexpr int kStep[4] = {8, 8, 4, 2};
  static constexpr int kStart[4] = {0, 4, 2, 1};
  d.nextRow += kStep[d.pass];
  // A frame of few rows may have passes with no rows at all: skip them.
  while (d.nextRow >= d.top + d.height && d.pass < 3) {
    ++d.pass;
    d.nextRow = d.top + kStart[d.pass];
  }
  if (d.nextRow >= d.top + d.height) d.pass = 4;
  return 0;
}

// The next code from the data sub-blocks, least significant bit first; -1 when the
// stream fails or the data ends (a zero-length sub-block) before the end code.
int PicloGifNextCode(SPicloGifDecoder& d) {
  int value = 0;
  int gathered = 0;
  if (d.bitsLeft > 0) {
    value = d.currentByte >> (8 - d.bitsLeft);
    gathered = d.bitsLeft;
    d.bitsLeft = 0;
  }
  while (gathered < d.codeSize) {
    if (d.bytesLeftInBlock == 0) {
      uint8_t length;
      if (!ReadByte(d.stream, length) || length == 0) return -1;
      if (!d.stream->Read(d.block, length)) return -1;
      d.bytesLeftInBlock = length;
      d.blockPos = 0;
    }
    d.currentByte = d.block[d.blockPos++];
    --d.bytesLeftInBlock;
    value |= d.currentByte << gathered;
    gathered += 8;
  }
  d.bitsLeft = gathered - d.codeSize;
  return value & ((1 << d.codeSize) - 1);
}

int PicloGifDecodeLzw(SPicloGifDecoder& d, int width) {
  uint8_t minCodeSize;
  if (!ReadByte(d.stream, minCodeSize)) return -1;
  if (minCodeSize < 2 || minCodeSize > 9) return -20;
  d.codeSize = minCodeSize + 1;
  d.clearCode = 1 << minCodeSize;
  d.endCode = d.clearCode + 1;
  d.firstFree = d.nextSlot = d.clearCode + 2;
  d.topSlot = 1 << d.codeSize;
  d.bitsLeft = 0;
  d.bytesLeftInBlock = 0;

  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(width) + 1]);
  if (!line) return -10;
  int lineLength = 0;
  int oldCode = 0;
  int firstChar = 0;

  auto emit = [&](uint8_t pixel) -> int {
    line[lineLength++] = pixel;
    if (lineLength < width) return 0;
    lineLength = 0;
    return PicloGifPutLine(d, line.get(), width);
  };

  for (;;) {
    int code = PicloGifNextCode(d);
    if (code < 0) return 0;
    if (code == d.endCode) break;
    if (code == d.clearCode) {
      d.codeSize = minCodeSize + 1;
      d.nextSlot = d.firstFree;
      d.topSlot = 1 << d.codeSize;
      do {
        code = PicloGifNextCode(d);
      } while (code == d.clearCode);
      if (code < 0) return 0;
      if (code == d.endCode) break;
      if (code >= d.nextSlot) code = 0;
      oldCode = firstChar = code;
      if (int r = emit(static_cast<uint8_t>(code)); r < 0) return r;
      continue;
    }

    if (d.pass > 3 || d.nextRow >= d.top + d.height) {
      // Every row is written. A few bytes of codes can stand for thousands of pixels
      // each, so their strings are no longer built: the codes are only followed, at
      // their changing width, to the end code.
      if (d.nextSlot < d.topSlot) ++d.nextSlot;
      if (d.nextSlot >= d.topSlot && d.codeSize < kMaxCodeSize) {
        d.topSlot <<= 1;
        ++d.codeSize;
      }
      continue;
    }
    int sp = 0;
    int current = code;
    if (current >= d.nextSlot) {
      d.stack[sp++] = static_cast<uint8_t>(firstChar);
      current = oldCode;
    }
    while (current >= d.firstFree) {
      // Each table entry's prefix is an earlier code, so a chain is never longer than
      // the table; the bound only guards against a damaged table.
      if (sp >= kLzwTableSize - 1) return -2;
      d.stack[sp++] = d.suffix[current];
      current = d.prefix[current];
    }
    d.stack[sp++] = static_cast<uint8_t>(current);
    if (d.nextSlot < d.topSlot) {
      d.suffix[d.nextSlot] = static_cast<uint8_t>(current);
      d.prefix[d.nextSlot] = static_cast<uint16_t>(oldCode);
      ++d.nextSlot;
      firstChar = current;
      oldCode = code;
    }
    if (d.nextSlot >= d.topSlot && d.codeSize < kMaxCodeSize) {
      d.topSlot <<= 1;
      ++d.codeSize;
    }
    while (sp > 0) {
      if (int r = emit(d.stack[--sp]); r < 0) return r;
    }
  }
  if (lineLength > 0) return PicloGifPutLine(d, line.get(), lineLength);
  return 0;
}

namespace {

bool DecodeImage(IPicloIO* io, const uint8_t header[13], const GifColorTable global,
                 const uint8_t control[6], CPicloImage* image) {
  uint8_t desc[9];
  if (!io->Read(desc, sizeof desc)) return false;
  GifColorTable local;
  const GifColor* colors = global;
  if (desc[8] & 0x80) {
    FillTable(local);
    if (!ReadColorTable(io, 2 << (desc[8] & 7), local)) return false;
    colors = local;
  }

  auto screenWidth = static_cast<int16_t>(GetLE16(header + 6));
  auto screenHeight = static_cast<int16_t>(GetLE16(header + 8));
  if (screenWidth <= 0 || screenHeight <= 0) return false;
  if (!image->Create(static_cast<uint32_t>(screenWidth), static_cast<uint32_t>(screenHeight), 32,
                     0, nullptr))
    return false;

  auto d = std::make_unique<SPicloGifDecoder>();
  d->stream = io;
  d->image = image;
  d->left = static_cast<int16_t>(GetLE16(desc));
  d->top = static_cast<int16_t>(GetLE16(desc + 2));
  d->width = static_cast<int16_t>(GetLE16(desc + 4));
  d->height = static_cast<int16_t>(GetLE16(desc + 6));
  // A frame without pixels holds no picture.
  if (d->width <= 0 || d->height <= 0) return false;
  d->nextRow = d->top;
  d->interlaced = (desc[8] & 0x40) != 0;
  d->colors = colors;

  auto fillWith = [&](uint8_t index) {
    const GifColor& c = colors[index];
    image->Fill(c.r | (c.g << 8) | (static_cast<COLORREF>(c.b) << 16));
  };
  if (control[1] & 0x01) {
    d->transparentIndex = control[4];
    fillWith(control[4]);
  }
  if (((control[1] >> 2) & 7) == 2) fillWith(header[11]);

  if (PicloGifDecodeLzw(*d, d->width) < 0) return false;
  uint8_t terminator;
  return ReadByte(io, terminator) && terminator == 0;
}

}  // namespace

bool PicloGifReadBlocks(IPicloIO* io, const uint8_t header[13], const GifColorTable global,
                        uint8_t control[6], CPicloImage* image) {
  for (;;) {
    uint8_t introducer;
    if (!ReadByte(io, introducer)) return false;
    if (introducer == 0x3B) return false;  // the file ended before any image
    if (introducer == 0x2C) return DecodeImage(io, header, global, control, image);
    if (introducer != 0x21) return false;
    uint8_t label;
    if (!ReadByte(io, label)) return false;
    if (label == 0xF9) {
      if (!io->Read(control, 6) || control[0] != 4 || control[5] != 0) return false;
    } else if (label == 0xFE) {
      if (!SkipSubBlocks(io)) return false;
    } else if (label == 0xFF) {
      uint8_t app[12];
      if (!io->Read(app, sizeof app) || app[0] != 11) return false;
      if (!SkipSubBlocks(io)) return false;
    } else {
      return false;
    }
  }
}

int PicloLoadGif(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  GifColorTable global;
  FillTable(global);
  uint8_t control[6] = {};
  uint8_t header[13];
  if (!io->Read(header, sizeof header)) return 0;
  if (!PicloGifReadHeader(header, io, global)) return 0;
  return PicloGifReadBlocks(io, header, global, control, image) ? 1 : 0;
}
