// Windows and OS/2 bitmaps: 1, 4, 8, 24 and 32 bits per pixel uncompressed, 16 bits as
// 5-5-5 or (bit fields) 5-6-5, and run-length 8- and 4-bit data. The image keeps the
// file's depth and colour table, except that 16-bit files become 24-bit images.

#include <cstring>
#include <memory>
#include <new>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloImage.h"

using namespace tomelet;

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;   // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderSize = 40;   // and its later, longer forms
constexpr uint32_t kMaxHeaderSize = 256;   // larger than any known form

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;

struct BmpInfo {
  uint32_t width;
  uint32_t height;
  bool topDown;
  uint16_t bitCount;
  uint32_t compression;
};

// Rows are counted from the bottom in run-length data; nothing lands outside the
// image whatever the moves say.
uint8_t* RleRow(CPicloImage& image, int64_t y) {
  if (y < 0 || y >= image.nHeight) return nullptr;
  return image.GetPixelAddress(0, static_cast<uint32_t>(image.nHeight - 1 - y));
}

bool DecodeRle8(CPicloImage& image, IPicloIO* io) {
  const int64_t pitch = image.nPitch;
  int64_t x = 0, y = 0;
  auto put = [&](uint8_t value) {
    if (uint8_t* row = RleRow(image, y); row && x < pitch) row[x] = value;
  };
  for (;;) {
    uint8_t count, value;
    // Data that simply ends is a complete decode of what was there.
    if (!ReadByte(io, count) || !ReadByte(io, value)) return true;
    if (count > 0) {
      for (int i = 0; i < count && x < pitch; ++i, ++x) put(value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      uint8_t delta[2];
      if (!io->Read(delta, 2)) return true;
      x += delta[0];
      y += delta[1];
    } else {
      uint8_t data[256];
      if (!io->Read(data, value)) return true;
      for (int i = 0; i < value; ++i, ++x) put(data[i]);
      if ((value & 1) && !ReadByte(io, data[0])) return true;
    }
  }
}

bool DecodeRle4(CPicloImage& image, IPicloIO* io) {
  const int64_t pitch = image.nPitch;
  int64_t x = 0, y = 0;
  bool high = true;
  auto put = [&](uint8_t nibble) {
    uint8_t* row = RleRow(image, y);
    bool inside = row != nullptr && x < pitch;
    if (high) {
      if (inside) row[x] = static_cast<uint8_t>(nibble << 4);
      high = false;
    } else {
      if (inside) row[x] = static_cast<uint8_t>(row[x] | nibble);
      ++x;
      high = true;
    }
  };
  for (;;) {
    uint8_t count, value;
    if (!ReadByte(io, count)) return true;
    if (!ReadByte(io, value)) return false;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(i & 1 ? value & 0x0F : value >> 4);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
      high = true;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      uint8_t delta[2];
      if (!io->Read(delta, 2)) return false;
      x += delta[0] / 2;
      y += delta[1];
    } else {
      const int bytes = (value + 1) / 2;
      uint8_t data[128];
      if (!io->Read(data, static_cast<uint32_t>(bytes))) return false;
      for (int i = 0; i < value; ++i) put(i & 1 ? data[i / 2] & 0x0F : data[i / 2] >> 4);
      if ((bytes & 1) && !ReadByte(io, data[0])) return false;
    }
  }
}

// Uncompressed and bit-field rows, in the file's row order.
bool DecodeRows(CPicloImage& image, const BmpInfo& info, IPicloIO* io) {
  const bool sixteen = info.bitCount == 16;
  const uint32_t fileRow = sixteen ? (info.width + 1) / 2 * 4 : image.nPitch;
  if (static_cast<uint64_t>(fileRow) * info.height > BytesLeft(io)) return false;
  std::unique_ptr<uint8_t[]> buffer;
  if (sixteen) {
    buffer.reset(new (std::nothrow) uint8_t[fileRow]);
    if (!buffer) return false;
  }
  const bool greenSix = info.compression == kCompressionBitFields;
  for (uint32_t i = 0; i < info.height; ++i) {
    uint8_t* row = image.GetPixelAddress(0, info.topDown ? i : info.height - 1 - i);
    if (!sixteen) {
      if (!io->Read(row, fileRow)) return false;
      if (info.bitCount == 32)
        for (uint32_t x = 0; x < info.width; ++x) row[x * 4 + 3] = 255;
      continue;
    }
    if (!io->Read(buffer.get(), fileRow)) return false;
    for (uint32_t x = 0; x < info.width; ++x) {
      const uint16_t v = GetLE16(buffer.get() + x * 2);
      uint8_t* out = row + x * 3;
      out[0] = static_cast<uint8_t>((v & 0x1F) << 3);
      if (greenSix) {
        out[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
        out[2] = static_cast<uint8_t>((v >> 8) & 0xF8);
      } else {
        out[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
        out[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
      }
    }
  }
  return true;
}

}  // namespace

int CPicloImage::LoadBmp(IPicloIO* io) {
  Destroy();
  uint8_t fileHeader[kFileHeaderSize];
  if (!io->Read(fileHeader, sizeof fileHeader) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
    return 0;
  const uint32_t dataOffset = GetLE32(fileHeader + 10);

  uint8_t header[kMaxHeaderSize];
  if (!io->Read(header, 4)) return 0;
  const uint32_t headerSize = GetLE32(header);
  if (headerSize != kCoreHeaderSize && (headerSize < kInfoHeaderSize || headerSize > kMaxHeaderSize))
    return 0;
  // The pixel data must follow the headers and lie inside the file.
  const uint32_t tableStart = kFileHeaderSize + headerSize;
  const int32_t fileSize = io->GetSize();
  if (dataOffset < tableStart || fileSize < 0 || dataOffset > static_cast<uint32_t>(fileSize))
    return 0;
  if (!io->Read(header + 4, headerSize - 4)) return 0;

  BmpInfo info{};
  int64_t height;
  if (headerSize == kCoreHeaderSize) {
    info.width = GetLE16(header + 4);
    height = GetLE16(header + 6);
    info.bitCount = GetLE16(header + 10);
    info.compression = kCompressionNone;
  } else {
    info.width = GetLE32(header + 4);
    height = static_cast<int32_t>(GetLE32(header + 8));
    info.bitCount = GetLE16(header + 14);
    info.compression = GetLE32(header + 16);
  }
  info.topDown = height < 0;
  if (info.topDown) height = -height;
  if (static_cast<int32_t>(info.width) <= 0 || height <= 0 || height > kPicloMaxDimension) return 0;
  info.height = static_cast<uint32_t>(height);

  // Each compression goes with its own depths; anything else (JPEG or PNG inside,
  // run-length 16-bit data, 32-bit bit fields) cannot be decoded in full.
  const uint16_t bits = info.bitCount;
  switch (info.compression) {
    case kCompressionNone:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
      break;
    case kCompressionRle8: if (bits != 8) return 0; break;
    case kCompressionRle4: if (bits != 4) return 0; break;
    case kCompressionBitFields: if (bits != 16) return 0; break;
    default: return 0;
  }

  // The colour table fills the space between the headers and the pixel data; only
  // paletted depths use one, and never more entries than their indices reach.
  PicloRgbQuad table[256] = {};
  uint32_t colors = 0;
  if (bits <= 8) {
    const uint32_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
    colors = (dataOffset - tableStart) / entrySize;
    if (colors > (1u << bits)) colors = 1u << bits;
    uint8_t raw[256 * 4];
    if (!io->Read(raw, colors * entrySize)) return 0;
    for (uint32_t i = 0; i < colors; ++i)
      table[i] = {raw[i * entrySize], raw[i * entrySize + 1], raw[i * entrySize + 2], 0};
  }
  if (io->Seek(static_cast<int32_t>(dataOffset), 0) != static_cast<int32_t>(dataOffset)) return 0;

  const uint16_t depth = bits == 16 ? 24 : bits;
  if (!Create(info.width, info.height, depth, colors, colors ? table : nullptr)) return 0;

  switch (info.compression) {
    case kCompressionRle8: return DecodeRle8(*this, io) ? 1 : 0;
    case kCompressionRle4: return DecodeRle4(*this, io) ? 1 : 0;
    default: return DecodeRows(*this, info, io) ? 1 : 0;
  }
}
