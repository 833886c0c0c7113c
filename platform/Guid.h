#pragma once
// 16 random bytes laid out as a Windows GUID (Data1..Data4, little-endian
// fields) with the version-4 and RFC 4122 variant bits set.

#include <array>
#include <cstdint>

namespace tomelet {

struct Guid {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const Guid&) const = default;
};

// False only when the kernel gives no randomness (getrandom failed).
bool NewGuid(Guid& out);

}  // namespace tomelet
