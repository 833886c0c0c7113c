#pragma once
// MD5 (RFC 1321). The temporary name of an archive entry is the digest of its key's
// UTF-16LE bytes, so the same entry of the same archive always lands in one file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tomelet {

class CMd5 {
 public:
  CMd5();
  void Update(const void* data, size_t size);
  // Ends the digest; the object starts over afterwards.
  std::array<uint8_t, 16> Final();

 private:
  void Transform(const uint8_t block[64]);
  uint32_t state_[4];
  uint64_t bytes_ = 0;
  uint8_t buffer_[64];
};

// 32 lower-case hexadecimal digits of the MD5 of the text's UTF-16LE code units.
std::string Md5HexOfWideString(std::u16string_view text);
std::string Md5Hex(std::string_view bytes);

}  // namespace tomelet
