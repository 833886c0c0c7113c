#pragma once
// One decoder per recognised format; the loader (imaging/PicloLoad.h) picks it.
//
// Every decoder:
//  - takes the image and a stream positioned at offset 0, and reads the stream from
//    its start; it never reads beyond the stream, writes it, or closes it;
//  - empties the image first (CPicloImage::Destroy);
//  - returns non-zero when the image holds the whole decoded picture, 0 otherwise;
//    after a failure the image may hold part of a picture, which the caller discards;
//  - never crashes, hangs or allocates without bound on hostile input: sizes go
//    through CPicloImage::FitsLimits / Create, which refuse pictures beyond the caps;
//  - shows no message and keeps no state between calls.
// A decoder over a library that crashes or hangs on damaged files runs its work through
// PicloDecodeIsolated (imaging/PicloIsolate.h), as the JPEG XR decoder does.
// BMP and PSD decode through members of the image: CPicloImage::LoadBmp and
// CPicloImage::LoadPsd (declared in imaging/PicloImage.h, same contract).

#include <cstdint>

class CPicloImage;
class IPicloIO;

int PicloLoadJpeg(CPicloImage* image, IPicloIO* io);      // format 3
int PicloLoadGif(CPicloImage* image, IPicloIO* io);       // format 4
int PicloLoadTiff(CPicloImage* image, IPicloIO* io);      // format 5
int PicloLoadPng(CPicloImage* image, IPicloIO* io);       // format 6
int PicloLoadTga(CPicloImage* image, IPicloIO* io);       // format 7
int PicloLoadJpeg2000(CPicloImage* image, IPicloIO* io);  // formats 9 (JP2) and 10 (codestream)
// The same with the library's worker threads limited to threads (0: one per core, up
// to kPicloJpeg2000MaxThreads); a caller that runs decodes side by side gives each
// the cores the others leave free.
int PicloLoadJpeg2000(CPicloImage* image, IPicloIO* io, uint32_t threads);
inline constexpr uint32_t kPicloJpeg2000MaxThreads = 8;
// Codecs that libtiff decodes a row at a time: the TIFF decoder reads strips of them
// taller than a band by scanlines, so that no strip is held whole.
bool PicloTiffDecodesByRows(uint16_t compression);
int PicloLoadJpegXR(CPicloImage* image, IPicloIO* io);    // format 11
int PicloLoadDng(CPicloImage* image, IPicloIO* io);       // format 12
