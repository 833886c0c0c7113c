#include "container/VornCrc32.h"

#include <cstddef>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using tomelet::CrcPath;

namespace {

#if defined(__x86_64__)

// Large blocks are folded with carry-less multiplication: a 128-bit lane L that
// stands D bits before the data it is folded onto is replaced by
// lo(L) * K(D + 32) ^ hi(L) * K(D - 32), which is congruent to L * x^D modulo the
// polynomial. The CRC of the last folded lane followed by the unfolded tail is then
// the CRC of the whole block. K(n) is x^n mod P, bit-reflected and shifted left by
// one, as the reflected CRC needs.
constexpr long long FoldConstant(int n) {
  uint64_t r = 1;  // x^n mod P, P = 0x104C11DB7 in normal bit order
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (uint64_t{1} << 32)) r ^= 0x104C11DB7ull;
  }
  uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if (r & (uint64_t{1} << i)) reflected |= uint64_t{1} << (31 - i);
  return static_cast<long long>(reflected << 1);
}

constexpr long long kFold128Lo = FoldConstant(128 + 32), kFold128Hi = FoldConstant(128 - 32);
constexpr long long kFold512Lo = FoldConstant(512 + 32), kFold512Hi = FoldConstant(512 - 32);
constexpr long long kFold2048Lo = FoldConstant(2048 + 32), kFold2048Hi = FoldConstant(2048 - 32);
static_assert(kFold128Lo == 0x1751997d0 && kFold512Hi == 0x1c6e41596, "fold constants");

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                       next);
}

__attribute__((target("pclmul"))) inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// From one 128-bit lane and the rest of the block to the final CRC.
__attribute__((target("pclmul"))) uint32_t FinishFolded(__m128i x, const uint8_t* p, size_t n) {
  const __m128i k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
  for (; n >= 16; p += 16, n -= 16) x = Fold(x, k128, Load16(p));
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  // The folded lane already carries the register: finish from an all-zero register.
  uLong c = crc32(0xFFFFFFFFul, lane, 16);
  return static_cast<uint32_t>(crc32(c, p, static_cast<uInt>(n)));
}

// Four 128-bit lanes, 64 bytes a step. n >= 64.
__attribute__((target("pclmul"))) uint32_t CrcFolded(const uint8_t* p, size_t n, uint32_t crc) {
  const __m128i k512 = _mm_set_epi64x(kFold512Hi, kFold512Lo);
  const __m128i k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
  // The running CRC enters as the complemented register XORed into the first 4 bytes.
  __m128i x0 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = Load16(p + 16), x2 = Load16(p + 32), x3 = Load16(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    x0 = Fold(x0, k512, Load16(p));
    x1 = Fold(x1, k512, Load16(p + 16));
    x2 = Fold(x2, k512, Load16(p + 32));
    x3 = Fold(x3, k512, Load16(p + 48));
  }
  return FinishFolded(Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3), p, n);
}

#define VORN_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul")))

VORN_WIDE_TARGET inline __m512i FoldWide(__m512i lanes, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00), _mm512_clmulepi64_epi128(lanes, k, 0x11),
                                   next, 0x96);  // three-way XOR
}

VORN_WIDE_TARGET inline __m512i LoadWide(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Sixteen 128-bit lanes in four 512-bit registers, 256 bytes a step. n >= 256.
VORN_WIDE_TARGET uint32_t CrcFoldedWide(const uint8_t* p, size_t n, uint32_t crc) {
  const __m512i k2048 = _mm512_set_epi64(kFold2048Hi, kFold2048Lo, kFold2048Hi, kFold2048Lo, kFold2048Hi,
                                         kFold2048Lo, kFold2048Hi, kFold2048Lo);
  const __m512i k512 = _mm512_set_epi64(kFold512Hi, kFold512Lo, kFold512Hi, kFold512Lo, kFold512Hi, kFold512Lo,
                                        kFold512Hi, kFold512Lo);
  const __m128i k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
  __m512i z0 = _mm512_xor_si512(LoadWide(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  __m512i z1 = LoadWide(p + 64), z2 = LoadWide(p + 128), z3 = LoadWide(p + 192);
  for (p += 256, n -= 256; n >= 256; p += 256, n -= 256) {
    z0 = FoldWide(z0, k2048, LoadWide(p));
    z1 = FoldWide(z1, k2048, LoadWide(p + 64));
    z2 = FoldWide(z2, k2048, LoadWide(p + 128));
    z3 = FoldWide(z3, k2048, LoadWide(p + 192));
  }
  __m512i z = FoldWide(FoldWide(FoldWide(z0, k512, z1), k512, z2), k512, z3);
  for (; n >= 64; p += 64, n -= 64) z = FoldWide(z, k512, LoadWide(p));
  alignas(64) uint8_t lanes[64];
  _mm512_store_si512(lanes, z);
  __m128i x = Fold(Load16(lanes), k128, Load16(lanes + 16));
  x = Fold(x, k128, Load16(lanes + 32));
  x = Fold(x, k128, Load16(lanes + 48));
  return FinishFolded(x, p, n);
}

CrcPath BestPath() {
  static const CrcPath path = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("pclmul")) return CrcPath::Table;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("vpclmulqdq"))
      return CrcPath::FoldedWide;
    return CrcPath::Folded;
  }();
  return path;
}

#else

CrcPath BestPath() { return CrcPath::Table; }

#endif

// Below these sizes the table-driven loop is as fast as setting up the folds (and
// the folds need at least one full step).
constexpr uint32_t kFoldMinimum = 256;
constexpr uint32_t kWideMinimum = 1024;

}  // namespace

uint32_t VornCrc32(const uint8_t* data, uint32_t length, uint32_t crc) {
  return tomelet::VornCrc32On(BestPath(), data, length, crc);
}

namespace tomelet {

bool CrcPathAvailable(CrcPath path) { return path <= BestPath(); }

uint32_t VornCrc32On(CrcPath path, const uint8_t* data, uint32_t length, uint32_t crc) {
  if (data == nullptr) return 0;
  if (length == 0) return crc;
#if defined(__x86_64__)
  if (path == CrcPath::FoldedWide && length >= kWideMinimum) return CrcFoldedWide(data, length, crc);
  if (path != CrcPath::Table && length >= kFoldMinimum) return CrcFolded(data, length, crc);
#endif
  // zlib's own braided loop, several GB/s without special instructions.
  return static_cast<uint32_t>(crc32(crc, data, length));
}

}  // namespace tomelet
