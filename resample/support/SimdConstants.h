#pragma once
// The constants that the vector classes' kernels load as whole 16-byte rows: twenty rows
// of four 32-bit lanes, floats stored by their bits. One read-only block serves every
// kernel; a kernel names the rows it reads.

#include <cstdint>

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tomelet {

enum class SimdConstantRow : int32_t {
  LowThreeBytes = 0,       // 0x00FFFFFF, 0x00FFFFFF, 0, 0
  HighByte = 1,            // 0xFF000000, 0xFF000000, 0, 0
  Int128 = 2,              // 0x80
  Int0x80000 = 3,          // 0x80000
  Int0x2000 = 4,           // 0x2000
  One = 5,                 // 1.0f
  Half = 6,                // 0.5f
  Third = 7,               // 1/3 one unit below the nearest float (0x3EAAAAAA)
  RoundingBias = 8,        // 0.5000001f (0x3F000002)
  MinusHalfRange16 = 9,    // int32 -32768: moves 0..65535 into the signed 16-bit range
  WordOffset16 = 10,       // eight 16-bit 0x8000: moves it back after a signed pack
  AbsMask = 11,            // 0x7FFFFFFF
  SignMask = 12,           // 0x80000000
  Two = 13,                // 2.0f
  Three = 14,              // 3.0f
  Hundred = 15,            // 100.0f
  TapOffsets = 16,         // rows 16-18: 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5 as floats
  WidenBytesShuffle = 19,  // byte 4k holds k, the others 0xFF: four bytes to four lanes
};
inline constexpr int32_t kSimdConstantRows = 20;

alignas(16) extern const uint32_t SimdConstantBlock[4 * kSimdConstantRows];

#if defined(__x86_64__) || defined(__SSE2__)
inline __m128i SimdConstantInts(SimdConstantRow row) {
  return _mm_load_si128(
      reinterpret_cast<const __m128i*>(SimdConstantBlock + 4 * static_cast<int32_t>(row)));
}
inline __m128 SimdConstantFloats(SimdConstantRow row) {
  return _mm_load_ps(
      reinterpret_cast<const float*>(SimdConstantBlock + 4 * static_cast<int32_t>(row)));
}
#endif

}  // namespace tomelet
