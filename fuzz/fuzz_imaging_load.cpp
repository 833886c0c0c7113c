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
    // Touch both ends of every row of the result, so that a sanitizer sees memory a
    // decoder left unallocated or unbounded. (Every byte would take seconds for the
    // largest pictures a small file may rightly declare, such as run-length data that
    // ends at once.)
    volatile uint8_t sum = 0;
    for (size_t row = 0; row < static_cast<size_t>(image.nHeight); ++row) {
      const uint8_t* p = image.pBits + row * image.nPitch;
      sum = sum + p[0] + p[image.nPitch - 1];
    }
  }
  return 0;
}
