#pragma once
// JPEG XR (HD Photo) through jxrlib's glue layer, with the library's streams, pixel
// sink and pixel source replaced by our own so that it reads and writes IPicloIO and
// CPicloImage directly.
//
// Reading (PicloLoadJpegXR, imaging/PicloDecoders.h): 32bppBGRA files give a 32-bit
// image, every other format a 24-bit one (grey widened to three equal bytes). Fails (0)
// on any codec error, a format the converter cannot produce, or a picture beyond the
// image caps (or whose rows in the file's pixel format would pass twice the cap). The
// codec decodes into the image's own rows when they hold the file's pixels, else a band
// of rows at a time through a small buffer. Every frame is decoded over the same image,
// so a multi-frame file leaves its last frame.
//
// Writing: 24-bit images only; quality is the codec's default quantizer index, 1 the
// finest, kept within 1..255. What was written stays in the stream on failure.
// Stream positions are 32-bit: positions beyond them are refused.

#include <cstddef>
#include <cstdint>

class CPicloImage;
class IPicloIO;

namespace tomelet {
class FileHandle;
}

bool PicloSaveJpegXR(int quality, CPicloImage* image, tomelet::FileHandle& file);
bool PicloSaveJpegXRToIO(CPicloImage* image, IPicloIO* io, int quality);
