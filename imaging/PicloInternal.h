#pragma once
// Ways into the image library that only its own tests take: the program never calls
// these.

#include <cstddef>

class CPicloImage;
class IPicloIO;

// The JPEG XR codec's stream procedures over an IPicloIO (imaging/PicloJpegXR.cpp).
namespace piclo_jxr {
struct StreamProbe {
  explicit StreamProbe(IPicloIO* io);
  ~StreamProbe();
  bool Eos();
  long Read(void* buffer, size_t count);
  long Write(const void* buffer, size_t count);
  long SetPos(size_t position);
  long GetPos(size_t* position);
  void* stream;
};
}  // namespace piclo_jxr

// The JPEG 2000 decoder's road for pictures of one tile and for JP2 files whose header
// reshapes the components: every component decoded at once. Pictures of several tiles
// otherwise decode tile by tile and must give the same picture.
int PicloLoadJpeg2000Whole(CPicloImage* image, IPicloIO* io);

// Why an isolated decode failed.
enum class PicloIsolatedFailure { kNone, kPage, kHelperUnavailable, kBeyondUserLimits };

// An isolated decode (imaging/PicloIsolate.h) with the helper program, the decoder's
// name on its command line and the time limit given: the tests run a helper of their
// own. Failures are told through *why (when given), not thrown.
int PicloDecodeIsolatedBy(const char* helper, const char* decoderName, int seconds, CPicloImage* image,
                          IPicloIO* io, PicloIsolatedFailure* why = nullptr);
