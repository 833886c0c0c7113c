#pragma once
// The arithmetic of each processor class's super-sampling kernels. The walk over rows and
// columns is shared (SuperSampleKernel.h); a class differs in
//  - Floor: how floor(x) of a double is taken (every class gets the exact floor);
//  - WholeAdd / WeightedAdd: how a source row enters a float accumulator entry;
//  - Term: a weighted entry of a horizontal sum;
//  - Sum and Run: the precision of a horizontal sum and the order in which a run of
//    whole entries is added to its start value;
//  - Finish: the sum as the float the output is scaled from.
// Float sums round after every addition, so the order of a run decides its result: the
// vector classes split runs over lanes whose boundaries come from the entries' addresses.

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
#endif

namespace tomelet::supersample {

// Which run of whole entries a horizontal sum adds; the classes order them differently.
enum class RunKind {
  Group,           // ratio mode 1: the colsPer entries of one output
  WholeBothGroup,  // ratio mode 0 of float samples: the same, from float column sums
  Fractional,      // ratio modes 2 and 3: the whole slots between the weighted ones
};

// ---- Floors ------------------------------------------------------------------------------

// floor(x) from SSE2 additions, without touching the rounding mode: x is rounded to a whole
// number by adding and subtracting 2^52 of its sign (round to nearest), and the result is
// lowered by 1 when the rounding went up. Exact for every finite double; NaN and infinities
// pass through.
inline double FloorByMagic(double x) {
  constexpr double k2p52 = 4503599627370496.0;
  const double c = std::fabs(x) < k2p52 ? std::copysign(k2p52, x) : 0.0;
  const double r = (x + c) - c;
  return r > x ? r - 1.0 : r;
}

#if defined(__x86_64__) || defined(__i386__)
// floor(x) by the SSE4.1 scalar rounding, its direction given in the instruction.
__attribute__((target("sse4.1"))) inline double FloorByRounding(double x) {
  const __m128d v = _mm_set_sd(x);
  return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}
#else
inline double FloorByRounding(double x) { return std::floor(x); }
#endif

// ---- Float run orders --------------------------------------------------------------------

// Entries before the next 16-byte boundary of e (0 on a boundary).
inline int64_t HeadToBoundary(const float* e) {
  const auto a = reinterpret_cast<uintptr_t>(e) % 16;
  return a == 0 ? 0 : static_cast<int64_t>((16 - a) / 4);
}

// start + e[0] + e[stride] + ... in float, strictly in order.
inline float InOrderSum(float start, const float* e, int64_t n, int32_t stride) {
  float s = start;
  for (int64_t p = 0; p < n; ++p) s = s + e[p * stride];
  return s;
}

// Four lanes of contiguous entries: the head up to the first 16-byte boundary is added one
// at a time; lane i then collects e[h + i], e[h + i + 4], ..., lane 0 starting from the head's
// sum; the lanes fold as (lane0 + lane2) + (lane1 + lane3) and the tail follows in order.
// Runs shorter than the head plus one block are added in order.
inline float FourLaneSum(float start, const float* e, int64_t n) {
  if (reinterpret_cast<uintptr_t>(e) % 4 != 0) return InOrderSum(start, e, n, 1);
  const int64_t h = HeadToBoundary(e);
  if (n < h + 4) return InOrderSum(start, e, n, 1);
  float s = InOrderSum(start, e, h, 1);
  float lane[4] = {s, 0.0f, 0.0f, 0.0f};
  const int64_t end = n - (n - h) % 4;
  for (int64_t k = h; k < end; k += 4) {
    for (int i = 0; i < 4; ++i) lane[i] = lane[i] + e[k + i];
  }
  s = (lane[0] + lane[2]) + (lane[1] + lane[3]);
  return InOrderSum(s, e + end, n - end, 1);
}

// Eight lanes of contiguous entries in two four-lane vectors V and W: the head up to the
// first 16-byte boundary one at a time; V = (head sum, 0, 0, 0) takes e[k .. k+3] and
// W = 0 takes e[k+4 .. k+7] for every block of eight; U = V + W folds as
// (U0 + U1) + (U2 + U3); the tail follows in order. Runs shorter than the head plus one
// block are added in order.
inline float BlockedSum(float start, const float* e, int64_t n) {
  const int64_t h = HeadToBoundary(e);
  if (n < h + 8) return InOrderSum(start, e, n, 1);
  const float s = InOrderSum(start, e, h, 1);
  float v[4] = {s, 0.0f, 0.0f, 0.0f};
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const int64_t end = n - (n - h) % 8;
  for (int64_t k = h; k < end; k += 8) {
    for (int i = 0; i < 4; ++i) {
      v[i] = v[i] + e[k + i];
      w[i] = w[i] + e[k + 4 + i];
    }
  }
  float u[4];
  for (int i = 0; i < 4; ++i) u[i] = v[i] + w[i];
  return InOrderSum((u[0] + u[1]) + (u[2] + u[3]), e + end, n - end, 1);
}

// Two partial sums over slots `stride` entries apart: A (from start) takes the even
// positions, B (from 0) the odd ones, pair by pair; A + B after the last pair, then the
// last slot of an odd run.
inline float PairedSum(float start, const float* e, int64_t n, int32_t stride) {
  float a = start;
  if (n >= 2) {
    float b = 0.0f;
    for (int64_t p = 0; p + 1 < n; p += 2) {
      a = a + e[p * stride];
      b = b + e[(p + 1) * stride];
    }
    a = a + b;
  }
  if (n % 2 != 0) a = a + e[(n - 1) * stride];
  return a;
}

// ---- The classes ---------------------------------------------------------------------------

// Generic and SSE classes: double weights, products and horizontal sums; a value is rounded
// to float only where it is stored.
struct GenericArith {
  using Sum = double;
  static double Floor(double x) { return std::floor(x); }
  template <typename S>
  static float WholeAdd(float e, S s) {
    return static_cast<float>(static_cast<double>(e) + static_cast<double>(s));
  }
  template <typename S>
  static float WeightedAdd(float e, double w, S s) {
    return static_cast<float>(static_cast<double>(e) + w * static_cast<double>(s));
  }
  static double Term(float e, double w) { return w * static_cast<double>(e); }
  static double Run(double start, const float* e, int64_t n, int32_t stride, RunKind) {
    double s = start;
    for (int64_t p = 0; p < n; ++p) s = s + static_cast<double>(e[p * stride]);
    return s;
  }
  static float Finish(double s) { return static_cast<float>(s); }
};

// What the SIMD classes share: a weighted product is rounded to float before the float
// addition, and horizontal sums are float sums.
struct FloatSumArith {
  using Sum = float;
  template <typename S>
  static float WholeAdd(float e, S s) {
    return e + static_cast<float>(s);
  }
  template <typename S>
  static float WeightedAdd(float e, double w, S s) {
    return e + static_cast<float>(static_cast<double>(s) * w);
  }
  static float Term(float e, double w) { return static_cast<float>(static_cast<double>(e) * w); }
  static float Finish(float s) { return s; }
};

// SSE2 class: one-channel runs of whole columns and float group sums in four lanes;
// ratio-mode-1 groups and every multi-channel run in order.
struct Sse2Arith : FloatSumArith {
  static double Floor(double x) { return FloorByMagic(x); }
  static float Run(float start, const float* e, int64_t n, int32_t stride, RunKind kind) {
    if (stride == 1 && kind != RunKind::Group) return FourLaneSum(start, e, n);
    return InOrderSum(start, e, n, stride);
  }
};

// SSE3 and SSSE3 classes: one-channel runs of whole columns and float group sums blocked
// over eight lanes, ratio-mode-1 groups in order; multi-channel runs in paired sums.
struct Sse3Arith : FloatSumArith {
  static double Floor(double x) { return FloorByMagic(x); }
  static float Run(float start, const float* e, int64_t n, int32_t stride, RunKind kind) {
    if (stride != 1) return PairedSum(start, e, n, stride);
    if (kind == RunKind::Group) return InOrderSum(start, e, n, 1);
    return BlockedSum(start, e, n);
  }
};

// SSE4.1 class: the SSE3 arithmetic with the floor of the rounding instruction.
struct Sse41Arith : Sse3Arith {
  static double Floor(double x) { return FloorByRounding(x); }
};

}  // namespace tomelet::supersample
