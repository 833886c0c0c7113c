#pragma once
// The size of a picture read from its file's header, without decoding it, and the
// memory its decode needs at its peak: what a caller that decodes several pictures at
// once counts against its memory budget.

#include <cstdint>
#include <string_view>

class IPicloIO;

struct SPicloProbe {
  int format = 0;       // PicloFormat
  uint32_t width = 0;   // 0 x 0 when the header could not be read
  uint32_t height = 0;
  uint32_t components = 3;
  bool progressive = false;  // JPEG kept whole in the library's coefficient buffers
};

// Fills probe from the stream's header (the stream is left anywhere). False when the
// format is not known or its header gives no size; probe->format is set even then.
bool PicloProbeImage(IPicloIO* io, std::u16string_view path, SPicloProbe* probe);

// Bytes the decode of the probed picture holds at its peak, helper processes, the
// picture itself and its 24-bit form included. A picture of unknown size counts as one
// at the size cap, so an unreadable header never lets more work in than a valid one.
uint64_t PicloDecodePeakBytes(const SPicloProbe& probe);
