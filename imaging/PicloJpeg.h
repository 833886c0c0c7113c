#pragma once
// JPEG through libjpeg-turbo. Pixels go to and from the library as B, G, R
// (JCS_EXT_BGR), so rows are decoded straight into the image and encoded straight
// from it.
//
// Reading (PicloLoadJpeg, imaging/PicloDecoders.h): 24-bit result; CMYK and YCCK files
// are converted with blue = Y*K/255, green = M*K/255, red = C*K/255 on the stored
// values. Fails (0) on any library error, a file that ends early (no fake end marker is
// ever inserted, and a missing final EOI fails too), entropy data cut short by a marker,
// more than kPicloJpegMaxScans scans, a picture beyond the image caps, or a stop from the
// image's progress callback. The image may then hold part of a picture.
//
// Writing: 24-bit images only, baseline at the library's defaults and the given
// quality (the library limits it to 1..100). Fails when any block, the last one
// included, or the final flush to the disk fails.

#include <filesystem>

class CPicloImage;

namespace tomelet {
class FileHandle;
}

// More scans than any real encoder writes; far fewer than a file built to keep the
// decoder busy for minutes.
inline constexpr int kPicloJpegMaxScans = 500;

// Creates (or truncates) the file at path and encodes into it; the file stays, with
// whatever was written, when the encode fails (empty for a refused image).
bool PicloSaveJpeg(const std::filesystem::path& path, CPicloImage* image, int quality);
// Encodes at the file's current position; the file is flushed to the disk, not closed.
bool PicloSaveJpegToHandle(CPicloImage* image, tomelet::FileHandle& file, int quality);
