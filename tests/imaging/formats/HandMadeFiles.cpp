/*
 * Assembles GIF, BMP, TGA and PSD files byte by byte with the PutLE and PutBE helpers. MakeGif
 * writes, in order: the header and logical screen, the global table, an optional graphic control
 * extension and the caller's raw extension blocks. Then, for each frame, it writes an image
 * descriptor, a local table and the LZW data from PackLzw, followed by the trailer. The other
 * builders write a fixed header and append the caller's table and pixel bytes unchanged, so a test
 * can hand a decoder any inconsistency it wants.
 */
#include "tests/imaging/formats/HandMadeFiles.h"

#include <cstring>

#include "tests/imaging/formats/FormatTestUtil.h"

namespace tomelet::test {
namespace {

void PutColors(std::vector<uint8_t>& out, const std::vector<Rgb>& colors) {
  // Three bytes per entry, in R, G, B order, with no padding.
  for (const Rgb& c : colors) out.insert(out.end(), {c.r, c.g, c.b});
}

// Size field of a table of n entries: n = 2^(field + 1).
uint8_t TableField(size_t n) {
  // The smallest field with 2^(field + 1) >= n: 256 entries give 7, 4 give 1, and 0 to 2 give 0.
  uint8_t field = 0;
  while ((2u << field) < n) ++field;
  return field;
}

// LZW data made only of literal codes, with a clear code whenever the table would
// make the code size grow: valid for every decoder, and simple to write.
std::vector<uint8_t> PackLzw(const GifFrame& frame) {
  const int m = frame.minCodeSize;
  // Codes are packed least significant bit first into acc and flushed a byte at a time. The code
  // size stays m + 1 because a clear comes before the decoder's table can grow.
  const int clear = 1 << m, end = clear + 1;
  const int codeSize = m + 1;
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += codeSize;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  // With m = 8: 9-bit codes, and room = 512 - 258 = 254 literals per clear.
  const int room = (1 << codeSize) - (clear + 2);  // literals before the size would grow
  // Starting at room puts a clear code before the first index.
  int sinceClear = room;
  for (uint8_t index : frame.indices) {
    if (sinceClear >= room) {
      put(clear);
      sinceClear = 0;
    }
    // Masked to m bits, so every code is a literal; with m = 2, index 5 is written as 1.
    put(index & ((1 << m) - 1));
    ++sinceClear;
  }
  if (frame.endCode) put(end);
  // Leftover bits go out in a last byte, with zeros above them.
  if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));

  // The minimum code size byte, then sub-blocks of at most 255 bytes, each led by its length, then
  // a zero-length terminator; 600 bytes become blocks of 255, 255 and 90.
  std::vector<uint8_t> out{static_cast<uint8_t>(m)};
  for (size_t at = 0; at < bytes.size(); at += 255) {
    size_t n = std::min<size_t>(255, bytes.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

}  // namespace

std::vector<Rgb> RampColors(int n) {
  std::vector<Rgb> colors;
  for (int i = 0; i < n; ++i)
    colors.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
  return colors;
}

std::vector<uint8_t> MakeGif(const GifFile& gif) {
  std::vector<uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
  PutLE16(out, gif.screenWidth);
  PutLE16(out, gif.screenHeight);
  // Bit 0x80 flags a global table and the low three bits give its size; colour resolution and sort
  // flag stay 0.
  out.push_back(gif.globalColors.empty() ? 0 : 0x80 | TableField(gif.globalColors.size()));
  out.push_back(gif.background);
  // Pixel aspect ratio byte, 0.
  out.push_back(0);
  PutColors(out, gif.globalColors);
  // The trailer then stands before every extension and image.
  if (gif.trailerFirst) out.push_back(0x3B);
  // A single graphic control extension, written only for a transparent index or a nonzero
  // disposal. Disposal goes in bits 2 to 4 and the transparency flag in bit 0, with a zero delay,
  // then the block terminator.
  if (gif.transparentIndex || gif.disposal) {
    out.insert(out.end(), {0x21, 0xF9, 4});
    out.push_back(static_cast<uint8_t>((gif.disposal << 2) | (gif.transparentIndex ? 1 : 0)));
    PutLE16(out, 0);
    out.push_back(static_cast<uint8_t>(gif.transparentIndex.value_or(0)));
    out.push_back(0);
  }
  for (const auto& extension : gif.extensions) out.insert(out.end(), extension.begin(), extension.end());
  for (const GifFrame& frame : gif.frames) {
    out.push_back(0x2C);
    PutLE16(out, static_cast<uint32_t>(frame.left));
    PutLE16(out, static_cast<uint32_t>(frame.top));
    PutLE16(out, static_cast<uint32_t>(frame.width));
    PutLE16(out, static_cast<uint32_t>(frame.height));
    // 0x40 flags interlaced rows; a local table is flagged and sized like the global one.
    uint8_t packed = frame.interlaced ? 0x40 : 0;
    if (!frame.localColors.empty()) packed |= 0x80 | TableField(frame.localColors.size());
    out.push_back(packed);
    PutColors(out, frame.localColors);
    std::vector<uint8_t> data = PackLzw(frame);
    out.insert(out.end(), data.begin(), data.end());
  }
  out.push_back(0x3B);
  return out;
}

std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                             const std::vector<uint8_t>& data, uint32_t colors,
                             std::optional<uint32_t> dataOffset) {
  // By default: 14-byte file header, 40-byte info header, then 4 bytes per colour; 256 colours
  // give 1078.
  const uint32_t offset = dataOffset.value_or(54 + colors * 4);
  std::vector<uint8_t> out{'B', 'M'};
  PutLE32(out, offset + static_cast<uint32_t>(data.size()));
  PutLE32(out, 0);
  PutLE32(out, offset);
  PutLE32(out, 40);
  PutLE32(out, static_cast<uint32_t>(width));
  PutLE32(out, static_cast<uint32_t>(height));
  PutLE16(out, 1);
  PutLE16(out, bitCount);
  PutLE32(out, compression);
  // Image size, both resolutions, colours used and important colours, all 0.
  for (int i = 0; i < 5; ++i) PutLE32(out, 0);
  for (uint32_t i = 0; i < colors; ++i) {
    const auto v = static_cast<uint8_t>(i);
    out.insert(out.end(), {v, v, v, 0});
  }
  // Zeros fill up to an offset past the table. An offset inside the headers cuts nothing, so the
  // data still follows the table.
  out.resize(std::max<size_t>(out.size(), offset), 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> MakeTga(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth,
                             uint8_t descriptor, const std::vector<uint8_t>& colorMap,
                             uint16_t firstEntry, uint16_t mapLength, uint8_t entrySize,
                             const std::vector<uint8_t>& data) {
  // ID length 0; the colour map type is 1 only when mapLength is nonzero. The map bytes are taken
  // as given, whatever mapLength and entrySize say.
  std::vector<uint8_t> out{0, static_cast<uint8_t>(mapLength ? 1 : 0), imageType};
  PutLE16(out, firstEntry);
  PutLE16(out, mapLength);
  out.push_back(entrySize);
  // X and Y origin, both 0.
  PutLE32(out, 0);
  PutLE16(out, width);
  PutLE16(out, height);
  out.push_back(depth);
  out.push_back(descriptor);
  out.insert(out.end(), colorMap.begin(), colorMap.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> MakePsd(uint16_t channels, uint32_t width, uint32_t height, uint16_t mode,
                             uint16_t compression, const std::vector<uint8_t>& data,
                             uint16_t version, uint16_t depth) {
  std::vector<uint8_t> out{'8', 'B', 'P', 'S'};
  PutBE16(out, version);
  // Six reserved zero bytes.
  out.insert(out.end(), 6, 0);
  PutBE16(out, channels);
  // Height comes before width.
  PutBE32(out, height);
  PutBE32(out, width);
  PutBE16(out, depth);
  PutBE16(out, mode);
  // Lengths of the colour mode data, image resources and layer and mask sections, each 0.
  for (int section = 0; section < 3; ++section) PutBE32(out, 0);
  PutBE16(out, compression);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace tomelet::test
