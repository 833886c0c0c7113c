#pragma once
// Builders of small hand-made files, so that each test can state exactly the bytes a
// decoder meets: GIF (with its own LZW packing), BMP, TGA and PSD.

#include <cstdint>
#include <optional>
#include <vector>

namespace tomelet::test {

struct Rgb {
  uint8_t r, g, b;
};

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> indices;   // in stored (line) order
  std::vector<Rgb> localColors;   // empty: none
  bool endCode = true;            // false: the data stops without an end code
  int minCodeSize = 8;
};

struct GifFile {
  int screenWidth = 0, screenHeight = 0;
  std::vector<Rgb> globalColors;  // a power of two from 2 to 256 entries, or empty
  uint8_t background = 0;
  std::optional<int> transparentIndex;
  int disposal = 0;
  std::vector<std::vector<uint8_t>> extensions;  // whole extension blocks, before the image
  std::vector<GifFrame> frames;
  bool trailerFirst = false;  // the trailer comes before any image
};

std::vector<uint8_t> MakeGif(const GifFile& gif);
// A colour table of n entries whose entry i is (i, 255 - i, i / 2).
std::vector<Rgb> RampColors(int n);

// A BMP with the 40-byte header: pixel data as given, colour table of `colors` entries
// (entry i is (i, i, i)) unless dataOffset says otherwise.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                             const std::vector<uint8_t>& data, uint32_t colors = 0,
                             std::optional<uint32_t> dataOffset = std::nullopt);

// A TGA: 18-byte header, then the colour map and the pixel data exactly as given.
std::vector<uint8_t> MakeTga(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth,
                             uint8_t descriptor, const std::vector<uint8_t>& colorMap,
                             uint16_t firstEntry, uint16_t mapLength, uint8_t entrySize,
                             const std::vector<uint8_t>& data);

// A PSD of 8-bit channels: the header, three empty sections, the compression value and
// the image data exactly as given.
std::vector<uint8_t> MakePsd(uint16_t channels, uint32_t width, uint32_t height, uint16_t mode,
                             uint16_t compression, const std::vector<uint8_t>& data,
                             uint16_t version = 1, uint16_t depth = 8);

}  // namespace tomelet::test
