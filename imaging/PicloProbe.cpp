#include "imaging/PicloProbe.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloLoad.h"

using namespace tomelet;

namespace {

bool ReadAt(IPicloIO* io, uint32_t offset, void* buffer, uint32_t count) {
  return offset <= 0x7FFFFFFFu && io->Seek(static_cast<int32_t>(offset), 0) >= 0 && io->Read(buffer, count);
}

// Walks the markers to the first frame header.
bool ProbeJpeg(IPicloIO* io, SPicloProbe* p) {
  uint32_t pos = 2;
  // A header far into the file is no picture worth waiting for.
  for (int markers = 0; markers < 1024; ++markers) {
    uint8_t m[4];
    if (!ReadAt(io, pos, m, 2) || m[0] != 0xFF) return false;
    if (m[1] == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (m[1] == 0xD8 || (m[1] >= 0xD0 && m[1] <= 0xD7) || m[1] == 0x01) {
      pos += 2;
      continue;
    }
    if (!io->Read(m + 2, 2)) return false;
    const uint32_t length = GetBE16(m + 2);
    const uint8_t marker = m[1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      uint8_t f[6 + 4 * 3];
      if (!io->Read(f, 6)) return false;
      p->height = GetBE16(f + 1);
      p->width = GetBE16(f + 3);
      p->components = f[5];
      // Progressive, and every multi-scan coding the library buffers whole.
      p->progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      if (p->components <= 4 && io->Read(f + 6, 3 * p->components))
        for (uint32_t c = 0; c < p->components; ++c) {
          p->hSampling[c] = f[6 + 3 * c + 1] >> 4;
          p->vSampling[c] = f[6 + 3 * c + 1] & 15;
        }
      // A sequential file whose first scan lacks a component is buffered whole too.
      pos += 2 + length;
      for (; markers < 1024; ++markers) {
        if (!ReadAt(io, pos, m, 4) || m[0] != 0xFF) break;
        if (m[1] == 0xFF) {
          ++pos;
          continue;
        }
        if (m[1] == 0xDA) {
          uint8_t ns;
          if (io->Read(&ns, 1) && ns < p->components) p->progressive = true;
          break;
        }
        if (m[1] == 0xD9 || GetBE16(m + 2) < 2) break;
        pos += 2 + GetBE16(m + 2);
      }
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) return false;
    pos += 2 + length;
  }
  return false;
}

// Whether the 16 bytes at offset name JPEG XR's 32-bit BGRA pixel format, which the
// decoder delivers as a 32-bit picture (its GUID, 6fddc324-4e03-4bfe-b185-3d77768dc90f,
// as the file stores it).
bool IsJpegXRBgra(IPicloIO* io, uint32_t offset) {
  static constexpr uint8_t kBgra[16] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B,
                                        0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F};
  const int32_t here = io->Tell();
  uint8_t guid[16];
  const bool bgra = ReadAt(io, offset, guid, 16) && std::memcmp(guid, kBgra, 16) == 0;
  io->Seek(here, 0);
  return bgra;
}

// TIFF-family files (TIFF, DNG, JPEG XR): the largest picture named in the first
// directory and, for DNG, in its sub-directories.
bool ProbeTiffFamily(IPicloIO* io, SPicloProbe* p, uint16_t widthTag, uint16_t heightTag) {
  uint8_t h[8];
  if (!ReadAt(io, 0, h, 8)) return false;
  const bool le = h[0] == 'I';
  auto get16 = [le](const uint8_t* b) { return le ? GetLE16(b) : GetBE16(b); };
  auto get32 = [le](const uint8_t* b) { return le ? GetLE32(b) : GetBE32(b); };
  uint32_t queue[16] = {get32(h + 4)};
  size_t queued = 1;
  uint64_t best = 0;
  for (size_t q = 0; q < queued; ++q) {
    uint8_t n[2];
    if (!ReadAt(io, queue[q], n, 2)) continue;
    const uint32_t entries = std::min<uint32_t>(get16(n), 512);
    uint32_t width = 0, height = 0;
    SPicloProbe d = *p;  // this directory's layout
    d.unitHeight = 0xFFFFFFFF;  // no RowsPerStrip: one strip
    uint32_t stripCounts = 0, stripBytes = 0, bitsAt = 0, bitsCount = 0;
    for (uint32_t e = 0; e < entries; ++e) {
      uint8_t entry[12];
      if (!io->Read(entry, 12)) break;
      const uint16_t tag = get16(entry), type = get16(entry + 2);
      const uint32_t count = get32(entry + 4);
      const uint32_t value = type == 3 ? get16(entry + 8) : get32(entry + 8);
      if (tag == widthTag) width = value;
      else if (tag == heightTag) height = value;
      else if (widthTag == 256 && tag == 277) d.components = std::max<uint32_t>(value, 1);
      else if (widthTag == 256 && tag == 258) {
        // Several samples' sizes stand elsewhere once they outgrow the entry.
        if (count * 2 <= 4) d.bits = value;
        else bitsAt = get32(entry + 8), bitsCount = count;
      } else if (widthTag == 256 && tag == 259) d.compression = static_cast<uint16_t>(value);
      else if (widthTag == 256 && tag == 262) d.photometric = static_cast<uint16_t>(value);
      else if (widthTag == 256 && tag == 274) d.orientation = static_cast<uint16_t>(value);
      else if (widthTag == 256 && tag == 278) d.unitHeight = value;
      else if (widthTag == 256 && tag == 279) stripCounts = count, stripBytes = value;
      else if (widthTag == 256 && tag == 284) d.planar = static_cast<uint16_t>(value);
      else if (widthTag == 256 && tag == 322) d.tiled = true, d.unitWidth = value;
      else if (widthTag == 256 && tag == 323) d.tiled = true, d.unitHeight = value;
      else if (widthTag == 0xBC80 && tag == 0xBC01 && count == 16) d.alpha = IsJpegXRBgra(io, get32(entry + 8));
      else if (tag == 330 && type == 4 && count == 1 && queued < 16) queue[queued++] = value;
      else if (tag == 330 && type == 4 && count > 1) {
        // The offsets of several sub-directories stand elsewhere in the file.
        const int32_t here = io->Tell();
        for (uint32_t k = 0; k < count && queued < 16; ++k) {
          uint8_t o[4];
          if (!ReadAt(io, value + 4 * k, o, 4)) break;
          queue[queued++] = get32(o);
        }
        if (io->Seek(here, 0) < 0) break;
      }
    }
    if (uint64_t{width} * height > best) {
      const int32_t here = io->Tell();
      uint8_t b[2];
      if (bitsCount > 0 && ReadAt(io, bitsAt, b, 2)) d.bits = get16(b);
      if (io->Seek(here, 0) < 0) break;
      // A strip is at most the picture's height; a tile is decoded at its full size.
      if (!d.tiled) d.unitWidth = width, d.unitHeight = std::min(d.unitHeight, height);
      d.oneStripBytes = !d.tiled && stripCounts == 1 ? stripBytes : 0;
      best = uint64_t{width} * height;
      *p = d;
      p->width = width;
      p->height = height;
    }
  }
  return best > 0;
}

// A JPEG 2000 codestream's size marker: the picture is the reference grid less its offset.
bool ProbeCodestream(IPicloIO* io, uint32_t at, SPicloProbe* p) {
  uint8_t s[42];
  if (!ReadAt(io, at, s, sizeof s) || GetBE16(s) != 0xFF4F || GetBE16(s + 2) != 0xFF51) return false;
  const uint32_t x = GetBE32(s + 8), y = GetBE32(s + 12), x0 = GetBE32(s + 16), y0 = GetBE32(s + 20);
  const uint32_t tileWidth = GetBE32(s + 24), tileHeight = GetBE32(s + 28);
  const uint32_t tileX0 = GetBE32(s + 32), tileY0 = GetBE32(s + 36);
  if (x <= x0 || y <= y0) return false;
  p->width = x - x0;
  p->height = y - y0;
  p->components = std::max<uint16_t>(GetBE16(s + 40), 1);
  // Every component's precision, up to a bound on the walk.
  p->bits = 1;
  for (uint32_t c = 0; c < std::min<uint32_t>(p->components, 64); ++c) {
    uint8_t z[3];
    if (!io->Read(z, 3)) break;
    p->bits = std::max<uint32_t>(p->bits, (z[0] & 0x7F) + 1u);
  }
  if (tileWidth > 0 && tileHeight > 0 && tileX0 <= x0 && tileY0 <= y0) {
    const uint64_t across = (uint64_t{x} - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t{y} - tileY0 + tileHeight - 1) / tileHeight;
    p->tiled = across * down > 1;
    if (p->tiled) {
      p->unitWidth = std::min(tileWidth, p->width);
      p->unitHeight = std::min(tileHeight, p->height);
    }
  }
  return true;
}

// JP2 boxes: the image header inside the header box, else the codestream itself.
bool ProbeJp2(IPicloIO* io, SPicloProbe* p) {
  uint32_t pos = 0, end = static_cast<uint32_t>(std::max<int32_t>(io->GetSize(), 0));
  for (int boxes = 0; boxes < 64 && pos + 8 <= end; ++boxes) {
    SJp2Box box;
    if (!ReadJp2Box(io, pos, end, &box)) return false;
    if (box.Is("jp2h")) {
      // Step into the super box.
      pos += box.header;
      continue;
    }
    if (box.Is("ihdr")) {
      uint8_t i[10];
      if (!io->Read(i, 10)) return false;
      p->height = GetBE32(i);
      p->width = GetBE32(i + 4);
      p->components = std::max<uint16_t>(GetBE16(i + 8), 1);
    }
    // The decoder takes the whole road for these.
    if (box.Reshapes()) p->reshaped = true;
    if (box.Is("jp2c")) {
      // The codestream tells the tiles and precision; the header box's size stands
      // when it cannot be read.
      SPicloProbe c = *p;
      if (ProbeCodestream(io, pos + box.header, &c)) *p = c;
      return p->width && p->height;
    }
    if (box.length > end - pos) return false;
    pos += static_cast<uint32_t>(box.length);
  }
  return p->width && p->height;
}

// A transparency chunk before the image data gives the decoded picture an alpha
// channel too.
bool PngHasTransparency(IPicloIO* io) {
  uint64_t pos = 8;
  for (int chunks = 0; chunks < 256; ++chunks) {
    uint8_t c[8];
    if (pos > 0x7FFFFFFF || !ReadAt(io, static_cast<uint32_t>(pos), c, 8)) return false;
    if (std::memcmp(c + 4, "tRNS", 4) == 0) return true;
    if (std::memcmp(c + 4, "IDAT", 4) == 0) return false;
    pos += uint64_t{GetBE32(c)} + 12;
  }
  return false;
}

}  // namespace

bool PicloProbeImage(IPicloIO* io, std::u16string_view path, SPicloProbe* p) {
  return PicloProbeAs(io, PicloDetectFormat(io, path), p);
}

bool PicloProbeAs(IPicloIO* io, int format, SPicloProbe* p) {
  *p = SPicloProbe();
  p->format = format;
  uint8_t h[32];
  switch (p->format) {
    case kPicloFormatJpeg:
      return ProbeJpeg(io, p);
    case kPicloFormatPng:
      // The first chunk is the header: width and height at 16, then depth and colour type.
      if (!ReadAt(io, 16, h, 10)) return false;
      p->width = GetBE32(h), p->height = GetBE32(h + 4);
      p->bits = h[8];
      p->alpha = (h[9] & 4) != 0 || PngHasTransparency(io);
      break;
    case kPicloFormatGif:
      if (!ReadAt(io, 6, h, 4)) return false;
      p->width = GetLE16(h), p->height = GetLE16(h + 2);
      break;
    case kPicloFormatBmp: {
      if (!ReadAt(io, 14, h, 16)) return false;
      uint16_t bitCount;
      if (GetLE32(h) == 12) {
        p->width = GetLE16(h + 4), p->height = GetLE16(h + 6);
        bitCount = GetLE16(h + 10);
      } else {
        const auto height = static_cast<int32_t>(GetLE32(h + 8));
        p->width = GetLE32(h + 4);
        p->height = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
        bitCount = GetLE16(h + 14);
      }
      // Palette indices are one sample; 16 bits are three of 5 or 6; a depth the
      // decoder does not take counts as 32 bits.
      if (bitCount == 1 || bitCount == 4 || bitCount == 8) p->components = 1, p->bits = bitCount;
      else if (bitCount == 16) p->bits = 6;
      else if (bitCount != 24) p->components = 4;
      break;
    }
    case kPicloFormatTga:
      if (!ReadAt(io, 12, h, 4)) return false;
      p->width = GetLE16(h), p->height = GetLE16(h + 2);
      break;
    case kPicloFormatPsd:
      if (!ReadAt(io, 12, h, 14)) return false;
      p->components = GetBE16(h);
      p->height = GetBE32(h + 2), p->width = GetBE32(h + 6);
      break;
    case kPicloFormatTiff:
      return ProbeTiffFamily(io, p, 256, 257);
    case kPicloFormatDng:
      return ProbeTiffFamily(io, p, 256, 257);
    case kPicloFormatJpegXR:
      return ProbeTiffFamily(io, p, 0xBC80, 0xBC81);
    case kPicloFormatJp2:
      return ProbeJp2(io, p);
    case kPicloFormatJ2k:
      return ProbeCodestream(io, 0, p);
    default:
      return false;
  }
  return p->width > 0 && p->height > 0;
}

namespace {

// The side of the largest square 24-bit picture within the cap: what a picture of
// unknown or impossible size counts as.
constexpr uint32_t kCapSide = 13377;
static_assert(uint64_t{3} * kCapSide * kCapSide <= kPicloMaxImageBytes &&
              uint64_t{3} * (kCapSide + 1) * (kCapSide + 1) > kPicloMaxImageBytes);

// What the resize engine holds beside the pictures: rows and tables.
constexpr uint64_t kEngineRowBytes = uint64_t{8} << 20;

// What each thread of the JPEG 2000 library holds while it decodes code-blocks and
// runs the wavelet: its stack, its code-block buffers, its allocator arena's slack, and
// wavelet rows of the picture's width.
constexpr uint64_t kJpeg2000ThreadBytes = uint64_t{3} << 20;
constexpr uint64_t kJpeg2000ThreadBytesAColumn = 64;

// Each decoder's figures below count the picture it delivers, its 24-bit form where
// that is a second image, and what the library holds beside it, from what the header
// tells; the benchmark of decode peaks (bench/bench_imaging_peak.cpp) checks them.

// The library's working rows, tables and stream buffers on top of the large blocks.
uint64_t Slack(uint64_t picture) { return picture / 32 + (4u << 20); }

// libjpeg's whole-image coefficient buffer: 64 two-byte coefficients a block, each
// component's blocks rounded up to whole MCUs.
uint64_t JpegCoefficientBytes(const SPicloProbe& p) {
  // The library takes at most ten components; the sampling of more than four is not
  // kept, and then every component counts at full size.
  const uint32_t components = std::clamp<uint32_t>(p.components, 1, 10);
  uint32_t hMax = 1, vMax = 1;
  bool known = components <= 4;
  for (uint32_t c = 0; known && c < components; ++c) {
    known = known && p.hSampling[c] >= 1 && p.hSampling[c] <= 4 && p.vSampling[c] >= 1 && p.vSampling[c] <= 4;
    hMax = std::max<uint32_t>(hMax, p.hSampling[c]);
    vMax = std::max<uint32_t>(vMax, p.vSampling[c]);
  }
  uint64_t bytes = 0;
  for (uint32_t c = 0; c < components; ++c) {
    // Unknown sampling counts every component at full size.
    const uint32_t h = known ? p.hSampling[c] : 1, v = known ? p.vSampling[c] : 1;
    const uint32_t hm = known ? hMax : 1, vm = known ? vMax : 1;
    const uint64_t wide = (uint64_t{p.width} * h + uint64_t{hm} * 8 - 1) / (uint64_t{hm} * 8);
    const uint64_t high = (uint64_t{p.height} * v + uint64_t{vm} * 8 - 1) / (uint64_t{vm} * 8);
    bytes += (wide + h) / h * h * ((high + v) / v * v) * 128;
  }
  // The decoder holds the library's whole-image buffers to three picture caps.
  return std::min<uint64_t>(bytes, 3 * kPicloMaxImageBytes);
}

uint64_t TiffRoadPeak(const SPicloProbe& p, uint64_t picture, bool rgba) {
  const uint64_t width = p.width, height = p.height;
  const uint64_t sampleBytes = std::max<uint64_t>((p.bits + 7) / 8, 1);
  const uint64_t samples = std::clamp<uint32_t>(p.components, 1, 16);
  // Tile sides beyond any the library would accept are bounded before they multiply.
  const uint64_t unitWidth = p.tiled ? std::clamp<uint64_t>(p.unitWidth, 1, 1u << 24) : width;
  const uint64_t unitHeight =
      p.tiled ? std::clamp<uint64_t>(p.unitHeight, 1, 1u << 24) : std::clamp<uint64_t>(p.unitHeight, 1, height);
  const bool plainRgb = p.photometric == 2 && p.bits == 8 && p.components == 3 && p.planar == 1 && p.orientation == 1;
  const bool scanlines = !p.tiled && unitHeight > 64 && PicloTiffDecodesByRows(p.compression) && (plainRgb || !rgba);
  // One decoded strip or tile, and its compressed bytes, which the library reads whole
  // (LZW's included, even for scanlines); a single strip's size is in the header.
  // No single allocation of the library exceeds the picture cap (the decoder's limit).
  const uint64_t unit = std::min<uint64_t>(unitWidth * unitHeight * samples * sampleBytes, kPicloMaxImageBytes);
  const uint64_t compressed = std::min<uint64_t>(p.oneStripBytes ? p.oneStripBytes : unit + unit / 2, kPicloMaxImageBytes);
  // The picture as decoded: the band road gives 1 to 8 bits (CIELab 24), then its
  // 24-bit form; the RGBA road gives the 24-bit picture.
  const uint64_t decoded = rgba || samples >= 3 ? picture : width * height;
  uint64_t bytes = decoded + (decoded == picture ? 0 : picture) + compressed;
  if (scanlines) return bytes + width * samples * sampleBytes;
  // The RGBA raster of a band (whole strips or tile rows, at least 64 rows).
  const uint64_t rows = std::min(unitHeight, height);
  const uint64_t band = std::min(height, rows >= 64 ? rows : (64 + rows - 1) / rows * rows);
  return bytes + unit + (rgba ? band * width * 4 : rows * width * samples * sampleBytes);
}

uint64_t TiffPeak(const SPicloProbe& p, uint64_t picture) {
  // Colour pictures take the library's RGBA reader, the others the band road; a file
  // without a photometric tag is counted for the costlier.
  const uint16_t ph = p.photometric;
  if (ph == 0xFFFF) return std::max(TiffRoadPeak(p, picture, true), TiffRoadPeak(p, picture, false));
  return TiffRoadPeak(p, picture, ph == 2 || ph == 5 || ph == 6 || ph == 32844 || ph == 32845);
}

uint64_t Jpeg2000Peak(const SPicloProbe& p, uint64_t picture) {
  // The library's 32-bit samples for every component (the decoder refuses more than
  // twice the picture cap of them), a tenth more for its code-block and stream work,
  // and what its threads hold: as many as a decode may be given, since the cores left
  // free are known only when it starts.
  const uint64_t components = std::max<uint32_t>(p.components, 1);
  const uint64_t sampleBytes = p.bits <= 8 ? 1 : p.bits <= 16 ? 2 : 4;
  const uint64_t threads =
      std::clamp<uint64_t>(std::thread::hardware_concurrency(), 1, kPicloJpeg2000MaxThreads) *
      (kJpeg2000ThreadBytes + std::min<uint64_t>(p.width, kPicloMaxImageBytes / 3) * kJpeg2000ThreadBytesAColumn);
  if (p.tiled && !p.reshaped) {
    // One tile at a time: the library's planes of it, their copy in the decoder's
    // tile buffer, and the picture.
    const uint64_t tile = uint64_t{p.unitWidth} * p.unitHeight * components;
    return picture + tile * 4 * 11 / 10 + tile * sampleBytes + threads;
  }
  const uint64_t planes = std::min<uint64_t>(uint64_t{p.width} * p.height * components * 4, 2 * kPicloMaxImageBytes);
  return picture + planes * 11 / 10 + threads;
}

// Bitmaps keep a palette's or 32-bit file's depth, then take their 24-bit form: a second
// picture for a palette, the same memory narrowed for 32 bits; 16- and 24-bit rows are
// read into the 24-bit picture.
uint64_t BmpPeak(const SPicloProbe& p, uint64_t picture) {
  if (p.components == 3) return picture;
  const uint64_t bitsAPixel = uint64_t{std::min<uint32_t>(p.components, 4)} * std::min<uint32_t>(p.bits, 8);
  const uint64_t rowBytes = (uint64_t{p.width} * bitsAPixel + 31) / 32 * 4;
  return rowBytes * p.height + (bitsAPixel == 32 ? 0 : picture);
}

// A header without a usable size counts as a picture at the cap in the format's
// costliest layout.
SPicloProbe AtTheCap(const SPicloProbe& p) {
  SPicloProbe worst;
  worst.format = p.format;
  worst.width = worst.height = kCapSide;
  worst.components = 4, worst.bits = 16, worst.alpha = true, worst.progressive = true;
  worst.unitWidth = worst.width, worst.unitHeight = worst.height;
  worst.compression = 7;  // decoded whole by libtiff
  worst.reshaped = true;
  return worst;
}

// The formats whose decode the header tells enough about; 0 for the others.
uint64_t LayoutPeakBytes(const SPicloProbe& probe) {
  const bool known =
      probe.width > 0 && probe.height > 0 && uint64_t{probe.width} * probe.height * 3 <= kPicloMaxImageBytes;
  const SPicloProbe p = known ? probe : AtTheCap(probe);
  const uint64_t picture = uint64_t{p.width} * p.height * 3;
  switch (p.format) {
    case kPicloFormatJpeg:
      // The picture is decoded into in place; a buffered file adds its coefficients.
      return picture + Slack(picture) + (p.progressive ? JpegCoefficientBytes(p) : 0);
    case kPicloFormatPng:
      // Rows are decoded into the picture: 32 bits with alpha, narrowed in place.
      return (p.alpha ? picture / 3 * 4 : picture) + Slack(picture);
    case kPicloFormatPsd:
    case kPicloFormatTga:
      // Channels or pixels are read a row at a time straight into the 24-bit picture.
      return picture + Slack(picture);
    case kPicloFormatGif:
      // The logical screen as a 32-bit picture, narrowed in place to 24 bits.
      return uint64_t{p.width} * p.height * 4 + Slack(picture);
    case kPicloFormatBmp:
      return BmpPeak(p, picture) + Slack(picture);
    case kPicloFormatTiff:
      return TiffPeak(p, picture) + Slack(picture);
    case kPicloFormatJp2:
    case kPicloFormatJ2k:
      return Jpeg2000Peak(p, picture) + Slack(picture);
    default:
      return 0;
  }
}

}  // namespace

uint64_t PicloDecodePeakBytes(const SPicloProbe& p) {
  // Nothing is decoded: the loader refuses the file at once.
  if (p.format == kPicloFormatUnknown || p.format == kPicloFormatTooShort) return 0;
  if (const uint64_t bytes = LayoutPeakBytes(p)) return bytes;
  uint64_t picture = uint64_t{p.width} * p.height * 3;
  if (picture == 0 || picture > kPicloMaxImageBytes) picture = kPicloMaxImageBytes;
  // Peaks in quarters of the 24-bit picture, each counting the decoded picture, its
  // 24-bit form where that is a second image, and the library's own working memory.
  uint64_t quarters;
  switch (p.format) {
    case kPicloFormatJpegXR:
      // Decoded in place or a band at a time, whatever the pixel format; a 32-bit
      // picture narrowed to 24 bits in place peaks at 1.39 at the cap. The codec's
      // own working rows grow with the width alone (1 to 3 KiB a column), which a
      // wide, short page would leave uncounted in any share of the picture.
      return picture / 2 * 3 + std::min<uint64_t>(p.width, kPicloMaxImageBytes / 3) * 4096;
    case kPicloFormatDng:
      // The file, the developer's raw and four-sample working images and its rendered
      // picture (a linear file of three samples a pixel takes 6.4 pictures).
      quarters = 27;
      break;
    default:
      // A 32-bit picture and its 24-bit form.
      quarters = 10;
      break;
  }
  return picture * quarters / 4;
}

uint64_t PicloEncodePeakBytes(uint32_t width, uint32_t height, bool jpegXR, int quality) {
  const uint64_t picture = uint64_t{width} * height * 3;
  // libjpeg takes the picture a few rows at a time and writes as it goes.
  if (!jpegXR) return picture + Slack(picture);
  // The JPEG XR encoder copies the whole picture before it codes it, and keeps the
  // coded stream in memory until it is written. Random noise, the costliest content,
  // codes to 1.21 pictures at quality 2, 0.92 at 10, 0.72 at 30 and 0.63 at 40.
  const uint64_t coded = quality < 10 ? picture / 4 * 5 : quality < 30 ? picture : picture / 4 * 3;
  return picture * 2 + coded + Slack(picture);
}

namespace {

// The file's bytes a decoder holds beside its own working memory.
uint64_t FileBytesHeld(int format, uint64_t fileBytes) {
  switch (format) {
    // The sealed memory file of the page, which the helper maps.
    case kPicloFormatJpegXR:
    case kPicloFormatDng:
    // The library reads a tile's coded bytes whole; one tile may be the whole file.
    case kPicloFormatJp2:
    case kPicloFormatJ2k:
      return fileBytes;
    default:
      return 0;
  }
}

}  // namespace

uint64_t PicloPagePeakBytes(const SPicloProbe& probe, const SPicloPageWork& work, uint64_t fileBytes) {
  const uint64_t decode = PicloDecodePeakBytes(probe);
  if (decode == 0) return 0;
  // After the decode (whose peak counts the picture's 24-bit form) the page holds the
  // 24-bit picture and the resized one while it resizes, then what it encodes and what
  // the encoder holds beside it.
  uint32_t width = probe.width, height = probe.height;
  if (uint64_t{width} * height * 3 == 0 || uint64_t{width} * height * 3 > kPicloMaxImageBytes)
    width = height = kCapSide;
  const uint64_t picture = uint64_t{width} * height * 3;
  const uint64_t box = uint64_t{work.boxWidth} * work.boxHeight * 3;
  const uint64_t resize = work.resize ? picture + box + kEngineRowBytes : 0;
  const uint64_t encode = work.resize ? PicloEncodePeakBytes(work.boxWidth, work.boxHeight, work.jpegXR, work.quality)
                                      : PicloEncodePeakBytes(width, height, work.jpegXR, work.quality);
  return std::max({decode + FileBytesHeld(probe.format, fileBytes), resize, encode});
}
