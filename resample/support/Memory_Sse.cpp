// Zero-fill and copy members of classes 1-5. Every member leaves exactly the bytes of the
// class 0 kernels; they differ in how they move them: wider stores, and non-temporal
// ("streaming") stores for buffers too large for the caches, so that clearing or copying
// them does not evict everything else.
//
// Vector loads are unaligned (class 3: LDDQU): an aligned load of a misaligned source would
// read bytes outside it, which a sanitizer reports even where the hardware does not fault.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

#include "resample/support/MemoryKernels.h"
#include "resample/support/Support.h"

namespace tomelet {
namespace {

inline uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

template <int N>
inline void ZeroN(unsigned char* p) {
  const unsigned char zero[N] = {};
  std::memcpy(p, zero, N);
}

template <int N>
inline void MoveN(const unsigned char* in, unsigned char* out) {
  unsigned char piece[N];
  std::memcpy(piece, in, N);
  std::memcpy(out, piece, N);
}

// Ends a run of non-temporal stores: later loads and stores see them in order.
inline void StoreFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// One non-temporal 8-byte store of zero (class 1).
inline void StreamZero8(unsigned char* p) {
#if defined(__x86_64__)
  _mm_stream_si64(reinterpret_cast<long long*>(p), 0);
#else
  ZeroN<8>(p);
#endif
}

inline void StreamMove8(const unsigned char* in, unsigned char* out) {
#if defined(__x86_64__)
  long long v;
  std::memcpy(&v, in, 8);
  _mm_stream_si64(reinterpret_cast<long long*>(out), v);
#else
  MoveN<8>(in, out);
#endif
}

// Class 1 zero-fill: one unaligned 8-byte store brings the address to a multiple of 8, then
// 64-byte blocks of 8-byte stores, then tails of 32, 16, 8, 4 and single bytes.
template <bool Stream>
void ZeroFillEightBytes(void* p, int32_t bytes) {
  auto* out = static_cast<unsigned char*>(p);
  int64_t n = bytes;
  if (n >= 8) {
    ZeroN<8>(out);
    const int64_t step = 8 - static_cast<int64_t>(Address(out) & 7);
    out += step;
    n -= step;
  }
  auto store8 = [](unsigned char* at) {
    if constexpr (Stream) {
      StreamZero8(at);
    } else {
      ZeroN<8>(at);
    }
  };
  for (; n >= 64; n -= 64, out += 64) {
    for (int k = 0; k < 64; k += 8) store8(out + k);
  }
  for (int block : {32, 16, 8}) {
    if (n >= block) {
      for (int k = 0; k < block; k += 8) store8(out + k);
      out += block;
      n -= block;
    }
  }
  if (n >= 4) {
    ZeroN<4>(out);
    out += 4;
    n -= 4;
  }
  while (n-- > 0) *out++ = 0;
  if constexpr (Stream) StoreFence();
}

// ---- Class 1 copy ----------------------------------------------------------------------------

// 16-byte moves where source and destination can both be aligned to 16, 8-byte moves
// otherwise.
void CopySmallSse(const unsigned char* in, unsigned char* out, int64_t n) {
  if (((Address(in) ^ Address(out)) & 15) == 0) {
    while (n > 0 && (Address(out) & 15) != 0) {
      *out++ = *in++;
      --n;
    }
    for (; n >= 16; n -= 16, in += 16, out += 16) {
#if defined(__SSE2__)
      _mm_store_si128(reinterpret_cast<__m128i*>(out),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(in)));
#else
      MoveN<16>(in, out);
#endif
    }
  } else {
    for (; n >= 8; n -= 8, in += 8, out += 8) MoveN<8>(in, out);
  }
  while (n-- > 0) *out++ = *in++;
}

// One unaligned 16-byte move, then the pointers advance by step (at most 16).
inline void MoveAndAdvance(const unsigned char*& in, unsigned char*& out, int64_t& n,
                           int64_t step) {
  MoveN<16>(in, out);
  in += step;
  out += step;
  n -= step;
}

void CopyStreamSse(const unsigned char* in, unsigned char* out, int64_t n) {
  if (n >= 64) {
    const int64_t toDestination = (16 - static_cast<int64_t>(Address(out) & 15)) & 15;
    if (toDestination != 0) MoveAndAdvance(in, out, n, toDestination);
    if ((Address(in) & 7) != 0) {
      MoveAndAdvance(in, out, n, 16 - static_cast<int64_t>(Address(in) & 15));
    }
    for (; n >= 64; n -= 64, in += 64, out += 64) {
      for (int k = 0; k < 64; k += 8) StreamMove8(in + k, out + k);
    }
  }
  for (; n >= 16; n -= 16, in += 16, out += 16) {
    StreamMove8(in, out);
    StreamMove8(in + 8, out + 8);
  }
  if (n >= 8) {
    StreamMove8(in, out);
    in += 8, out += 8, n -= 8;
  }
  if (n >= 4) {
    MoveN<4>(in, out);
    in += 4, out += 4, n -= 4;
  }
  if (n >= 2) {
    MoveN<2>(in, out);
    in += 2, out += 2, n -= 2;
  }
  if (n >= 1) *out = *in;
  StoreFence();
}

constexpr int64_t kPage = 4096;

// Reads the first and the last byte of the range, then hints every 32 bytes of it as
// about to be read once.
void PrefetchSse(const unsigned char* p, int64_t n) {
  if (n <= 0) return;
  const volatile unsigned char* touch = p;
  (void)touch[0];
  (void)touch[n - 1];
#if defined(__SSE2__)
  for (int64_t k = 0; k < n; k += 32) {
    _mm_prefetch(reinterpret_cast<const char*>(p + k), _MM_HINT_NTA);
  }
#endif
}

void CopyLargeSse(const unsigned char* in, unsigned char* out, int64_t n) {
  while (n > 0 && (Address(out) & 7) != 0) {
    *out++ = *in++;
    --n;
  }
  if (n < 20480) {
    CopyStreamSse(in, out, n);
    return;
  }
  const int64_t head = (kPage - static_cast<int64_t>(Address(in) & (kPage - 1))) & (kPage - 1);
  CopyStreamSse(in, out, head);
  in += head, out += head, n -= head;
  for (; n >= kPage; n -= kPage, in += kPage, out += kPage) {
    PrefetchSse(in, kPage);
    CopyStreamSse(in, out, kPage);
  }
  CopyStreamSse(in, out, n);
}

// ---- Classes 2-5 -------------------------------------------------------------------------------

// Fewer than 16 bytes: overlapping 8- or 4-byte stores, or single bytes.
inline void ZeroFew(unsigned char* out, int64_t n) {
  if (n >= 8) {
    ZeroN<8>(out);
    ZeroN<8>(out + n - 8);
  } else if (n >= 4) {
    ZeroN<4>(out);
    ZeroN<4>(out + n - 4);
  } else {
    while (n-- > 0) *out++ = 0;
  }
}

constexpr int64_t kZeroFillQueryAbove = 0x80000;

}  // namespace

void* ZeroFillVector(void* p, int32_t bytes, int64_t (*cacheSize)()) {
  auto* out = static_cast<unsigned char*>(p);
  int64_t n = bytes;
  if (n < 16) {
    ZeroFew(out, n);
    return p;
  }
  // 1-, 2-, 4- and 8-byte stores up to a 16-byte boundary.
  if (Address(out) & 1) {
    ZeroN<1>(out);
    out += 1, n -= 1;
  }
  if (Address(out) & 2) {
    ZeroN<2>(out);
    out += 2, n -= 2;
  }
  if (Address(out) & 4) {
    ZeroN<4>(out);
    out += 4, n -= 4;
  }
  if (Address(out) & 8) {
    ZeroN<8>(out);
    out += 8, n -= 8;
  }
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  int64_t cache = -1;
  if (bytes > kZeroFillQueryAbove) cache = cacheSize();
  if (cache > 0 && n >= cache) {
    for (; n >= 16; n -= 16, out += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(out), zero);
    StoreFence();
  } else {
    for (; n >= 64; n -= 64, out += 64) {
      for (int k = 0; k < 64; k += 16) _mm_store_si128(reinterpret_cast<__m128i*>(out + k), zero);
    }
    for (; n >= 16; n -= 16, out += 16) _mm_store_si128(reinterpret_cast<__m128i*>(out), zero);
  }
#else
  (void)cacheSize;
  for (; n >= 16; n -= 16, out += 16) ZeroN<16>(out);
#endif
  if (n >= 8) {
    ZeroN<8>(out);
    out += 8, n -= 8;
  }
  if (n >= 4) {
    ZeroN<4>(out);
    out += 4, n -= 4;
  }
  while (n-- > 0) *out++ = 0;
  return p;
}

namespace {

// Pieces of 32, 16, 8 and 4 bytes, then single bytes (fewer than 64 bytes).
template <int N>
inline void MovePiece(const unsigned char*& in, unsigned char*& out, int64_t& n) {
  if (n >= N) {
    MoveN<N>(in, out);
    in += N, out += N, n -= N;
  }
}

void CopyFew(const unsigned char* in, unsigned char* out, int64_t n) {
  MovePiece<32>(in, out, n);
  MovePiece<16>(in, out, n);
  MovePiece<8>(in, out, n);
  MovePiece<4>(in, out, n);
  while (n-- > 0) *out++ = *in++;
}

#if defined(__SSE2__)
inline __m128i LoadUnaligned(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse3"))) inline __m128i LoadSse3(const unsigned char* p) {
  return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
}

// 64 bytes per pass into an aligned destination, forwards or from the end.
template <__m128i (*Load)(const unsigned char*)>
void MoveBlocks(const unsigned char* in, unsigned char* out, int64_t blocks, bool forwards) {
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t at = 64 * (forwards ? b : blocks - 1 - b);
    for (int k = 0; k < 64; k += 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(out + at + k), Load(in + at + k));
    }
  }
}

__attribute__((target("sse3"))) void MoveBlocksSse3(const unsigned char* in, unsigned char* out,
                                                     int64_t blocks, bool forwards) {
  MoveBlocks<LoadSse3>(in, out, blocks, forwards);
}

// Streaming: 256 KiB blocks, each first read one byte in every 64 to bring it into the
// cache, then copied with 16-byte loads and non-temporal stores.
void MoveStreaming(const unsigned char* in, unsigned char* out, int64_t n) {
  constexpr int64_t kBlock = 262144;
  while (n >= 16) {
    const int64_t block = (n < kBlock ? n : kBlock) & ~int64_t{15};
    const volatile unsigned char* touch = in;
    for (int64_t k = 0; k < block; k += 64) (void)touch[k];
    for (int64_t k = 0; k < block; k += 16) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + k), LoadUnaligned(in + k));
    }
    in += block, out += block, n -= block;
  }
  StoreFence();
  CopyFew(in, out, n);
}
#endif

}  // namespace

void* CopyVector(const void* src, void* dst, int32_t bytes, int64_t queryFrom, bool lddqu,
                 int64_t (*cacheSize)()) {
  const auto* in = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  int64_t n = bytes;
  if (n < 64) {
    CopyFew(in, out, n);
    return dst;
  }
  // One unaligned 16-byte move brings the destination to a 16-byte boundary.
  const int64_t head = (16 - static_cast<int64_t>(Address(out) & 15)) & 15;
  if (head != 0) {
    MoveN<16>(in, out);
    in += head, out += head, n -= head;
  }
#if defined(__SSE2__)
  const int64_t cache = bytes >= queryFrom ? cacheSize() : -1;
  if (cache > 0 && bytes >= cache / 2) {
    MoveStreaming(in, out, n);
    return dst;
  }
  // The order of the blocks follows the distance modulo 4096; the areas do not overlap, so
  // either order leaves the same bytes.
  const uint64_t distance = (Address(in) - Address(out)) & (kPage - 1);
  const bool forwards = distance >= 1 && distance <= 160;
  const int64_t blocks = n / 64;
  if (lddqu) {
    MoveBlocksSse3(in, out, blocks, forwards);
  } else {
    MoveBlocks<LoadUnaligned>(in, out, blocks, forwards);
  }
  in += 64 * blocks, out += 64 * blocks, n -= 64 * blocks;
#else
  (void)queryFrom;
  (void)lddqu;
  (void)cacheSize;
  for (; n >= 64; n -= 64, in += 64, out += 64) MoveN<64>(in, out);
#endif
  CopyFew(in, out, n);
  return dst;
}

// ---- The members -------------------------------------------------------------------------------

void* ZeroFillKernel_Sse(void* p, int32_t bytes) {
  ZeroFillEightBytes<false>(p, bytes);
  return p;
}
void* ZeroFillStreamKernel_Sse(void* p, int32_t bytes) {
  ZeroFillEightBytes<true>(p, bytes);
  return p;
}
void* ZeroFillKernel_Sse2(void* p, int32_t bytes) {
  return ZeroFillVector(p, bytes, &QueryCacheSize);
}
void* ZeroFillKernel_Sse3(void* p, int32_t bytes) {
  return ZeroFillVector(p, bytes, &QueryCacheSize);
}
void* ZeroFillKernel_Ssse3(void* p, int32_t bytes) {
  return ZeroFillVector(p, bytes, &QueryCacheSize);
}
void* ZeroFillKernel_Sse41(void* p, int32_t bytes) {
  return ZeroFillVector(p, bytes, &QueryCacheSize);
}

void* CopyBytes_Sse(const void* src, void* dst, int32_t bytes) {
  CopySmallSse(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), bytes);
  return dst;
}
void* CopyBytesStream_Sse(const void* src, void* dst, int32_t bytes) {
  CopyStreamSse(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), bytes);
  return dst;
}
void* CopyBytesLarge_Sse(const void* src, void* dst, int32_t bytes) {
  CopyLargeSse(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), bytes);
  return dst;
}
void PrefetchRange_Sse(const void* p, int32_t bytes) {
  PrefetchSse(static_cast<const unsigned char*>(p), bytes);
}
void* CopyBytes_Sse2(const void* src, void* dst, int32_t bytes) {
  return CopyVector(src, dst, bytes, 0x20001, false, &QueryCacheSize);
}
void* CopyBytes_Sse3(const void* src, void* dst, int32_t bytes) {
  return CopyVector(src, dst, bytes, 0x80000, true, &QueryCacheSize);
}
void* CopyBytes_Ssse3(const void* src, void* dst, int32_t bytes) {
  return CopyVector(src, dst, bytes, 0x100000, false, &QueryCacheSize);
}
void* CopyBytes_Sse41(const void* src, void* dst, int32_t bytes) {
  return CopyVector(src, dst, bytes, 0x100000, false, &QueryCacheSize);
}

using CopyKernel = void* (*)(const void*, void*, int32_t);

ResampleStatus ZeroFill_Sse(void* p, int32_t bytes) {
  return ZeroFillWith(bytes < 0x5000 ? &ZeroFillKernel_Sse : &ZeroFillStreamKernel_Sse, p, bytes);
}
ResampleStatus ZeroFill_Sse2(void* p, int32_t bytes) {
  return ZeroFillWith(&ZeroFillKernel_Sse2, p, bytes);
}
ResampleStatus ZeroFill_Sse3(void* p, int32_t bytes) {
  return ZeroFillWith(&ZeroFillKernel_Sse3, p, bytes);
}
ResampleStatus ZeroFill_Ssse3(void* p, int32_t bytes) {
  return ZeroFillWith(&ZeroFillKernel_Ssse3, p, bytes);
}
ResampleStatus ZeroFill_Sse41(void* p, int32_t bytes) {
  return ZeroFillWith(&ZeroFillKernel_Sse41, p, bytes);
}

// Class 1 picks its kernel by the element count.
ResampleStatus CopyRow_Sse(const void* src, void* dst, int32_t count) {
  const CopyKernel kernel = count < 2048   ? &CopyBytes_Sse
                            : count < 4096 ? &CopyBytesStream_Sse
                                           : &CopyBytesLarge_Sse;
  return CopyRowWith(kernel, src, dst, count);
}
ResampleStatus CopyRow_Sse2(const void* src, void* dst, int32_t count) {
  return CopyRowWith(&CopyBytes_Sse2, src, dst, count);
}
ResampleStatus CopyRow_Sse3(const void* src, void* dst, int32_t count) {
  return CopyRowWith(&CopyBytes_Sse3, src, dst, count);
}
ResampleStatus CopyRow_Ssse3(const void* src, void* dst, int32_t count) {
  return CopyRowWith(&CopyBytes_Ssse3, src, dst, count);
}
ResampleStatus CopyRow_Sse41(const void* src, void* dst, int32_t count) {
  return CopyRowWith(&CopyBytes_Sse41, src, dst, count);
}

}  // namespace tomelet
