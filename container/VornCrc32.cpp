#include "container/VornCrc32.h"

#include <zlib.h>

uint32_t VornCrc32(const uint8_t* data, uint32_t length, uint32_t crc) {
  if (data == nullptr) return 0;
  if (length == 0) return crc;
  // zlib's braided CRC runs at several GB/s, so the CRC costs far less than the
  // copy it rides along with.
  return static_cast<uint32_t>(crc32(crc, data, length));
}
