// Loads bytes through the image loader, as a page file would be: recognition, then the
// decoder of the recognised format. Every decoder must return cleanly on any input:
// no crash, no out-of-bounds access, no hang, no allocation beyond the image caps.
// Seeds: fuzz/corpus/imaging_load (made by fuzz/make_imaging_seeds.sh).
#include <cstddef>
#include <cstdint>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPicloMemoryIO io(data, size);
  CPicloImage image;
  // The name only tells DNG from TIFF; let the input's last byte choose it, so that
  // both readers of TIFF-shaped data are reached.
  bool dngName = size > 0 && (data[size - 1] & 1) != 0;
  int ok = PicloLoadFromIO(&io, &image, dngName ? u"page.dng" : u"page.tif");
  if (ok && !image.IsEmpty()) {
    // Touch every byte of the result, so that a sanitizer sees memory a decoder left
    // unallocated or unbounded.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(image.nPitch) * image.nHeight; ++i) sum = sum + image.pBits[i];
  }
  return 0;
}
