/*
 * Picks an image's format from its first 26 bytes and hands the stream to that format's decoder.
 * PicloDetectFormat reads the header from offset 0 and always rewinds, so each decoder starts at
 * the beginning. PicloLoadFromIO clears the context's flags, decodes, and turns any exception into
 * a result of 0, setting a flag for the two helper exceptions. PicloLoadImage wraps an open file
 * and passes its path for the DNG test.
 */
#include "imaging/PicloLoad.h"

#include <cstring>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloIsolate.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

using tomelet::GetBE16;
using tomelet::GetBE32;
using tomelet::GetLE16;
using tomelet::GetLE32;

// The extension runs from the first dot of the last component: "scan.DNG" gives ".DNG", which
// matches, but "a.b.dng" gives ".b.dng", which does not.
bool HasDngName(std::u16string_view path) {
  size_t slash = path.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.find(u'.');
  return dot != std::u16string_view::npos &&
         tomelet::EqualsIgnoreAsciiCase(name.substr(dot), u".dng");
}

// TGA has no signature: the header must look like one.
bool IsPlausibleTga(const uint8_t* h) {
  uint8_t depth = h[16];
  uint8_t type = h[2];
  // Width and height must be non-zero, the colour map at most 256 entries, and the image type an
  // uncompressed or RLE colour-mapped, true-colour or grey one.
  return GetLE16(h + 12) != 0 && GetLE16(h + 14) != 0 &&
         (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) &&
         GetLE16(h + 5) <= 256 &&
         (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11);
}

// h must hold all 26 sniffed bytes: the PSD test reads through byte 25.
int Detect(const uint8_t* h, std::u16string_view path) {
  // The first three tests exclude each other by their first byte.
  if (h[0] == 'B' && h[1] == 'M' && GetLE32(h + 2) != 0) return kPicloFormatBmp;
  if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return kPicloFormatJpeg;
  if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0)
    return kPicloFormatPng;
  if (std::memcmp(h, "GIF89a", 6) == 0 || std::memcmp(h, "GIF87a", 6) == 0) return kPicloFormatGif;
  // TIFF and DNG share this header, so only the file name tells them apart.
  if (std::memcmp(h, "MM\0\x2a", 4) == 0 || std::memcmp(h, "II\x2a\0", 4) == 0)
    return HasDngName(path) ? kPicloFormatDng : kPicloFormatTiff;
  if (std::memcmp(h + 4, "jP  ", 4) == 0) return kPicloFormatJp2;
  if (std::memcmp(h, "\xFF\x4F\xFF\x51", 4) == 0) return kPicloFormatJ2k;
  if (std::memcmp(h, "II\xBC\x01", 4) == 0) return kPicloFormatJpegXR;
  if (std::memcmp(h, "8BPS", 4) == 0 && GetBE16(h + 4) == 1 && GetBE32(h + 14) != 0 &&
      GetBE32(h + 18) != 0 && GetBE16(h + 24) <= 4)
    return kPicloFormatPsd;
  // TGA is tried last because its test is the weakest; anything with a signature above is never
  // taken for TGA.
  if (IsPlausibleTga(h)) return kPicloFormatTga;
  return kPicloFormatUnknown;
}

// Unknown and too-short formats reach the default and fail; only JPEG 2000 is given the thread
// count.
int Decode(int format, IPicloIO* io, CPicloImage* image, uint32_t threads) {
  switch (format) {
    case kPicloFormatBmp:
      return image->LoadBmp(io);
    case kPicloFormatJpeg:
      return PicloLoadJpeg(image, io);
    case kPicloFormatGif:
      return PicloLoadGif(image, io);
    case kPicloFormatTiff:
      return PicloLoadTiff(image, io);
    case kPicloFormatPng:
      return PicloLoadPng(image, io);
    case kPicloFormatTga:
      return PicloLoadTga(image, io);
    case kPicloFormatPsd:
      return image->LoadPsd(io);
    case kPicloFormatJp2:
    case kPicloFormatJ2k:
      return PicloLoadJpeg2000(image, io, threads);
    case kPicloFormatJpegXR:
      return PicloLoadJpegXR(image, io);
    case kPicloFormatDng:
      return PicloLoadDng(image, io);
    default:
      return 0;
  }
}

}  // namespace

int PicloDetectFormat(IPicloIO* io, std::u16string_view path) {
  uint8_t h[kPicloSniffBytes];
  int format = kPicloFormatTooShort;
  int32_t size = io->GetSize();
  // Detection runs only when the stream is at least 26 bytes long and all of them can be read.
  if (io->Seek(0, 0) == 0 && size >= static_cast<int32_t>(kPicloSniffBytes) && io->Read(h, kPicloSniffBytes))
    format = Detect(h, path);
  io->Seek(0, 0);
  return format;
}

int PicloLoadFromIO(IPicloIO* io, CPicloImage* image, std::u16string_view path, SPicloLoadContext* context) {
  int format = PicloDetectFormat(io, path);
  // Both flags are cleared first, so a reused context cannot carry a previous page's flags.
  if (context != nullptr) context->helperUnavailable = context->beyondUserLimits = false;
  // A decoder that runs out of memory or meets a library exception fails this page
  // only; nothing escapes to the conversion worker.
  try {
    // With no context the thread count is 0, meaning as many as the machine has cores.
    return Decode(format, io, image, context != nullptr ? context->threads : 0);
  } catch (const SPicloHelperUnavailable&) {
    if (context != nullptr) context->helperUnavailable = true;
    return 0;
  } catch (const SPicloBeyondUserLimits&) {
    if (context != nullptr) context->beyondUserLimits = true;
    return 0;
  } catch (...) {
    return 0;
  }
}

int PicloLoadImage(const std::filesystem::path& path, CPicloImage* image, tomelet::FileHandle& file,
                   SPicloLoadContext* context) {
  CPicloBuffFileIO io(file);
  return PicloLoadFromIO(&io, image, tomelet::Utf16FromPath(path), context);
}
