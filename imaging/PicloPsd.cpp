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

// PackBits data unpacked a piece at a time. A run may cross from one piece into the
// next (a channel is one continuous run of samples, whatever its rows), but never past
// the channel's end: a run that would is an error, as is a failed read.
class CPackBitsReader {
 public:
  CPackBitsReader(IPicloIO* io, uint64_t channelBytes) : io_(io), left_(channelBytes) {}

  bool Read(uint8_t* out, size_t size) {
    while (size > 0) {
      if (literal_ == 0 && repeat_ == 0 && !NextHeader()) return false;
      if (literal_ > 0) {
        const size_t n = literal_ < size ? literal_ : size;
        if (!io_->Read(out, static_cast<uint32_t>(n))) return false;
        literal_ -= n, out += n, size -= n;
      } else {
        const size_t n = repeat_ < size ? repeat_ : size;
        std::memset(out, value_, n);
        repeat_ -= n, out += n, size -= n;
      }
    }
    return true;
  }

 private:
  bool NextHeader() {
    for (;;) {
      uint8_t header;
      if (!ReadByte(io_, header)) return false;
      const auto h = static_cast<int8_t>(header);
      if (h == -128) continue;
      const size_t count = h >= 0 ? static_cast<size_t>(h) + 1 : static_cast<size_t>(1 - h);
      if (count > left_) return false;
      left_ -= count;
      if (h >= 0) {
        literal_ = count;
      } else {
        if (!ReadByte(io_, value_)) return false;
        repeat_ = count;
      }
      return true;
    }
  }

  IPicloIO* io_;
  uint64_t left_;  // bytes of the channel that no run has claimed yet
  size_t literal_ = 0;
  size_t repeat_ = 0;
  uint8_t value_ = 0;
};

// Where channel k of a document lands in a B, G, R pixel: colour channels go straight
// to their byte; CMYK's black, which comes last, then scales the three inks in place.
void StoreChannelRow(uint8_t* out, const uint8_t* samples, size_t step, uint32_t width, uint16_t mode,
                     int k) {
  if (mode == kModeGray) {
    for (uint32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = samples[x * step];
  } else if (mode == kModeCmyk && k == 3) {
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      const unsigned black = samples[x * step];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((black * out[c]) >> 8);
    }
  } else if (k < 3) {
    // Red (or cyan) is channel 0, stored last in B, G, R.
    for (uint32_t x = 0; x < width; ++x, out += 3) out[2 - k] = samples[x * step];
  }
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
  const size_t rowBytes = static_cast<size_t>(header.width) * bytesPerSample;
  const uint64_t channelBytes = uint64_t{rowBytes} * header.height;

  // A file far too short for its stated size is refused before anything is read:
  // raw data needs every byte, PackBits at least 2 bytes per 128.
  const uint64_t needed = channelBytes * n;
  const uint64_t left = BytesLeft(io);
  if (compression == kCompressionRaw ? needed > left : needed / 64 > left) return false;

  // Each channel is read a row at a time straight into the picture; a fourth channel
  // of an RGB document (alpha) is read and dropped.
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
  if (!row) return false;
  if (compression == kCompressionPackBits && !PicloPsdReadByteCounts(header, io)) return false;
  for (int k = 0; k < n; ++k) {
    CPackBitsReader packed(io, channelBytes);
    for (uint32_t y = 0; y < header.height; ++y) {
      const bool read = compression == kCompressionPackBits ? packed.Read(row.get(), rowBytes)
                                                            : io->Read(row.get(), static_cast<uint32_t>(rowBytes));
      if (!read) return false;
      // 16-bit samples are big-endian: the first byte of each is the high byte.
      StoreChannelRow(image->GetPixelAddress(0, y), row.get(), bytesPerSample, header.width, header.mode, k);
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
