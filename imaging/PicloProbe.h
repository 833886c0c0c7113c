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
  uint32_t bits = 8;    // bits a sample (the largest, where components differ)
  bool alpha = false;   // PNG and JPEG XR: decoded as a 32-bit picture
  // JPEG: kept whole in the library's coefficient buffers (progressive, or a first scan
  // without every component), and each component's sampling factors (0: unknown).
  bool progressive = false;
  uint8_t hSampling[4] = {};
  uint8_t vSampling[4] = {};
  // TIFF and JPEG 2000: the rectangle decoded at once (a tile, or a strip of the full
  // width); 0 x 0 when it is the whole picture or unknown.
  uint32_t unitWidth = 0;
  uint32_t unitHeight = 0;
  bool tiled = false;
  // TIFF: coding and layout, which decide whether a tall strip is read by scanlines,
  // and the compressed size of a picture stored as one strip (0: several or unknown).
  uint16_t compression = 1;
  uint16_t photometric = 0xFFFF;
  uint16_t planar = 1;
  uint16_t orientation = 1;
  uint64_t oneStripBytes = 0;
  // JP2: a palette, component mapping or channel definitions (decoded whole).
  bool reshaped = false;
};

// Fills probe from the stream's header (the stream is left anywhere). False when the
// format is not known or its header gives no size; probe->format is set even then.
bool PicloProbeImage(IPicloIO* io, std::u16string_view path, SPicloProbe* probe);

// The same for a stream already known to hold format (PicloFormat).
bool PicloProbeAs(IPicloIO* io, int format, SPicloProbe* probe);

// Bytes the decode of the probed picture holds at its peak, helper processes, the
// picture itself and its 24-bit form included. A picture of unknown size counts as one
// at the size cap, so an unreadable header never lets more work in than a valid one.
uint64_t PicloDecodePeakBytes(const SPicloProbe& probe);

// What a page's conversion does after its decode: its 24-bit picture resized into a
// box (or not), then encoded to JPEG XR or JPEG at a quality (1 to 100).
struct SPicloPageWork {
  bool resize = false;
  uint32_t boxWidth = 0;
  uint32_t boxHeight = 0;
  bool jpegXR = false;
  int quality = 40;
};

// Bytes one page's conversion holds at its peak: the largest of its steps, which follow
// one another. The decode counts the file's bytes (fileBytes) where a decoder holds
// them: the decode helper maps the sealed copy of the page for the whole decode, and the
// JPEG 2000 library reads a tile's coded bytes whole. 0 when nothing would be decoded.
uint64_t PicloPagePeakBytes(const SPicloProbe& probe, const SPicloPageWork& work, uint64_t fileBytes);

// Bytes the encode of a 24-bit picture of width x height at quality (1 to 100, the
// encoder's own scale) holds at its peak, the picture included: to JPEG XR when jpegXR,
// else to JPEG.
uint64_t PicloEncodePeakBytes(uint32_t width, uint32_t height, bool jpegXR, int quality);
