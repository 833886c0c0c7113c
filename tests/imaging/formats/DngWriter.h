#pragma once
// DNG files written over libtiff (no tool on the machine makes them), with the tags a raw
// developer needs and, on request, what a camera writes besides.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tomelet::test {

struct DngRecipe {
  bool linear = false;     // three samples per pixel instead of an RGGB mosaic
  // Three 8-bit samples per pixel in baseline JPEG tiles (compression 34892), as raw
  // converters write a lossy DNG; the tiles are coded by libjpeg.
  bool lossy = false;
  // Bytes of junk put before the first Huffman table marker of each lossy tile: a JPEG
  // decoder warns about them and goes on.
  uint32_t strayBytes = 0;
  uint16_t orientation = 1;
  uint32_t width = 64, height = 48;
  // DefaultScale's horizontal factor (the vertical is 1): pixels this many times as wide
  // as high, which a developer stretches the picture to square.
  float pixelWidth = 1;
  bool dngVersion = true;  // without it the file is a plain TIFF
  // What a camera writes besides the picture: the make (which steers the raw parser to
  // the maker's own notes), dates, an EXIF and a GPS directory, a colour profile.
  const char* make = "Tomelet";
  bool dateTime = false;       // tag 306 of the first directory
  bool exifDate = false;       // DateTimeOriginal in an EXIF directory
  std::vector<uint8_t> makerNote;  // in the EXIF directory, when not empty
  bool gps = false;
  bool iccProfile = false;
};

// Left half saturated, right half at a quarter of the white level.
bool WriteDng(const std::filesystem::path& path, const DngRecipe& recipe);

}  // namespace tomelet::test
