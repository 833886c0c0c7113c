#pragma once
// Signatures and method numbers of the ZIP records the reader knows.

#include <cstdint>

#include "archive/ZarnEntry.h"

// Signatures read as little-endian uint32: "PK" 03 04, "PK" 01 02, "PK" 05 06.
inline constexpr uint32_t kZarnSigLocal = 0x04034B50;
inline constexpr uint32_t kZarnSigCentral = 0x02014B50;
inline constexpr uint32_t kZarnSigEnd = 0x06054B50;
// What ReadSignature gives at the end of the file.
inline constexpr uint32_t kZarnSigEndOfFile = 0xFFFFFFFF;

inline constexpr uint8_t kZarnLocalMagic[4] = {0x50, 0x4B, 0x03, 0x04};
inline constexpr uint8_t kZarnEndMagic[4] = {0x50, 0x4B, 0x05, 0x06};

inline int ZarnMethodClass(uint16_t method) {
  switch (method) {
    case 0: return kZarnMethodStored;
    case 8:
    case 9: return kZarnMethodDeflated;  // deflate64 data goes through the plain inflater
    case 12: return kZarnMethodBzip2;
    default: return kZarnMethodOther;
  }
}
