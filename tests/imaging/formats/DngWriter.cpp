/*
 * Writes small DNG or plain TIFF files with libtiff, as a DngRecipe asks, for the decoder tests.
 * WriteDng sets the main tags, then writes the pixels: a 16-bit strip of mosaic or three-sample
 * data, or ready-made JPEG tiles. The pixels are the same everywhere: the left half at full level
 * and the right half at one quarter. When EXIF or GPS data is asked for, the main directory is
 * written first, then each custom directory. Finally the first directory is reopened to point at
 * them and rewritten, because their offsets exist only once they are written.
 */
#include "tests/imaging/formats/DngWriter.h"

#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tomelet::test {
namespace {

// Used as the photometric tag of three-sample files (linear or lossy) in place of CFA.
constexpr uint16_t kPhotometricLinearRaw = 34892;

// A profile header that holds together (size, "acsp", version 4) and no tags.
std::vector<uint8_t> SmallIccProfile() {
  // An ICC header is 128 bytes and the tag count 4 more. The count stays zero, so 132 bytes is the
  // whole profile.
  std::vector<uint8_t> icc(132, 0);
  auto be32 = [&icc](size_t at, uint32_t v) {
    // ICC fields are big-endian: most significant byte first.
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
  // The maker note lives in the EXIF directory, so either request creates it.
  if (recipe.exifDate || !recipe.makerNote.empty()) {
    if (TIFFCreateEXIFDirectory(tif) != 0) return false;
    if (recipe.exifDate) TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, "2024:05:17 14:03:59");
    if (!recipe.makerNote.empty())
      TIFFSetField(tif, EXIFTAG_MAKERNOTE, static_cast<uint32_t>(recipe.makerNote.size()), recipe.makerNote.data());
    const bool written = TIFFWriteCustomDirectory(tif, &exifOffset) != 0;
    // The custom directory's fields are released before the next directory is made or the main one
    // is reopened.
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
  // The pointer tags can be set only now that the offsets are known, so the main directory is
  // reopened and written again.
  if (!TIFFSetDirectory(tif, 0)) return false;
  if (exifOffset != 0) TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
  if (gpsOffset != 0) TIFFSetField(tif, TIFFTAG_GPSIFD, gpsOffset);
  return TIFFWriteDirectory(tif) != 0;
}

// For width 64, columns 0 to 31 get 65535 and columns 32 to 63 get 16384, about a quarter of
// white.
uint16_t SampleAt(uint32_t x, uint32_t width) { return x < width / 2 ? 65535 : 16384; }

constexpr uint16_t kCompressionLossyJpeg = 34892;
// A 64 x 48 picture needs 2 x 2 tiles; the bottom row of tiles reaches past row 48.
constexpr uint32_t kLossyTileSide = 32;  // TIFF tiles are multiples of 16 a side

// One tile of the picture (columns past its edge repeat the last one) as a baseline
// JPEG of quality 90.
std::vector<uint8_t> JpegTile(const DngRecipe& recipe, uint32_t left) {
  // The content depends only on the column, so tile rows past the picture's height need no
  // clamping.
  std::vector<uint8_t> rgb(size_t{kLossyTileSide} * kLossyTileSide * 3);
  for (uint32_t y = 0; y < kLossyTileSide; ++y)
    for (uint32_t x = 0; x < kLossyTileSide; ++x) {
      // Columns past the right edge repeat the last column.
      const uint32_t column = std::min(left + x, recipe.width - 1);
      // The top 8 bits of the 16-bit level: 255 or 64.
      const uint8_t sample = static_cast<uint8_t>(SampleAt(column, recipe.width) >> 8);
      for (int c = 0; c < 3; ++c) rgb[(size_t{y} * kLossyTileSide + x) * 3 + c] = sample;
    }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // libjpeg allocates the output buffer itself; it is copied into jpeg below and freed with free.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = cinfo.image_height = kLossyTileSide;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantization tables to baseline values.
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = rgb.data() + size_t{cinfo.next_scanline} * kLossyTileSide * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> jpeg(out, out + outSize);
  std::free(out);
  return jpeg;
}

// count junk bytes put in front of the first Huffman table marker, found by walking
// the markers from the start of the image.
bool InsertBeforeHuffmanTables(std::vector<uint8_t>& jpeg, uint32_t count) {
  // The walk starts after the 2-byte start-of-image marker. Each segment's big-endian length
  // counts its own two bytes but not the marker, so the next marker is at at + 2 + length. The
  // walk stops at the first byte that is not 0xFF, and returns false if no Huffman table was met.
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    if (jpeg[at + 1] == 0xC4) {
      jpeg.insert(jpeg.begin() + static_cast<long>(at), count, 0x5A);
      return true;
    }
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return false;
}

// libtiff computes the tile index from each tile's top-left pixel, and the raw write stores the
// JPEG bytes as they are, without libtiff compressing them. A short write fails the file.
bool WriteLossyTiles(TIFF* tif, const DngRecipe& recipe) {
  for (uint32_t top = 0; top < recipe.height; top += kLossyTileSide)
    for (uint32_t left = 0; left < recipe.width; left += kLossyTileSide) {
      std::vector<uint8_t> jpeg = JpegTile(recipe, left);
      if (recipe.strayBytes > 0 && !InsertBeforeHuffmanTables(jpeg, recipe.strayBytes)) return false;
      const tmsize_t size = static_cast<tmsize_t>(jpeg.size());
      if (TIFFWriteRawTile(tif, TIFFComputeTile(tif, left, top, 0, 0), jpeg.data(), size) != size) return false;
    }
  return true;
}

}  // namespace

bool WriteDng(const std::filesystem::path& path, const DngRecipe& recipe) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  // Linear and lossy files carry three samples a pixel; a Bayer mosaic carries one.
  const uint16_t samples = recipe.linear || recipe.lossy ? 3 : 1;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, recipe.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, recipe.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, recipe.lossy ? 8 : 16);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, recipe.lossy ? kCompressionLossyJpeg : COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 3 ? kPhotometricLinearRaw : PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (recipe.lossy) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kLossyTileSide);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kLossyTileSide);
  } else {
    // Uncompressed pixels go in one strip holding every row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, recipe.height);
  }
  TIFFSetField(tif, TIFFTAG_ORIENTATION, recipe.orientation);
  TIFFSetField(tif, TIFFTAG_MAKE, recipe.make);
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
  // Without the DNG version the file is a plain TIFF, which the decoder is expected to refuse as a
  // DNG.
  if (recipe.dngVersion) {
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Tomelet Test Camera");
    // The mosaic tags describe a 2 x 2 repeat and are written only for one-sample files.
    if (samples == 1) {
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
    // The horizontal default scale tells a developer to widen the output, for example to 128 from
    // 64 when pixelWidth is 2.
    if (recipe.pixelWidth != 1) {
      const float scale[2] = {recipe.pixelWidth, 1};
      TIFFSetField(tif, TIFFTAG_DEFAULTSCALE, scale);
    }
    // The white level matches the sample depth, so the left half is always white.
    const uint32_t white = recipe.lossy ? 255 : 65535;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  }
  if (recipe.dateTime) TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:17 14:03:59");
  const std::vector<uint8_t> icc = SmallIccProfile();
  if (recipe.iccProfile) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
  std::vector<uint16_t> row(size_t{recipe.width} * samples);
  // Lossy files are complete once their tiles are written, and the scanline loop is skipped for
  // them.
  bool ok = !recipe.lossy || WriteLossyTiles(tif, recipe);
  for (uint32_t y = 0; y < recipe.height && ok && !recipe.lossy; ++y) {
    for (uint32_t x = 0; x < recipe.width; ++x)
      for (uint16_t s = 0; s < samples; ++s) row[x * samples + s] = SampleAt(x, recipe.width);
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  const bool customDirectories = recipe.exifDate || !recipe.makerNote.empty() || recipe.gps;
  // With no camera directories, TIFFClose writes the main directory itself.
  if (ok && customDirectories) ok = TIFFWriteDirectory(tif) != 0 && WriteCameraDirectories(tif, recipe);
  TIFFClose(tif);
  return ok;
}

}  // namespace tomelet::test
