// Photoshop documents: the flattened composite at the end of the file (layers are not
// read), grayscale, RGB or CMYK, 8 or 16 bits per channel, raw or PackBits, as a
// 24-bit picture.

#include <cstring>
#include <memory>
#include <new>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloImage.h"

using namespace tomelet;

namespace {

struct PsdHeader {
  uint16_t channels;
  uint32_t height;
  uint32_t width;
  uint16_t depth;  // bits per channel
  uint16_t mode;
};

constexpr uint16_t kModeGray = 1;
constexpr uint16_t kModeRgb = 3;
constexpr uint16_t kModeCmyk = 4;
constexpr uint16_t kCompressionRaw = 0;
constexpr uint16_t kCompressionPackBits = 1;

// Unpacks PackBits data until exactly size bytes are out; a run past the end or a
// failed read is an error.
bool UnpackBits(IPicloIO* io, uint8_t* out, size_t size) {
  size_t pos = 0;
  while (pos < size) {
    uint8_t header;
    if (!ReadByte(io, header)) return false;
    auto h = static_cast<int8_t>(header);
    if (h >= 0) {
      size_t count = static_cast<size_t>(h) + 1;
      if (count > size - pos || !io->Read(out + pos, static_cast<uint32_t>(count))) return false;
      pos += count;
    } else if (h != -128) {
      size_t count = 1 - static_cast<int>(h);
      uint8_t value;
      if (count > size - pos || !ReadByte(io, value)) return false;
      std::memset(out + pos, value, count);
      pos += count;
    }
  }
  return true;
}

}  // namespace

// The per-channel totals are not needed (each channel is unpacked as one run), so the
// row byte-count table is only stepped over.
bool PicloPsdReadByteCounts(const PsdHeader& header, IPicloIO* io) {
  // Counted in 64 bits: a table size that wrapped would be skipped short.
  const uint64_t bytes = uint64_t{header.channels} * header.height * 2;
  return bytes <= BytesLeft(io) && SkipBytes(io, static_cast<uint32_t>(bytes));
}

bool PicloPsdReadChannels(CPicloImage* image, const PsdHeader& header, uint16_t compression,
                          IPicloIO* io) {
  const int n = header.channels < 4 ? header.channels : 4;
  const size_t bytesPerSample = header.depth / 8;
  const size_t plane = static_cast<size_t>(header.width) * header.height;
  const size_t channelBytes = plane * bytesPerSample;

  // A file far too short for its stated size is refused before anything big is
  // allocated: raw data needs every byte, PackBits at least 2 bytes per 128.
  const uint64_t needed = static_cast<uint64_t>(channelBytes) * n;
  const uint64_t left = BytesLeft(io);
  if (compression == kCompressionRaw ? needed > left : needed / 64 > left) return false;

  std::unique_ptr<uint8_t[]> planes[4];
  std::unique_ptr<uint8_t[]> channel(new (std::nothrow) uint8_t[channelBytes]);
  if (!channel) return false;
  for (int k = 0; k < n; ++k) {
    planes[k].reset(new (std::nothrow) uint8_t[plane]);
    if (!planes[k]) return false;
  }

  if (compression == kCompressionPackBits && !PicloPsdReadByteCounts(header, io)) return false;
  for (int k = 0; k < n; ++k) {
    if (compression == kCompressionPackBits) {
      if (!UnpackBits(io, channel.get(), channelBytes)) return false;
    } else if (!io->Read(channel.get(), static_cast<uint32_t>(channelBytes))) {
      return false;
    }
    // 16-bit samples are big-endian: the first byte of each is the high byte.
    for (size_t p = 0; p < plane; ++p) planes[k][p] = channel[p * bytesPerSample];
  }

  for (uint32_t y = 0; y < header.height; ++y) {
    uint8_t* out = image->GetPixelAddress(0, y);
    const size_t row = static_cast<size_t>(y) * header.width;
    for (uint32_t x = 0; x < header.width; ++x, out += 3) {
      const size_t p = row + x;
      if (header.mode == kModeCmyk) {
        const unsigned k = planes[3][p];
        out[0] = static_cast<uint8_t>((k * planes[2][p]) >> 8);
        out[1] = static_cast<uint8_t>((k * planes[1][p]) >> 8);
        out[2] = static_cast<uint8_t>((k * planes[0][p]) >> 8);
      } else if (header.mode == kModeGray) {
        out[0] = out[1] = out[2] = planes[0][p];
      } else {
        out[2] = planes[0][p];
        out[1] = n > 1 ? planes[1][p] : 0;
        out[0] = n > 2 ? planes[2][p] : 0;
      }
    }
  }
  return true;
}

namespace {

// Shared by the three colour modes once their channel counts have been checked.
bool ReadSections(CPicloImage* image, const PsdHeader& header, IPicloIO* io) {
  if (header.depth != 8 && header.depth != 16) return false;
  // Colour mode data, image resources, layer and mask information: each a length and
  // that many bytes, none of which the composite needs.
  for (int section = 0; section < 3; ++section) {
    uint8_t length[4];
    if (!io->Read(length, 4) || !SkipBytes(io, GetBE32(length))) return false;
  }
  uint8_t compression[2];
  if (!io->Read(compression, 2)) return false;
  uint16_t kind = GetBE16(compression);
  // ZIP-compressed data (2, 3) and unknown kinds cannot be unpacked as PackBits.
  if (kind != kCompressionRaw && kind != kCompressionPackBits) return false;
  return PicloPsdReadChannels(image, header, kind, io);
}

}  // namespace

bool PicloPsdLoadGray(CPicloImage* image, const PsdHeader& header, IPicloIO* io) {
  return header.channels == 1 && ReadSections(image, header, io);
}

bool PicloPsdLoadRgb(CPicloImage* image, const PsdHeader& header, IPicloIO* io) {
  return header.channels >= 1 && ReadSections(image, header, io);
}

bool PicloPsdLoadCmyk(CPicloImage* image, const PsdHeader& header, IPicloIO* io) {
  return (header.channels == 4 || header.channels == 5) && ReadSections(image, header, io);
}

int CPicloImage::LoadPsd(IPicloIO* io) {
  Destroy();
  uint8_t raw[26];
  if (!io->Read(raw, sizeof raw) || std::memcmp(raw, "8BPS", 4) != 0 || GetBE16(raw + 4) != 1)
    return 0;
  PsdHeader header{GetBE16(raw + 12), GetBE32(raw + 14), GetBE32(raw + 18), GetBE16(raw + 22),
                   GetBE16(raw + 24)};
  if (!Create(header.width, header.height, 24, 0, nullptr)) return 0;
  switch (header.mode) {
    case kModeGray: return PicloPsdLoadGray(this, header, io) ? 1 : 0;
    case kModeRgb: return PicloPsdLoadRgb(this, header, io) ? 1 : 0;
    case kModeCmyk: return PicloPsdLoadCmyk(this, header, io) ? 1 : 0;
    // Bitmap and indexed documents (and anything else) have no decoder here: a black
    // page must not pass for a decoded one.
    default: return 0;
  }
}
