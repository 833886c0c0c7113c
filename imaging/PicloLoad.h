#pragma once
// Recognising an image file from its first 26 bytes (and, for DNG, its name) and
// decoding it with the decoder of its format (imaging/PicloDecoders.h).

#include <cstdint>
#include <filesystem>
#include <string_view>

class CPicloImage;
class IPicloIO;

namespace tomelet {
class FileHandle;
}

enum PicloFormat : int {
  kPicloFormatUnknown = 0,
  kPicloFormatTooShort = 1,  // fewer than 26 bytes, or they cannot be read
  kPicloFormatBmp = 2,
  kPicloFormatJpeg = 3,
  kPicloFormatGif = 4,
  kPicloFormatTiff = 5,
  kPicloFormatPng = 6,
  kPicloFormatTga = 7,
  kPicloFormatPsd = 8,
  kPicloFormatJp2 = 9,
  kPicloFormatJ2k = 10,
  kPicloFormatJpegXR = 11,
  kPicloFormatDng = 12,
};

inline constexpr uint32_t kPicloSniffBytes = 26;

// The format of the stream; path (may be empty) only tells DNG from TIFF, by the
// file's own name: the last component, from its first "." to its end, equal to ".dng"
// in any case. The stream is left at offset 0 whatever the answer.
int PicloDetectFormat(IPicloIO* io, std::u16string_view path);

// What a caller may tell a load, and what a failed load tells beyond its result.
struct SPicloLoadContext {
  // Threads a decode may run besides the caller's own (JPEG 2000: the library's
  // workers); 0: as many as the machine has cores.
  uint32_t threads = 0;
  // Set when the page needed the decode helper (JPEG XR, DNG), which could not be run at
  // all: the page itself is not at fault (imaging/PicloIsolate.h).
  bool helperUnavailable = false;
  // Set when the page could not be decoded within the user's resource limits (ulimit):
  // it is not known to be damaged.
  bool beyondUserLimits = false;
};

// Detects and decodes; non-zero when the image holds the whole decoded picture.
// A decoder that throws counts as a failed decode.
int PicloLoadFromIO(IPicloIO* io, CPicloImage* image, std::u16string_view path,
                    SPicloLoadContext* context = nullptr);

// Decodes the open file (its position at 0); the caller keeps and closes it.
int PicloLoadImage(const std::filesystem::path& path, CPicloImage* image, tomelet::FileHandle& file,
                   SPicloLoadContext* context = nullptr);
