// Six-tap row passes of the vector classes: the interior columns of their Lanczos rows
// and the rows of their six-tap managers. Each product and sum is one single-precision
// operation in a fixed grouping, so the four classes write the same ring values; they
// differ only in how 8u and 16u samples are widened to 32 bits (unpacking with zeros in
// SSE2 and SSE3, a byte shuffle for 8u in SSSE3, zero-extending moves in SSE4.1), and
// every widening is exact.

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/support/SimdConstants.h"
#include "resample/separable/SixTapPasses.h"

namespace tomelet {
namespace {

// ---- Raw loads: the samples of one pixel (or a run of a C1 row) in the low lanes ------

inline __m128i LoadBytes4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i LoadBytes2(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return _mm_cvtsi32_si128(v);
}
// Three bytes as two and one: nothing after the third is touched.
inline __m128i LoadBytes3(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return _mm_cvtsi32_si128(static_cast<int32_t>(v) | (static_cast<int32_t>(p[2]) << 16));
}
inline __m128i LoadWords4(const uint16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i LoadWords2(const uint16_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i LoadWords3(const uint16_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_insert_epi16(_mm_cvtsi32_si128(v), p[2], 2);
}
inline __m128 LoadFloats2(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline void StoreFloats2(float* p, __m128 v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}
inline __m128 LoadFloats3(const float* p) {
  return _mm_movelh_ps(LoadFloats2(p), _mm_load_ss(p + 2));
}

// ---- Widening: the low four 8- or 16-bit lanes to four float lanes -------------------

struct WidenByUnpack {  // SSE2 and SSE3; 16u also in SSSE3
  static __m128 Bytes(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
  }
  static __m128 Words(__m128i v) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
  }
};

struct WidenByShuffle {  // SSSE3, 8u
  __attribute__((target("ssse3"))) static __m128 Bytes(__m128i v) {
    return _mm_cvtepi32_ps(
        _mm_shuffle_epi8(v, SimdConstantInts(SimdConstantRow::WidenBytesShuffle)));
  }
};

struct WidenByMove {  // SSE4.1, 8u and 16u
  __attribute__((target("sse4.1"))) static __m128 Bytes(__m128i v) {
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(v));
  }
  __attribute__((target("sse4.1"))) static __m128 Words(__m128i v) {
    return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(v));
  }
};

// Sample access by type: four samples, two, and the three of a packed pixel, as floats.
template <typename T, typename Widen>
struct Samples;

template <typename Widen>
struct Samples<uint8_t, Widen> {
  static __m128 Four(const uint8_t* p) { return Widen::Bytes(LoadBytes4(p)); }
  static __m128 Two(const uint8_t* p) { return Widen::Bytes(LoadBytes2(p)); }
  static __m128 Three(const uint8_t* p) { return Widen::Bytes(LoadBytes3(p)); }
};
template <typename Widen>
struct Samples<uint16_t, Widen> {
  static __m128 Four(const uint16_t* p) { return Widen::Words(LoadWords4(p)); }
  static __m128 Two(const uint16_t* p) { return Widen::Words(LoadWords2(p)); }
  static __m128 Three(const uint16_t* p) { return Widen::Words(LoadWords3(p)); }
};
template <typename Widen>
struct Samples<float, Widen> {
  static __m128 Four(const float* p) { return _mm_loadu_ps(p); }
  static __m128 Two(const float* p) { return LoadFloats2(p); }
  static __m128 Three(const float* p) { return LoadFloats3(p); }
};

// ---- C4 and C3 ------------------------------------------------------------------------

// Kind of pixel read at the last tap: all four samples, or exactly three (a packed C3
// pixel that may be the last one of the row).
enum class PixelSamples { Four, Three };

// The value of one column in four lanes; px points to pixel p - 2.
template <typename S, PixelSamples Last, typename T>
__attribute__((always_inline)) inline __m128 ColumnSum(const T* px, ptrdiff_t stride,
                                                       const float* w) {
  __m128 prod[6];
  for (int t = 0; t < 5; ++t) {
    prod[t] = _mm_mul_ps(S::Four(px + t * stride), _mm_set1_ps(w[t]));
  }
  const __m128 last =
      Last == PixelSamples::Three ? S::Three(px + 5 * stride) : S::Four(px + 5 * stride);
  prod[5] = _mm_mul_ps(last, _mm_set1_ps(w[5]));
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(prod[0], prod[1]), _mm_add_ps(prod[2], prod[3])),
                    _mm_add_ps(prod[4], prod[5]));
}

template <typename T, typename Widen>
__attribute__((always_inline)) inline void RowPassC4(const T* srcRow, const int32_t* colOffsets,
                                                     const float* colWeights, float* ringRow,
                                                     int32_t count) {
  using S = Samples<T, Widen>;
  for (int32_t j = 0; j < count; ++j) {
    const T* px = srcRow + (static_cast<ptrdiff_t>(colOffsets[j]) - 8);
    _mm_storeu_ps(
        ringRow + 4 * static_cast<ptrdiff_t>(j),
        ColumnSum<S, PixelSamples::Four>(px, 4, colWeights + 6 * static_cast<ptrdiff_t>(j)));
  }
}

template <typename T, typename Widen>
__attribute__((always_inline)) inline void RowPassC3(const T* srcRow, int32_t channels,
                                                     const int32_t* colOffsets,
                                                     const float* colWeights, float* ringRow,
                                                     int32_t count) {
  using S = Samples<T, Widen>;
  const ptrdiff_t stride = channels == 3 ? 3 : 4;
  for (int32_t j = 0; j < count; ++j) {
    const T* px = srcRow + (static_cast<ptrdiff_t>(colOffsets[j]) - 2 * stride);
    const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
    const __m128 v = stride == 3 ? ColumnSum<S, PixelSamples::Three>(px, 3, w)
                                 : ColumnSum<S, PixelSamples::Four>(px, 4, w);
    float* out = ringRow + 3 * static_cast<ptrdiff_t>(j);
    StoreFloats2(out, v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
  }
}

// ---- C1 -------------------------------------------------------------------------------

// One column's even-tap and odd-tap sums in lanes 0 and 1; px points to pixel p - 2.
// First grouping: taps 0-3 in one vector and taps 4-5 in another.
template <typename S, typename T>
__attribute__((always_inline)) inline __m128 PairSumsFirst(const T* px, const float* w) {
  const __m128 quad = _mm_mul_ps(S::Four(px), _mm_loadu_ps(w));
  const __m128 pair = _mm_mul_ps(S::Two(px + 4), LoadFloats2(w + 4));
  // (P0 + P4) + P2 and (P1 + P5) + P3
  return _mm_add_ps(_mm_add_ps(quad, pair), _mm_movehl_ps(quad, quad));
}
// Second grouping: taps 0-1 in one vector and taps 2-5 in another.
template <typename S, typename T>
__attribute__((always_inline)) inline __m128 PairSumsSecond(const T* px, const float* w) {
  const __m128 pair = _mm_mul_ps(S::Two(px), LoadFloats2(w));
  const __m128 quad = _mm_mul_ps(S::Four(px + 2), _mm_loadu_ps(w + 2));
  // (P0 + P2) + P4 and (P1 + P3) + P5
  return _mm_add_ps(_mm_add_ps(quad, pair), _mm_movehl_ps(quad, quad));
}

template <typename T, typename Widen>
__attribute__((always_inline)) inline void RowPassC1(const T* srcRow, const int32_t* colOffsets,
                                                     const float* colWeights, float* ringRow,
                                                     int32_t count) {
  using S = Samples<T, Widen>;
  // The vector layout of a column follows from where its weights lie: a column whose six
  // weights start on a 16-byte boundary takes the first grouping, the other one of a pair
  // the second. Pairs advance by 48 bytes, so one test serves the whole call.
  const bool firstOnBoundary = (reinterpret_cast<uintptr_t>(colWeights) & 15) == 0;
  int32_t j = 0;
  for (; count - j >= 2; j += 2) {
    const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
    const T* px0 = srcRow + (static_cast<ptrdiff_t>(colOffsets[j]) - 2);
    const T* px1 = srcRow + (static_cast<ptrdiff_t>(colOffsets[j + 1]) - 2);
    __m128 a, b;
    if (firstOnBoundary) {
      a = PairSumsFirst<S>(px0, w);
      b = PairSumsSecond<S>(px1, w + 6);
    } else {
      a = PairSumsSecond<S>(px0, w);
      b = PairSumsFirst<S>(px1, w + 6);
    }
    const __m128 ab = _mm_unpacklo_ps(a, b);  // even sums of both, then odd sums
    StoreFloats2(ringRow + j, _mm_add_ps(ab, _mm_movehl_ps(ab, ab)));
  }
  if (j < count) {
    const __m128 a = PairSumsFirst<S>(srcRow + (static_cast<ptrdiff_t>(colOffsets[j]) - 2),
                                      colWeights + 6 * static_cast<ptrdiff_t>(j));
    _mm_store_ss(ringRow + j, _mm_add_ss(a, _mm_shuffle_ps(a, a, 1)));
  }
}

}  // namespace

// Per class: the target its widening needs, and the widening for 8u and 16u samples.
// 32f samples are used as loaded, the same code in every class.
#define TOMELET_SIXTAP_ROW_TYPE(sfx, T, tname, attr, Widen)                                     \
  attr void SixTapRowPass_##tname##_C4##sfx(const T* srcRow, const int32_t* colOffsets,         \
                                            const float* colWeights, float* ringRow,            \
                                            int32_t count) {                                    \
    RowPassC4<T, Widen>(srcRow, colOffsets, colWeights, ringRow, count);                        \
  }                                                                                             \
  attr void SixTapRowPass_##tname##_C3##sfx(const T* srcRow, int32_t channels,                  \
                                            const int32_t* colOffsets, const float* colWeights, \
                                            float* ringRow, int32_t count) {                    \
    RowPassC3<T, Widen>(srcRow, channels, colOffsets, colWeights, ringRow, count);              \
  }                                                                                             \
  attr void SixTapRowPass_##tname##_C1##sfx(const T* srcRow, const int32_t* colOffsets,         \
                                            const float* colWeights, float* ringRow,            \
                                            int32_t count) {                                    \
    RowPassC1<T, Widen>(srcRow, colOffsets, colWeights, ringRow, count);                        \
  }

#define TOMELET_NO_TARGET
#define TOMELET_SSSE3 __attribute__((target("ssse3")))
#define TOMELET_SSE41 __attribute__((target("sse4.1")))

TOMELET_SIXTAP_ROW_TYPE(_Sse2, uint8_t, 8u, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Sse2, uint16_t, 16u, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Sse2, float, 32f, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Sse3, uint8_t, 8u, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Sse3, uint16_t, 16u, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Sse3, float, 32f, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Ssse3, uint8_t, 8u, TOMELET_SSSE3, WidenByShuffle)
TOMELET_SIXTAP_ROW_TYPE(_Ssse3, uint16_t, 16u, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Ssse3, float, 32f, TOMELET_NO_TARGET, WidenByUnpack)
TOMELET_SIXTAP_ROW_TYPE(_Sse41, uint8_t, 8u, TOMELET_SSE41, WidenByMove)
TOMELET_SIXTAP_ROW_TYPE(_Sse41, uint16_t, 16u, TOMELET_SSE41, WidenByMove)
TOMELET_SIXTAP_ROW_TYPE(_Sse41, float, 32f, TOMELET_NO_TARGET, WidenByUnpack)

#undef TOMELET_SSE41
#undef TOMELET_SSSE3
#undef TOMELET_NO_TARGET
#undef TOMELET_SIXTAP_ROW_TYPE

}  // namespace tomelet
