#include "platform/Guid.h"

#include <cerrno>
#include <sys/random.h>

namespace tomelet {

bool NewGuid(Guid& out) {
  size_t done = 0;
  while (done < out.bytes.size()) {
    ssize_t n = getrandom(out.bytes.data() + done, out.bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Data3 is stored little-endian, so its version nibble is the high half of byte 7.
  out.bytes[7] = static_cast<uint8_t>((out.bytes[7] & 0x0F) | 0x40);
  out.bytes[8] = static_cast<uint8_t>((out.bytes[8] & 0x3F) | 0x80);
  return true;
}

}  // namespace tomelet
