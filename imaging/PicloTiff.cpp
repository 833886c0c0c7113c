// TIFF through libtiff, first image only. Two roads: colour images (RGB, YCbCr, CMYK,
// LogL/LogLuv) go through the library's RGBA reader, band by band, into a 24-bit picture;
// everything else is read band by band (strips, or a row of tiles) into a 1-, 4- or
// 8-bit picture with a colour table made here, or, for CIELab, converted here to 24 bits.
// Tall strips of codecs that decode row by row are read a scanline at a time on the band
// road, and for 8-bit RGB on the other, so that no strip is ever held whole.

#include <tiffio.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"

namespace {

IPicloIO* Stream(thandle_t handle) { return static_cast<IPicloIO*>(handle); }

tmsize_t PicloTiffReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  if (size < 0 || size > INT32_MAX) return 0;
  return Stream(handle)->Read(buffer, static_cast<uint32_t>(size)) ? size : 0;
}

tmsize_t PicloNullWriteProc(thandle_t, void*, tmsize_t) { return 0; }

// Positions beyond what the stream's 32 bits can address are refused, never wrapped.
toff_t PicloTiffSeekProc(thandle_t handle, toff_t offset, int whence) {
  IPicloIO* io = Stream(handle);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = io->Tell();
  if (whence == SEEK_END) base = io->GetSize();
  const auto delta = static_cast<int64_t>(offset);
  if (base < 0 || delta > INT32_MAX || delta < -static_cast<int64_t>(INT32_MAX)) return static_cast<toff_t>(-1);
  const int64_t target = base + delta;
  if (target < 0 || target > INT32_MAX) return static_cast<toff_t>(-1);
  const int32_t pos = io->Seek(static_cast<int32_t>(target), 0);
  return pos < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(pos);
}

int PicloNullCloseProc(thandle_t) { return 0; }

toff_t PicloTiffSizeProc(thandle_t handle) {
  const int32_t size = Stream(handle)->GetSize();
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

int PicloNullMapProc(thandle_t, void**, toff_t*) { return 0; }
void PicloNullUnmapProc(thandle_t, void*, toff_t) {}

// The library's messages are dropped for this handle only; returning 1 keeps them from
// the process-wide handlers too.
int PicloTiffSilentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

constexpr uint16_t kPhotometricLogL = 32844;
constexpr uint16_t kPhotometricLogLuv = 32845;

struct TiffTags {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samples = 1;
  uint16_t bits = 1;
  uint32_t bandHeight = 0xFFFFFFFF;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
};

bool TakesRgbaRoad(const TiffTags& t) {
  // RGB below 8 bits also goes this way: the library reads what it can, and refuses
  // what it cannot, where the band road would misread the packed samples.
  return t.photometric == PHOTOMETRIC_RGB || t.photometric == PHOTOMETRIC_YCBCR ||
         t.photometric == PHOTOMETRIC_SEPARATED || t.photometric == kPhotometricLogL ||
         t.photometric == kPhotometricLogLuv;
}

// Rows of the RGBA raster read at a time: whole strips (or rows of tiles), so that
// each is decoded once, and at least this many rows where strips are short.
constexpr uint32_t kRgbaBandRows = 64;

// libtiff turns the picture upside down for the orientations that start at the
// bottom (3, 4, 7 and 8) when asked for the top row first.
bool FlipsVertically(uint16_t orientation) {
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

// Strips taller than a band that such a codec decodes are read a scanline at a time.
bool ReadsByScanlines(TIFF* tif, uint32_t rowsPerStrip, uint64_t lineBytes) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  return !TIFFIsTiled(tif) && rowsPerStrip > kRgbaBandRows && PicloTiffDecodesByRows(compression) &&
         static_cast<uint64_t>(TIFFScanlineSize64(tif)) == lineBytes;
}

// 8-bit RGB, top row first: what the RGBA reader gives is the samples themselves, so a
// tall strip can be read by scanlines into the picture with the same result.
int ReadRgbScanlines(CPicloImage* image, TIFF* tif, const TiffTags& t) {
  if (!image->Create(t.width, t.height, 24, 0, nullptr)) return 0;
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(t.width) * 3]);
  if (!line) return 0;
  for (uint32_t y = 0; y < t.height; ++y) {
    if (TIFFReadScanline(tif, line.get(), y, 0) < 0) return 0;
    uint8_t* out = image->GetPixelAddress(0, y);
    const uint8_t* in = line.get();
    for (uint32_t x = 0; x < t.width; ++x, out += 3, in += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return 1;
}

bool IsPlainRgb(TIFF* tif, const TiffTags& t) {
  uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return t.photometric == PHOTOMETRIC_RGB && t.bits == 8 && t.samples == 3 && planar == PLANARCONFIG_CONTIG &&
         orientation == ORIENTATION_TOPLEFT;
}

struct RgbaReader {
  TIFFRGBAImage img;
  bool begun = false;
  ~RgbaReader() {
    if (begun) TIFFRGBAImageEnd(&img);
  }
};

// The library's RGBA reader, a band of whole strips (or tile rows) at a time into a
// raster of that band, each band then stored as B, G, R. The picture is the one the
// reader gives for the whole image at once, with the top row first.
int ReadRgba(CPicloImage* image, TIFF* tif, const TiffTags& t) {
  if (IsPlainRgb(tif, t) && ReadsByScanlines(tif, t.bandHeight, uint64_t{t.width} * 3))
    return ReadRgbScanlines(image, tif, t);
  if (!image->Create(t.width, t.height, 24, 0, nullptr)) return 0;
  // libtiff 4.5.0 refuses uncompressed tiles in its RGBA reader unless its raw buffer is
  // exactly one tile, which it only is for memory-mapped files (its own buffer is
  // rounded up to 1 KiB): hand it a buffer of exactly that size. It stays ours and
  // outlives every read of this decode.
  std::unique_ptr<uint8_t[]> tileBuffer;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  uint32_t unit = 0;  // rows that are decoded together: a strip or a row of tiles
  if (TIFFIsTiled(tif)) {
    if (compression == COMPRESSION_NONE) {
      const tmsize_t tileSize = TIFFTileSize(tif);
      if (tileSize <= 0 || tileSize > static_cast<tmsize_t>(kPicloMaxImageBytes)) return 0;
      tileBuffer.reset(new (std::nothrow) uint8_t[tileSize]);
      if (!tileBuffer || !TIFFReadBufferSetup(tif, tileBuffer.get(), tileSize)) return 0;
    }
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  if (unit == 0 || unit > t.height) unit = t.height;
  const uint32_t band = unit >= kRgbaBandRows ? unit : (kRgbaBandRows + unit - 1) / unit * unit;
  std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[static_cast<size_t>(t.width) * std::min(band, t.height)]);
  if (!raster) return 0;

  RgbaReader reader;
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&reader.img, tif, 1, message)) return 0;
  reader.begun = true;
  reader.img.req_orientation = ORIENTATION_TOPLEFT;
  if (reader.img.width != t.width || reader.img.height != t.height) return 0;
  const bool flipped = FlipsVertically(reader.img.orientation);
  for (uint32_t row = 0; row < t.height; row += band) {
    const uint32_t n = std::min(band, t.height - row);
    reader.img.row_offset = static_cast<int>(row);
    reader.img.col_offset = 0;
    if (!TIFFRGBAImageGet(&reader.img, raster.get(), t.width, n)) return 0;
    // A flipped picture is flipped within the band too: the band's rows come last.
    const uint32_t top = flipped ? t.height - row - n : row;
    for (uint32_t y = 0; y < n; ++y) {
      const uint32_t* in = raster.get() + static_cast<size_t>(y) * t.width;
      uint8_t* out = image->GetPixelAddress(0, top + y);
      for (uint32_t x = 0; x < t.width; ++x, out += 3) {
        const uint32_t abgr = in[x];  // alpha dropped, not composited
        out[0] = static_cast<uint8_t>(TIFFGetB(abgr));
        out[1] = static_cast<uint8_t>(TIFFGetG(abgr));
        out[2] = static_cast<uint8_t>(TIFFGetR(abgr));
      }
    }
  }
  return 1;
}

// CIELab (L 0..255, a and b signed) to sRGB with a D65 white; the cube is used down to
// black, so L 0 gives a dark grey rather than black.
void LabToBgr(uint8_t l, int8_t a, int8_t b, uint8_t* out) {
  const double fy = (l / 2.55 + 16) / 116;
  const double fx = fy + a * 0.002;
  const double fz = fy - b * 0.005;
  const double X = fx * fx * fx * 0.95047;
  const double Y = fy * fy * fy;
  const double Z = fz * fz * fz * 1.0883;
  const double rgb[3] = {3.240479 * X - 1.53715 * Y - 0.498535 * Z,
                         -0.969256 * X + 1.875992 * Y + 0.041556 * Z,
                         0.055648 * X - 0.204043 * Y + 1.057311 * Z};
  for (int c = 0; c < 3; ++c) {
    double v = rgb[c];
    v = v > 0.00304 ? 1.055 * std::pow(v, 0.41667) - 0.055 : 12.92 * v;
    double byte = std::trunc(255 * v);
    if (!(byte >= 0)) byte = 0;  // NaN included
    if (byte > 255) byte = 255;
    out[2 - c] = static_cast<uint8_t>(byte);
  }
}

struct BandLayout {
  uint16_t depth = 0;
  uint32_t colors = 0;
  uint16_t samples = 1;     // samples per pixel in the band buffer (plane 0 only when separate)
  uint32_t lineBytes = 0;   // S: bytes per band-buffer row
};

// The colour table of the band road: grey ramps, the file's palette, or black.
bool MakeColorTable(TIFF* tif, const TiffTags& t, const BandLayout& b, PicloRgbQuad* table) {
  const bool grey = t.photometric == PHOTOMETRIC_MINISWHITE || t.photometric == PHOTOMETRIC_MINISBLACK;
  const bool minIsBlack = t.photometric == PHOTOMETRIC_MINISBLACK;
  if (grey && b.depth == 1) {
    table[minIsBlack ? 1 : 0] = {255, 255, 255, 0};
  } else if (grey) {
    const uint32_t step = 255 / (b.colors - 1);
    for (uint32_t e = 0; e < b.colors; ++e) {
      auto v = static_cast<uint8_t>(minIsBlack ? e * step : 255 - e * step);
      table[e] = {v, v, v, 0};
    }
  } else if (t.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red, *green, *blue;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    const uint32_t entries = 1u << t.bits;
    bool sixteen = false;
    for (uint32_t e = 0; e < entries; ++e) sixteen |= red[e] > 255 || green[e] > 255 || blue[e] > 255;
    auto component = [sixteen](uint16_t v) {
      return static_cast<uint8_t>(sixteen ? v * 255u / 65535u : v);
    };
    for (uint32_t e = 0; e < entries; ++e)
      table[e] = {component(blue[e]), component(green[e]), component(red[e]), 0};
  }
  return true;
}

// One band row into image row y: packed indices copied as they are, grey with alpha
// reduced to its grey sample, three or more samples converted from CIELab.
void StoreRow(CPicloImage* image, uint8_t* src, uint32_t y, const TiffTags& t, const BandLayout& b) {
  const uint32_t width = t.width;
  if (t.bits == 16)  // keep the high byte of each little-endian sample, in place
    for (size_t k = 0; k < static_cast<size_t>(width) * b.samples; ++k) src[k] = src[2 * k + 1];
  uint8_t* out = image->GetPixelAddress(0, y);
  if (b.samples == 1) {
    const size_t bytes = b.depth == 1 ? (width + 7) / 8 : b.depth == 4 ? (width + 1) / 2 : width;
    std::memcpy(out, src, bytes);
  } else if (b.samples == 2) {
    for (uint32_t x = 0; x < width; ++x) out[x] = src[x * 2];
  } else {
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      const uint8_t* s = src + static_cast<size_t>(x) * b.samples;
      LabToBgr(s[0], static_cast<int8_t>(s[1]), static_cast<int8_t>(s[2]), out);
    }
  }
}

int ReadBands(CPicloImage* image, TIFF* tif, const TiffTags& t) {
  BandLayout b;
  const bool grey = t.photometric == PHOTOMETRIC_MINISWHITE || t.photometric == PHOTOMETRIC_MINISBLACK;
  if (t.bits == 1 && grey) b = {1, 2};
  else if (t.bits == 4) b = {4, 16};
  else if (t.bits == 8 || (t.bits == 16 && grey)) b = {8, 256};
  else return 0;

  // With separate planes the band road reads plane 0, which holds one sample.
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
  b.samples = planar == PLANARCONFIG_SEPARATE ? 1 : t.samples;
  if (planar == PLANARCONFIG_SEPARATE && t.samples >= 3) return 0;
  // Grey with alpha and CIELab are read a whole byte per sample: packed samples below
  // 8 bits would be misread (and read past the row).
  if (b.samples >= 2 && b.depth != 8) return 0;
  if (b.samples == 0) return 0;

  const uint64_t lineBytes = (static_cast<uint64_t>(b.samples) * t.bits * t.width + 7) / 8;
  if (!CPicloImage::FitsLimits(t.width, t.height, b.samples >= 3 ? 24 : b.depth) ||
      lineBytes > kPicloMaxImageBytes)
    return 0;
  b.lineBytes = static_cast<uint32_t>(lineBytes);

  PicloRgbQuad table[256] = {};
  if (!MakeColorTable(tif, t, b, table)) return 0;
  if (b.samples >= 3) {
    if (!image->Create(t.width, t.height, 24, 0, nullptr)) return 0;
  } else if (!image->Create(t.width, t.height, b.depth, b.colors, table)) {
    return 0;
  }

  const bool tiled = TIFFIsTiled(tif);
  uint32_t tileWidth = 0, bandHeight = t.bandHeight;
  if (tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
                !TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight)))
    return 0;
  if (bandHeight == 0 || (tiled && tileWidth == 0)) return 0;
  if (bandHeight > t.height) bandHeight = t.height;

  tmsize_t tileSize = 0, tileRowBytes = 0;
  std::unique_ptr<uint8_t[]> tile;
  if (tiled) {
    tileSize = TIFFTileSize(tif);
    tileRowBytes = TIFFTileRowSize(tif);
    if (tileSize <= 0 || tileRowBytes <= 0 || tileSize > static_cast<tmsize_t>(kPicloMaxImageBytes) ||
        tileRowBytes * static_cast<tmsize_t>(bandHeight) > tileSize)
      return 0;
    tile.reset(new (std::nothrow) uint8_t[tileSize]);
    if (!tile) return 0;
  }
  const bool byScanlines = ReadsByScanlines(tif, bandHeight, b.lineBytes);
  if (byScanlines) bandHeight = 1;
  const uint64_t bandBytes = static_cast<uint64_t>(bandHeight) * b.lineBytes;
  if (bandBytes > 2 * static_cast<uint64_t>(kPicloMaxImageBytes)) return 0;
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[bandBytes]);
  if (!band) return 0;

  for (uint32_t row = 0; row < t.height; row += bandHeight) {
    const uint32_t n = t.height - row < bandHeight ? t.height - row : bandHeight;
    if (tiled) {
      uint64_t offset = 0;
      for (uint32_t x = 0; x < t.width && offset < b.lineBytes; x += tileWidth) {
        if (TIFFReadTile(tif, tile.get(), x, row, 0, 0) != tileSize) return 0;
        const uint64_t bytes = std::min<uint64_t>(tileRowBytes, b.lineBytes - offset);
        for (uint32_t r = 0; r < n; ++r)
          std::memcpy(band.get() + static_cast<size_t>(r) * b.lineBytes + offset,
                      tile.get() + static_cast<size_t>(r) * tileRowBytes, bytes);
        offset += tileRowBytes;
      }
    } else if (byScanlines) {
      if (TIFFReadScanline(tif, band.get(), row, 0) < 0) return 0;
    } else {
      const tmsize_t want = static_cast<tmsize_t>(n) * b.lineBytes;
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), band.get(), want) != want)
        return 0;
    }
    for (uint32_t r = 0; r < n; ++r)
      StoreRow(image, band.get() + static_cast<size_t>(r) * b.lineBytes, row + r, t, b);
  }
  return 1;
}

// Entry counts of the strip (or tile) offset and byte-count tags, as the directory
// itself gives them; 0 for a tag it lacks.
struct StripArrayCounts {
  uint64_t offsets = 0;
  uint64_t byteCounts = 0;
  uint64_t firstByteCount = 0;  // the value itself when the byte counts are one entry
  uint64_t rowsPerStrip = UINT64_MAX;  // as the file gives it, before libtiff cuts strips
};

// Read straight from the file: libtiff pads an array shorter than the number of
// strips with zeros (and may estimate the byte counts that are missing), so it can no
// longer tell a missing entry from a real one. False when the directory cannot be read.
bool ReadStripArrayCounts(TIFF* tif, StripArrayCounts& counts) {
  IPicloIO* io = Stream(TIFFClientdata(tif));
  const bool big = TIFFIsBigTIFF(tif) != 0;
  const bool bigEndian = TIFFIsBigEndian(tif) != 0;
  auto value = [bigEndian](const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
  };
  const uint64_t directory = TIFFCurrentDirOffset(tif);
  const int32_t saved = io->Tell();
  const int countBytes = big ? 8 : 2;
  const int entryBytes = big ? 20 : 12;
  uint8_t raw[20];
  bool ok = directory <= INT32_MAX && io->Seek(static_cast<int32_t>(directory), 0) >= 0 &&
            io->Read(raw, static_cast<uint32_t>(countBytes));
  // libtiff has read this directory already: its entry count is sane; the cap only
  // bounds the walk.
  const uint64_t entries = ok ? std::min<uint64_t>(value(raw, countBytes), 65535) : 0;
  const bool tiled = TIFFIsTiled(tif) != 0;
  for (uint64_t i = 0; ok && i < entries; ++i) {
    ok = io->Read(raw, static_cast<uint32_t>(entryBytes));
    if (!ok) break;
    const auto tag = static_cast<uint16_t>(value(raw, 2));
    const uint64_t count = value(raw + 4, big ? 8 : 4);
    if (tag == (tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS)) counts.offsets = count;
    // One integer stands in the entry itself, at the start of its value field.
    const auto type = static_cast<uint16_t>(value(raw + 2, 2));
    const int size = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : type == TIFF_LONG8 ? 8 : 0;
    const bool inlineValue = count == 1 && size > 0 && size <= (big ? 8 : 4);
    const uint64_t single = inlineValue ? value(raw + (big ? 12 : 8), size) : 0;
    if (tag == (tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS)) {
      counts.byteCounts = count;
      counts.firstByteCount = single;
    }
    if (tag == TIFFTAG_ROWSPERSTRIP && inlineValue) counts.rowsPerStrip = single;
  }
  io->Seek(saved, 0);
  return ok;
}

// The one strip that libtiff cuts up: the file's own single uncompressed strip, whose
// byte count covers the whole picture. A file that declares several strips but gives
// one entry is not cut up; its later strips would come from libtiff's padding.
bool IsOneStripCutUp(TIFF* tif, const StripArrayCounts& counts) {
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
  uint32_t height = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (compression != COMPRESSION_NONE || planar != PLANARCONFIG_CONTIG || height == 0 ||
      counts.rowsPerStrip < height)
    return false;
  const uint64_t picture = TIFFVStripSize64(tif, height);
  return picture > 0 && counts.firstByteCount >= picture;
}

// Every strip (or tile) must have its own offset and byte count: one without would be
// read from wherever libtiff's padding points, and garbage would pass for the page. A
// directory without any byte counts is left to libtiff, which works them out from the
// offsets, as it has always done for old writers.
bool HasEveryStripEntry(TIFF* tif) {
  StripArrayCounts counts;
  if (!ReadStripArrayCounts(tif, counts)) return false;
  const uint64_t strips = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  // libtiff cuts one large uncompressed strip into strips of its own, all taken from
  // that strip's one offset and byte count.
  if (!TIFFIsTiled(tif) && counts.offsets == 1 && counts.byteCounts == 1 && strips > 1)
    return IsOneStripCutUp(tif, counts);
  return counts.offsets >= strips && (counts.byteCounts == 0 || counts.byteCounts >= strips);
}

}  // namespace

bool PicloTiffDecodesByRows(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
      return true;
    default:
      return false;
  }
}

int PicloReadTiff(CPicloImage* image, TIFF* tif) {
  TiffTags t;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.bandHeight);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  if (!HasEveryStripEntry(tif)) return 0;
  return TakesRgbaRoad(t) ? ReadRgba(image, tif, t) : ReadBands(image, tif, t);
}

int PicloLoadTiff(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return 0;
  TIFFOpenOptionsSetErrorHandlerExtR(options, PicloTiffSilentHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, PicloTiffSilentHandler, nullptr);
  // No single allocation of the library may exceed what a whole picture may take.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kPicloMaxImageBytes));
  TIFF* tif = TIFFClientOpenExt("tiff image", "r", io, PicloTiffReadProc, PicloNullWriteProc,
                                PicloTiffSeekProc, PicloNullCloseProc, PicloTiffSizeProc,
                                PicloNullMapProc, PicloNullUnmapProc, options);
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) return 0;
  int result = PicloReadTiff(image, tif);
  TIFFClose(tif);
  return result;
}
