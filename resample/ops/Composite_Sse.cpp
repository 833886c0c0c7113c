// Alpha-composition row kernels of processor classes 1 to 5. They write the generic
// kernels' bytes: the same MulDiv255 on every byte, with the alpha byte carried through a
// multiplication by 255 or cleared by one by 0, and saturating byte sums where the generic
// kernels clamp (and where the sums cannot pass 255, which changes nothing).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/ops/Composite.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace tomelet {
namespace {

enum Operator { kOver, kIn, kOut, kAtop, kXor, kPlus };

#if defined(__SSE2__)

// Byte-wise MulDiv255 of two vectors: even and odd bytes as 16-bit products (at most
// 65025), then t + 1 + (t >> 8), at most 65280, so no lane overflows.
inline __m128i MulDiv255Bytes(__m128i x, __m128i y) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i highBytes = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m128i one = _mm_set1_epi16(1);
  __m128i even = _mm_mullo_epi16(_mm_and_si128(x, lowBytes), _mm_and_si128(y, lowBytes));
  __m128i odd = _mm_mullo_epi16(_mm_srli_epi16(x, 8), _mm_srli_epi16(y, 8));
  even = _mm_add_epi16(_mm_add_epi16(even, one), _mm_srli_epi16(even, 8));
  odd = _mm_add_epi16(_mm_add_epi16(odd, one), _mm_srli_epi16(odd, 8));
  return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, highBytes));
}

// Per pixel (one 32-bit lane, bytes colour 0, 1, 2, alpha), from the pixels themselves:
// full(a) = (a, a, a, a) and clear(a) = (a, a, a, 0) of the pixel's alpha a.
inline __m128i FullAlpha(__m128i pixels) {
  const __m128i a = _mm_srli_epi32(pixels, 24);
  const __m128i twice = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(twice, 0xA0), 0xA0);
}
inline __m128i ClearAlpha(__m128i pixels) {
  const __m128i a = _mm_srli_epi32(pixels, 24);
  return _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_slli_epi32(a, 16));
}
inline __m128i Opaque(__m128i v) { return _mm_or_si128(v, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))); }
// 255 - x in every byte: complement(full(a)) = full(255 - a), complement(clear(a)) = opaque(255 - a).
inline __m128i Complement(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi32(-1)); }

template <int Op, bool Premultiplied>
inline __m128i Compose(__m128i a, __m128i b) {
  const __m128i fullA = FullAlpha(a);
  const __m128i fullB = FullAlpha(b);
  // Straight operands premultiplied by their own alpha; the alpha byte times 255 stays.
  const __m128i pa = Premultiplied ? a : MulDiv255Bytes(a, Opaque(fullA));
  const __m128i pb = Premultiplied ? b : MulDiv255Bytes(b, Opaque(fullB));
  if constexpr (Op == kOver) {
    return _mm_adds_epu8(pa, MulDiv255Bytes(pb, Complement(fullA)));
  } else if constexpr (Op == kIn) {
    return MulDiv255Bytes(pa, fullB);
  } else if constexpr (Op == kOut) {
    return MulDiv255Bytes(pa, Complement(fullB));
  } else if constexpr (Op == kAtop) {
    // The first term's alpha byte is 0, the second's aB.
    const __m128i first = Premultiplied ? MulDiv255Bytes(a, ClearAlpha(b))
                                        : MulDiv255Bytes(MulDiv255Bytes(a, ClearAlpha(a)), Opaque(fullB));
    return _mm_adds_epu8(first, MulDiv255Bytes(pb, Complement(ClearAlpha(a))));
  } else if constexpr (Op == kXor) {
    return _mm_adds_epu8(MulDiv255Bytes(pa, Complement(fullB)), MulDiv255Bytes(pb, Complement(fullA)));
  } else {
    return _mm_adds_epu8(pa, pb);
  }
}

inline void Prefetch(const uint8_t* p, size_t ahead) {
  // A hint only: it may point past the row and never faults.
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + ahead), _MM_HINT_T0);
}

// One pixel through a 32-bit lane.
template <int Op, bool Premultiplied>
inline void ComposeSingle(const uint8_t* a, const uint8_t* b, uint8_t* d) {
  int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  const int32_t r = _mm_cvtsi128_si32(Compose<Op, Premultiplied>(_mm_cvtsi32_si128(x), _mm_cvtsi32_si128(y)));
  std::memcpy(d, &r, 4);
}

// Classes 2 to 5: blocks of 4 pixels. A destination that is not 4-byte aligned gets
// unaligned blocks with ordinary stores; otherwise single pixels bring it to a 16-byte
// boundary and the blocks are streamed past the caches, with the sources prefetched.
template <int Op, bool Premultiplied>
void ComposeRow4(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t width) {
  int32_t left = width;
  if ((reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    for (; left >= 4; left -= 4, a += 16, b += 16, d += 16) {
      const __m128i r = Compose<Op, Premultiplied>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r);
    }
  } else {
    for (; left > 0 && (reinterpret_cast<uintptr_t>(d) & 15) != 0; --left, a += 4, b += 4, d += 4)
      ComposeSingle<Op, Premultiplied>(a, b, d);
    if (left >= 4) {
      const bool aligned = ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & 15) == 0;
      for (; left >= 4; left -= 4, a += 16, b += 16, d += 16) {
        __m128i x, y;
        if (aligned) {
          x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
          y = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
        } else {
          x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
          y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        }
        Prefetch(a, 128);
        Prefetch(b, 128);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), Compose<Op, Premultiplied>(x, y));
      }
      _mm_sfence();
    }
  }
  for (; left > 0; --left, a += 4, b += 4, d += 4) ComposeSingle<Op, Premultiplied>(a, b, d);
}

// Class 1: blocks of 2 pixels, after one single pixel when that brings the destination to
// an 8-byte boundary.
template <int Op, bool Premultiplied>
void ComposeRow2(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t width) {
  int32_t left = width;
  if (left > 0 && (reinterpret_cast<uintptr_t>(d) & 4) != 0) {
    ComposeSingle<Op, Premultiplied>(a, b, d);
    --left, a += 4, b += 4, d += 4;
  }
  if (left >= 2) {
    for (; left >= 2; left -= 2, a += 8, b += 8, d += 8) {
      const __m128i r = Compose<Op, Premultiplied>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
      Prefetch(a, 64);
      Prefetch(b, 64);
#if defined(__x86_64__)
      if ((reinterpret_cast<uintptr_t>(d) & 7) == 0) {
        _mm_stream_si64(reinterpret_cast<long long*>(d), _mm_cvtsi128_si64(r));
        continue;
      }
#endif
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), r);
    }
    _mm_sfence();
  }
  if (left > 0) ComposeSingle<Op, Premultiplied>(a, b, d);
}

#define TOMELET_COMPOSE_ROW(traversal, op, s1, s2, d, w, p) \
  (p ? traversal<op, true>(s1, s2, d, w) : traversal<op, false>(s1, s2, d, w))

#else  // without SSE2 every class runs the generic kernels

#define TOMELET_COMPOSE_ROW(traversal, op, s1, s2, d, w, p) CompositeRowKernels[op](s1, s2, d, w, p)

#endif

}  // namespace

#define TOMELET_COMPOSITE_KERNEL(name, op, traversal)                                     \
  void name(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {        \
    TOMELET_COMPOSE_ROW(traversal, op, s1, s2, d, w, p);                                  \
  }
TOMELET_COMPOSITE_KERNEL(CompositeOverRow_8u_C4_Sse, kOver, ComposeRow2)
TOMELET_COMPOSITE_KERNEL(CompositeInRow_8u_C4_Sse, kIn, ComposeRow2)
TOMELET_COMPOSITE_KERNEL(CompositeOutRow_8u_C4_Sse, kOut, ComposeRow2)
TOMELET_COMPOSITE_KERNEL(CompositeAtopRow_8u_C4_Sse, kAtop, ComposeRow2)
TOMELET_COMPOSITE_KERNEL(CompositeXorRow_8u_C4_Sse, kXor, ComposeRow2)
TOMELET_COMPOSITE_KERNEL(CompositePlusRow_8u_C4_Sse, kPlus, ComposeRow2)
TOMELET_COMPOSITE_KERNEL(CompositeOverRow_8u_C4_Sse2, kOver, ComposeRow4)
TOMELET_COMPOSITE_KERNEL(CompositeInRow_8u_C4_Sse2, kIn, ComposeRow4)
TOMELET_COMPOSITE_KERNEL(CompositeOutRow_8u_C4_Sse2, kOut, ComposeRow4)
TOMELET_COMPOSITE_KERNEL(CompositeAtopRow_8u_C4_Sse2, kAtop, ComposeRow4)
TOMELET_COMPOSITE_KERNEL(CompositeXorRow_8u_C4_Sse2, kXor, ComposeRow4)
TOMELET_COMPOSITE_KERNEL(CompositePlusRow_8u_C4_Sse2, kPlus, ComposeRow4)
#undef TOMELET_COMPOSITE_KERNEL
#undef TOMELET_COMPOSE_ROW

const CompositeRowKernel CompositeRowKernels_Sse[kCompositeOperatorCount] = {
    &CompositeOverRow_8u_C4_Sse, &CompositeInRow_8u_C4_Sse,  &CompositeOutRow_8u_C4_Sse,
    &CompositeAtopRow_8u_C4_Sse, &CompositeXorRow_8u_C4_Sse, &CompositePlusRow_8u_C4_Sse,
};
const CompositeRowKernel CompositeRowKernels_Sse2[kCompositeOperatorCount] = {
    &CompositeOverRow_8u_C4_Sse2, &CompositeInRow_8u_C4_Sse2,  &CompositeOutRow_8u_C4_Sse2,
    &CompositeAtopRow_8u_C4_Sse2, &CompositeXorRow_8u_C4_Sse2, &CompositePlusRow_8u_C4_Sse2,
};

}  // namespace tomelet
