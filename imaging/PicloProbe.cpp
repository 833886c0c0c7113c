#include "imaging/PicloProbe.h"

#include <algorithm>
#include <cstring>

#include "imaging/PicloDecodeUtil.h"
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
      uint8_t f[6];
      if (!io->Read(f, 6)) return false;
      p->height = GetBE16(f + 1);
      p->width = GetBE16(f + 3);
      p->components = f[5];
      // Progressive, and every multi-scan coding the library buffers whole.
      p->progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) return false;
    pos += 2 + length;
  }
  return false;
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
    for (uint32_t e = 0; e < entries; ++e) {
      uint8_t entry[12];
      if (!io->Read(entry, 12)) break;
      const uint16_t tag = get16(entry), type = get16(entry + 2);
      const uint32_t count = get32(entry + 4);
      const uint32_t value = type == 3 ? get16(entry + 8) : get32(entry + 8);
      if (tag == widthTag) width = value;
      else if (tag == heightTag) height = value;
      else if (tag == 277 && widthTag == 256) p->components = std::max<uint32_t>(value, 1);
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
      best = uint64_t{width} * height;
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
  if (x <= x0 || y <= y0) return false;
  p->width = x - x0;
  p->height = y - y0;
  p->components = std::max<uint16_t>(GetBE16(s + 40), 1);
  return true;
}

// JP2 boxes: the image header inside the header box, else the codestream itself.
bool ProbeJp2(IPicloIO* io, SPicloProbe* p) {
  uint32_t pos = 0, end = static_cast<uint32_t>(std::max<int32_t>(io->GetSize(), 0));
  for (int boxes = 0; boxes < 64 && pos + 8 <= end; ++boxes) {
    uint8_t b[16];
    if (!ReadAt(io, pos, b, 8)) return false;
    uint64_t length = GetBE32(b);
    uint32_t header = 8;
    if (length == 1) {
      if (!io->Read(b + 8, 8)) return false;
      length = (uint64_t{GetBE32(b + 8)} << 32) | GetBE32(b + 12);
      header = 16;
    }
    if (length == 0) length = end - pos;
    if (length < header) return false;
    if (std::memcmp(b + 4, "jp2h", 4) == 0) {
      // Step into the super box.
      pos += header;
      continue;
    }
    if (std::memcmp(b + 4, "ihdr", 4) == 0) {
      uint8_t i[10];
      if (!io->Read(i, 10)) return false;
      p->height = GetBE32(i);
      p->width = GetBE32(i + 4);
      p->components = std::max<uint16_t>(GetBE16(i + 8), 1);
      return p->width && p->height;
    }
    if (std::memcmp(b + 4, "jp2c", 4) == 0) return ProbeCodestream(io, pos + header, p);
    if (length > end - pos) return false;
    pos += static_cast<uint32_t>(length);
  }
  return false;
}

}  // namespace

bool PicloProbeImage(IPicloIO* io, std::u16string_view path, SPicloProbe* p) {
  *p = SPicloProbe();
  p->format = PicloDetectFormat(io, path);
  uint8_t h[32];
  switch (p->format) {
    case kPicloFormatJpeg:
      return ProbeJpeg(io, p);
    case kPicloFormatPng:
      // The first chunk is the header: width and height at 16.
      if (!ReadAt(io, 16, h, 8)) return false;
      p->width = GetBE32(h), p->height = GetBE32(h + 4);
      break;
    case kPicloFormatGif:
      if (!ReadAt(io, 6, h, 4)) return false;
      p->width = GetLE16(h), p->height = GetLE16(h + 2);
      break;
    case kPicloFormatBmp: {
      if (!ReadAt(io, 14, h, 12)) return false;
      if (GetLE32(h) == 12) {
        p->width = GetLE16(h + 4), p->height = GetLE16(h + 6);
      } else {
        const auto height = static_cast<int32_t>(GetLE32(h + 8));
        p->width = GetLE32(h + 4);
        p->height = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
      }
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

uint64_t PicloDecodePeakBytes(const SPicloProbe& p) {
  // Nothing is decoded: the loader refuses the file at once.
  if (p.format == kPicloFormatUnknown || p.format == kPicloFormatTooShort) return 0;
  uint64_t picture = uint64_t{p.width} * p.height * 3;
  if (picture == 0 || picture > kPicloMaxImageBytes) picture = kPicloMaxImageBytes;
  const uint64_t components = std::clamp<uint32_t>(p.components, 1, 4);
  // Peaks in quarters of the 24-bit picture, each counting the decoded picture, its
  // 24-bit form where that is a second image, and the library's own working memory.
  uint64_t quarters;
  switch (p.format) {
    case kPicloFormatJpeg:
      // A buffered file keeps two bytes a sample for every component at full size.
      quarters = p.progressive ? 5 + 8 * components / 3 : 5;
      break;
    case kPicloFormatJpegXR:
      // Decoded in place, up to 32 bits a pixel; a 32-bit file into a 24-bit picture
      // goes through the codec's whole-picture buffer beside it.
      quarters = 10;
      break;
    case kPicloFormatDng:
      // The file, the developer's raw and four-sample working images and its rendered
      // picture (a linear file of three samples a pixel takes 6.4 pictures).
      quarters = 27;
      break;
    case kPicloFormatJp2:
    case kPicloFormatJ2k:
      // Every component as 32-bit samples, then the picture.
      quarters = 5 + 16 * components / 3;
      break;
    case kPicloFormatTiff:
      // One strip for the whole picture is decoded whole, beside the picture.
      quarters = 14;
      break;
    default:
      // A 32-bit picture and its 24-bit form.
      quarters = 10;
      break;
  }
  return picture * quarters / 4;
}
