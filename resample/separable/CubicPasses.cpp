// Cubic row and column passes, class 0. The order of every operation below is part of
// the result: the engine's images are bit-exact, so nothing here may be reassociated.

#include "resample/separable/CubicPasses.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resample/support/ResampleTypes.h"
#include "resample/support/Support.h"
#include "resample/separable/CubicArithmetic.h"

namespace tomelet {
namespace {

using cubic::Coefficients;
using cubic::ColumnCoefficients;
using cubic::ColumnCubic;
using cubic::CubicCoefficients;
using cubic::RowPixel;
using cubic::Store;

#if defined(__SSE2__)
// The coefficients of two pixels, lane by lane as CubicCoefficients forms them.
struct PairCoefficients {
  __m128d c, d, b;
  explicit PairCoefficients(const float* t) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d tt = _mm_set_pd(t[1], t[0]);
    c = _mm_add_pd(one, tt);
    d = _mm_mul_pd(_mm_mul_pd(tt, c), _mm_set1_pd(0.5));
    b = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(tt, one), d), _mm_set1_pd(3.0));
  }
};

// Two destination pixels at once on SSE2 double lanes. Every lane performs the scalar
// operations in the scalar order on the same doubles, so the results are identical; only
// the pixels' values are laid side by side (the pair's 2 x Samples ring values in order).
template <int Samples, typename T>
inline void RowPixelPair(const T* base0, const T* base1, const float* t, int32_t stride,
                         float* out) {
  const PairCoefficients k(t);
  const __m128d c = k.c, d = k.d, b = k.b;
  for (int k = 0; k < Samples; ++k) {
    // Lanes hold ring values 2k and 2k + 1 of the pair.
    const int m0 = 2 * k, m1 = 2 * k + 1;
    const int p0 = m0 / Samples, p1 = m1 / Samples;
    const T* q0 = (p0 == 0 ? base0 : base1) + m0 % Samples;
    const T* q1 = (p1 == 0 ? base0 : base1) + m1 % Samples;
    __m128d ck, dk, bk;
    if (p0 == p1) {
      ck = p0 == 0 ? _mm_unpacklo_pd(c, c) : _mm_unpackhi_pd(c, c);
      dk = p0 == 0 ? _mm_unpacklo_pd(d, d) : _mm_unpackhi_pd(d, d);
      bk = p0 == 0 ? _mm_unpacklo_pd(b, b) : _mm_unpackhi_pd(b, b);
    } else {
      ck = c;
      dk = d;
      bk = b;
    }
    const __m128d pm1 = _mm_set_pd(q1[-stride], q0[-stride]);
    const __m128d pz = _mm_set_pd(q1[0], q0[0]);
    const __m128d pp1 = _mm_set_pd(q1[stride], q0[stride]);
    const __m128d pp2 = _mm_set_pd(q1[2 * stride], q0[2 * stride]);
    const __m128d d1 = _mm_sub_pd(pz, pm1);
    const __m128d d2 = _mm_sub_pd(_mm_sub_pd(pp1, pz), d1);
    const __m128d d3 = _mm_sub_pd(_mm_add_pd(_mm_sub_pd(_mm_sub_pd(pz, pp1), pp1), pp2), d2);
    const __m128d v = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(pm1, _mm_mul_pd(bk, d3)), _mm_mul_pd(dk, d2)), _mm_mul_pd(ck, d1));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * k), _mm_cvtpd_ps(v));
  }
}
#endif

#if defined(__SSE2__) && defined(__x86_64__)
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The differences of the cubic's forward-difference form for 8-bit taps are small
// integers, exact in int16 and identical to the doubles the scalar code forms; only the
// final combination runs in double, in the scalar order.
struct Taps8u {
  __m128i pm1, d1, d2, d3;  // 8 x int16: the pair's samples in ring order
};

inline Taps8u Differences(uint64_t pm1, uint64_t p0, uint64_t p1, uint64_t p2) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(pm1)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(p0)), zero);
  const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(p1)), zero);
  const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(p2)), zero);
  Taps8u t;
  t.pm1 = a;
  t.d1 = _mm_sub_epi16(b, a);
  t.d2 = _mm_sub_epi16(_mm_sub_epi16(c, b), t.d1);
  t.d3 = _mm_sub_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(b, c), c), d), t.d2);
  return t;
}

// int16 lanes 2k and 2k + 1 as two doubles.
template <int K>
inline __m128d LanesAsDoubles(__m128i v) {
  const __m128i wide = K < 2 ? _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)
                             : _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
  return _mm_cvtepi32_pd(K % 2 == 0 ? wide : _mm_srli_si128(wide, 8));
}

template <int K>
inline __m128d Evaluate(const Taps8u& t, __m128d c, __m128d d, __m128d b) {
  const __m128d pm1 = LanesAsDoubles<K>(t.pm1);
  const __m128d d1 = LanesAsDoubles<K>(t.d1);
  const __m128d d2 = LanesAsDoubles<K>(t.d2);
  const __m128d d3 = LanesAsDoubles<K>(t.d3);
  return _mm_add_pd(_mm_add_pd(_mm_add_pd(pm1, _mm_mul_pd(b, d3)), _mm_mul_pd(d, d2)),
                    _mm_mul_pd(c, d1));
}

// Three samples of the pixel at p in one 4-byte load: forward for the first three taps
// (the byte after lies inside the taps' window), ending at the third sample for the last
// tap, so no load leaves the bytes the four taps span, whatever the pixel stride.
inline uint32_t Forward3(const uint8_t* p) { return Load32(p) & 0xFFFFFFu; }
inline uint32_t Backward3(const uint8_t* p) { return Load32(p - 1) >> 8; }

// Two pixels of 3 samples at a pixel stride of q.
void RowPixelPair8uC3(const uint8_t* base0, const uint8_t* base1, const float* t, int32_t q,
                      float* out) {
  const PairCoefficients k(t);
  const __m128d c = k.c, d = k.d, b = k.b;
  auto pair = [](uint32_t a, uint32_t b2) { return uint64_t{a} | uint64_t{b2} << 24; };
  const Taps8u taps = Differences(pair(Forward3(base0 - q), Forward3(base1 - q)),
                                  pair(Forward3(base0), Forward3(base1)),
                                  pair(Forward3(base0 + q), Forward3(base1 + q)),
                                  pair(Backward3(base0 + 2 * q), Backward3(base1 + 2 * q)));
  const __m128d v0 = Evaluate<0>(taps, _mm_unpacklo_pd(c, c), _mm_unpacklo_pd(d, d),
                                 _mm_unpacklo_pd(b, b));
  const __m128d v1 = Evaluate<1>(taps, c, d, b);
  const __m128d v2 = Evaluate<2>(taps, _mm_unpackhi_pd(c, c), _mm_unpackhi_pd(d, d),
                                 _mm_unpackhi_pd(b, b));
  _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(v0), _mm_cvtpd_ps(v1)));
  _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), _mm_cvtpd_ps(v2));
}

void RowPixelPair8uC4(const uint8_t* base0, const uint8_t* base1, const float* t, float* out) {
  const PairCoefficients k(t);
  const __m128d c = k.c, d = k.d, b = k.b;
  auto pair = [](const uint8_t* p0, const uint8_t* p1) {
    return uint64_t{Load32(p0)} | uint64_t{Load32(p1)} << 32;
  };
  const Taps8u taps = Differences(pair(base0 - 4, base1 - 4), pair(base0, base1),
                                  pair(base0 + 4, base1 + 4), pair(base0 + 8, base1 + 8));
  const __m128d c0 = _mm_unpacklo_pd(c, c), d0 = _mm_unpacklo_pd(d, d),
                b0 = _mm_unpacklo_pd(b, b);
  const __m128d c1 = _mm_unpackhi_pd(c, c), d1 = _mm_unpackhi_pd(d, d),
                b1 = _mm_unpackhi_pd(b, b);
  _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(Evaluate<0>(taps, c0, d0, b0)),
                                   _mm_cvtpd_ps(Evaluate<1>(taps, c0, d0, b0))));
  _mm_storeu_ps(out + 4, _mm_movelh_ps(_mm_cvtpd_ps(Evaluate<2>(taps, c1, d1, b1)),
                                       _mm_cvtpd_ps(Evaluate<3>(taps, c1, d1, b1))));
}
#endif

template <int Samples, typename T>
void RowPass(const T* srcRow, int32_t dstWidth, int32_t stride, const int32_t* colOffsets,
             const float* colFractions, float* ringRow) {
  int32_t j = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  if constexpr (std::is_same_v<T, uint8_t> && Samples == 3) {
    for (; j + 1 < dstWidth; j += 2) {
      RowPixelPair8uC3(srcRow + colOffsets[j], srcRow + colOffsets[j + 1], colFractions + j,
                       stride, ringRow + static_cast<ptrdiff_t>(j) * 3);
    }
  } else if constexpr (std::is_same_v<T, uint8_t> && Samples == 4) {
    for (; j + 1 < dstWidth; j += 2) {
      RowPixelPair8uC4(srcRow + colOffsets[j], srcRow + colOffsets[j + 1], colFractions + j,
                       ringRow + static_cast<ptrdiff_t>(j) * 4);
    }
  }
#endif
#if defined(__SSE2__)
  for (; j + 1 < dstWidth; j += 2) {
    RowPixelPair<Samples>(srcRow + colOffsets[j], srcRow + colOffsets[j + 1], colFractions + j,
                          stride, ringRow + static_cast<ptrdiff_t>(j) * Samples);
  }
#endif
  for (; j < dstWidth; ++j) {
    RowPixel(srcRow + colOffsets[j], colFractions[j], Samples, stride,
             ringRow + static_cast<ptrdiff_t>(j) * Samples);
  }
}

template <typename T>
void ColumnPass(T* dstRow, int32_t count, int32_t dstStride, int32_t samples, float rowFraction,
                const float* r0, const float* r1, const float* r2, const float* r3) {
  const Coefficients k = ColumnCoefficients(rowFraction);
  for (int32_t x = 0; x < count; ++x) {
    T* out = dstRow + static_cast<ptrdiff_t>(x) * dstStride;
    const ptrdiff_t at = static_cast<ptrdiff_t>(x) * samples;
    for (int32_t s = 0; s < samples; ++s) {
      out[s] = Store<T>::From(ColumnCubic(k, r0[at + s], r1[at + s], r2[at + s], r3[at + s]));
    }
  }
}

#if defined(__SSE2__)
// Two samples per double lane pair, four per step, in the scalar order of operations.
// cvttpd2dq truncates like TruncateToInt32 (0x80000000 for NaN and overflow), and the two
// saturating packs clamp exactly as the scalar store does: above 255 to 255, 0 or less
// (the indefinite value included) to 0.
inline __m128i ColumnCubicPair(const Coefficients& k, const float* r0, const float* r1,
                               const float* r2, const float* r3, int offset) {
  const __m128d pm1 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(r0 + offset))));
  const __m128d p0 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(r1 + offset))));
  const __m128d p1 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(r2 + offset))));
  const __m128d p2 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(r3 + offset))));
  const __m128d d1 = _mm_sub_pd(p0, pm1);
  const __m128d d2 = _mm_sub_pd(_mm_sub_pd(p1, p0), d1);
  const __m128d d3 = _mm_sub_pd(_mm_add_pd(_mm_sub_pd(_mm_sub_pd(p2, p1), p1), p0), d2);
  const __m128d v = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(pm1, _mm_mul_pd(d3, _mm_set1_pd(k.b))),
                 _mm_mul_pd(d2, _mm_set1_pd(k.d))),
      _mm_mul_pd(d1, _mm_set1_pd(k.c)));
  return _mm_cvttpd_epi32(_mm_add_pd(v, _mm_set1_pd(RoundingBias)));
}

void ColumnPass8u(uint8_t* dstRow, int32_t length, float rowFraction, const float* r0,
                  const float* r1, const float* r2, const float* r3) {
  const Coefficients k = ColumnCoefficients(rowFraction);
  int32_t x = 0;
  for (; x + 4 <= length; x += 4) {
    const __m128i lo = ColumnCubicPair(k, r0, r1, r2, r3, x);
    const __m128i hi = ColumnCubicPair(k, r0, r1, r2, r3, x + 2);
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(lo, hi), _mm_setzero_si128());
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(dstRow + x, &bytes, 4);
  }
  for (; x < length; ++x) dstRow[x] = Store<uint8_t>::From(ColumnCubic(k, r0[x], r1[x], r2[x], r3[x]));
}
#endif

template <typename T>
void ColumnPassOf(T* dstRow, int32_t length, float rowFraction, const float* r0, const float* r1,
                  const float* r2, const float* r3) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, uint8_t>) {
    ColumnPass8u(dstRow, length, rowFraction, r0, r1, r2, r3);
    return;
  }
#endif
  ColumnPass(dstRow, length, 1, 1, rowFraction, r0, r1, r2, r3);
}

}  // namespace

#define TOMELET_CUBIC_PASSES(T, tag)                                                         \
  void CubicRowPass_##tag##_C4(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                               const float* colFractions, float* ringRow) {                  \
    RowPass<4>(srcRow, dstWidth, 4, colOffsets, colFractions, ringRow);                      \
  }                                                                                          \
  void CubicRowPass_##tag##_C3(const T* srcRow, int32_t dstWidth, int32_t channels,          \
                               const int32_t* colOffsets, const float* colFractions,         \
                               float* ringRow) {                                             \
    RowPass<3>(srcRow, dstWidth, channels, colOffsets, colFractions, ringRow);               \
  }                                                                                          \
  void CubicRowPass_##tag##_C1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                               const float* colFractions, float* ringRow) {                  \
    RowPass<1>(srcRow, dstWidth, 1, colOffsets, colFractions, ringRow);                      \
  }                                                                                          \
  void CubicColumnPass_##tag(T* dstRow, int32_t length, float rowFraction, const float* ring0, \
                             const float* ring1, const float* ring2, const float* ring3) {   \
    ColumnPassOf(dstRow, length, rowFraction, ring0, ring1, ring2, ring3);                   \
  }
TOMELET_CUBIC_PASSES(uint8_t, 8u)
TOMELET_CUBIC_PASSES(uint16_t, 16u)
TOMELET_CUBIC_PASSES(float, 32f)
#undef TOMELET_CUBIC_PASSES

void CubicColumnPass_8u_C3in4(uint8_t* dstRow, int32_t dstWidth, float rowFraction,
                              const float* ring0, const float* ring1, const float* ring2,
                              const float* ring3) {
  ColumnPass(dstRow, dstWidth, 4, 3, rowFraction, ring0, ring1, ring2, ring3);
}
void CubicColumnPass_16u_C3in4(uint16_t* dstRow, int32_t dstWidth, float rowFraction,
                               const float* ring0, const float* ring1, const float* ring2,
                               const float* ring3) {
  ColumnPass(dstRow, dstWidth, 4, 3, rowFraction, ring0, ring1, ring2, ring3);
}

// The float C3in4 pass rounds all three coefficients to float and associates its sums its
// own way; its results differ from the other passes' in the last bits only.
void CubicColumnPass_32f_C3in4(float* dstRow, int32_t dstWidth, float rowFraction,
                               const float* ring0, const float* ring1, const float* ring2,
                               const float* ring3) {
  const Coefficients k = CubicCoefficients(rowFraction);
  const double c = static_cast<float>(k.c), d = static_cast<float>(k.d),
               b = static_cast<float>(k.b);
  for (int32_t x = 0; x < dstWidth; ++x) {
    for (int32_t s = 0; s < 3; ++s) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(x) * 3 + s;
      const double pm1 = ring0[at], p0 = ring1[at], p1 = ring2[at], p2 = ring3[at];
      const double d1 = p0 - pm1;
      const double d2 = (p1 - d1) - p0;
      const double d3 = (((p2 - d2) - p1) - p1) + p0;
      dstRow[static_cast<ptrdiff_t>(x) * 4 + s] =
          static_cast<float>(((d3 * b + d2 * d) + d1 * c) + pm1);
    }
  }
}

}  // namespace tomelet
