#include "tests/imaging/formats/DngWriter.h"

#include <tiffio.h>

#include <cstring>

namespace tomelet::test {
namespace {

constexpr uint16_t kPhotometricLinearRaw = 34892;

// A profile header that holds together (size, "acsp", version 4) and no tags.
std::vector<uint8_t> SmallIccProfile() {
  std::vector<uint8_t> icc(132, 0);
  auto be32 = [&icc](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) icc[at + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
  };
  be32(0, 132);
  be32(8, 0x04300000);
  std::memcpy(&icc[12], "mntrRGB XYZ ", 12);
  std::memcpy(&icc[36], "acsp", 4);
  return icc;
}

// The EXIF and GPS directories of the first one, written after it and pointed to from
// it (libtiff writes a custom directory only beside a written main one).
bool WriteCameraDirectories(TIFF* tif, const DngRecipe& recipe) {
  uint64_t exifOffset = 0, gpsOffset = 0;
  if (recipe.exifDate || !recipe.makerNote.empty()) {
    if (TIFFCreateEXIFDirectory(tif) != 0) return false;
    if (recipe.exifDate) TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, "2024:05:17 14:03:59");
    if (!recipe.makerNote.empty())
      TIFFSetField(tif, EXIFTAG_MAKERNOTE, static_cast<uint32_t>(recipe.makerNote.size()), recipe.makerNote.data());
    const bool written = TIFFWriteCustomDirectory(tif, &exifOffset) != 0;
    TIFFFreeDirectory(tif);
    if (!written) return false;
  }
  if (recipe.gps) {
    if (TIFFCreateGPSDirectory(tif) != 0) return false;
    const uint8_t version[4] = {2, 3, 0, 0};
    TIFFSetField(tif, GPSTAG_VERSIONID, version);
    TIFFSetField(tif, GPSTAG_LATITUDEREF, "N");
    const double latitude[3] = {37, 33, 59.5};
    TIFFSetField(tif, GPSTAG_LATITUDE, latitude);
    TIFFSetField(tif, GPSTAG_DATESTAMP, "2024:05:17");
    const bool written = TIFFWriteCustomDirectory(tif, &gpsOffset) != 0;
    TIFFFreeDirectory(tif);
    if (!written) return false;
  }
  if (exifOffset == 0 && gpsOffset == 0) return true;
  if (!TIFFSetDirectory(tif, 0)) return false;
  if (exifOffset != 0) TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
  if (gpsOffset != 0) TIFFSetField(tif, TIFFTAG_GPSIFD, gpsOffset);
  return TIFFWriteDirectory(tif) != 0;
}

uint16_t SampleAt(uint32_t x, uint32_t width) { return x < width / 2 ? 65535 : 16384; }

}  // namespace

bool WriteDng(const std::filesystem::path& path, const DngRecipe& recipe) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  const uint16_t samples = recipe.linear ? 3 : 1;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, recipe.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, recipe.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, recipe.linear ? kPhotometricLinearRaw : PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, recipe.height);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, recipe.orientation);
  TIFFSetField(tif, TIFFTAG_MAKE, recipe.make);
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
  if (recipe.dngVersion) {
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Tomelet Test Camera");
    if (!recipe.linear) {
      const uint16_t dim[2] = {2, 2};
      const uint8_t rggb[4] = {0, 1, 1, 2};
      TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dim);
      TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, rggb);
      const uint8_t planes[3] = {0, 1, 2};
      TIFFSetField(tif, TIFFTAG_CFAPLANECOLOR, 3, planes);
      TIFFSetField(tif, TIFFTAG_CFALAYOUT, 1);
    }
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    const float neutral[3] = {1, 1, 1};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    const uint32_t white = 65535;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  }
  if (recipe.dateTime) TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:17 14:03:59");
  const std::vector<uint8_t> icc = SmallIccProfile();
  if (recipe.iccProfile) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
  std::vector<uint16_t> row(size_t{recipe.width} * samples);
  bool ok = true;
  for (uint32_t y = 0; y < recipe.height && ok; ++y) {
    for (uint32_t x = 0; x < recipe.width; ++x)
      for (uint16_t s = 0; s < samples; ++s) row[x * samples + s] = SampleAt(x, recipe.width);
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  const bool customDirectories = recipe.exifDate || !recipe.makerNote.empty() || recipe.gps;
  if (ok && customDirectories) ok = TIFFWriteDirectory(tif) != 0 && WriteCameraDirectories(tif, recipe);
  TIFFClose(tif);
  return ok;
}

}  // namespace tomelet::test
