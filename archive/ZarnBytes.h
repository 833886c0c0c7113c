#pragma once
// A read cursor over bytes already in memory. Every read checks the end first; the
// first read that would pass it latches a failure, and every later read returns 0 or
// an empty span. A parser reads a whole record and tests Ok() once, so no header
// field is ever taken from outside the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tomelet {

class ZarnByteCursor {
 public:
  explicit ZarnByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }

  // The next n bytes, or an empty span (and the cursor fails) when fewer remain.
  std::span<const uint8_t> Take(size_t n) {
    if (!ok_ || n > bytes_.size() - pos_) {
      ok_ = false;
      return {};
    }
    std::span<const uint8_t> out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  uint16_t U16() {
    std::span<const uint8_t> b = Take(2);
    return b.empty() ? 0 : static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  uint32_t U32() {
    std::span<const uint8_t> b = Take(4);
    return b.empty() ? 0 : static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24;
  }
  void Skip(size_t n) { Take(n); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// True when bytes holds pattern at offset; a pattern that would run past the end
// does not match.
inline bool ZarnBytesAt(std::span<const uint8_t> bytes, size_t offset, std::span<const uint8_t> pattern) {
  if (offset > bytes.size() || pattern.size() > bytes.size() - offset) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (bytes[offset + i] != pattern[i]) return false;
  return true;
}

}  // namespace tomelet
