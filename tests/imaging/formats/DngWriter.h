#pragma once
// DNG files written over libtiff (no tool on the machine makes them), with the tags a raw
// developer needs and, on request, what a camera writes besides.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tomelet::test {

struct DngRecipe {
  bool linear = false;     // three samples per pixel instead of an RGGB mosaic
  uint16_t orientation = 1;
  uint32_t width = 64, height = 48;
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
