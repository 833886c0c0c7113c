#pragma once
// Value types shared by every operation of the resampling engine.

#include <cstdint>

namespace tomelet {

// Result of every engine operation: 0 success, positive a warning, negative an error.
enum class ResampleStatus : int32_t {
  Ok = 0,
  RoiOutsideSource = 29,   // region origin at or beyond the source; nothing written
  BadSize = -6,            // a size below 1, a negative origin, or extents that overflow
  NullPointer = -8,
  NoMemory = -9,           // a working buffer could not be had; everything was released
  BadStep = -14,           // sharpen and gamma only
  BadInterpolation = -22,  // filter (or pixel format, or kernel) not available
  BadFactor = -23,         // a factor that is 0, negative or not a number
  BadCompositeOp = -50,
  EmptyDestination = -201, // not one destination pixel would be produced
};

struct ResampleSize {
  int32_t width;
  int32_t height;
};

struct ResampleRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Passed as int32 so that unsupported values can reach the checks.
enum class ResizeInterpolation : int32_t {
  Nearest = 1,
  Linear = 2,
  Cubic = 4,
  SuperSample = 8,
  Lanczos = 16,
};

enum class SampleType : int32_t {
  Type8u = 0,
  Type16u = 1,
  Type32f = 2,
  Type16s = 3,  // only the fourth slot of the four-slot table groups; no driver value reaches it
};

enum class ProcessorClass : int32_t {
  Generic = 0,
  Sse = 1,
  Sse2 = 2,
  Sse3 = 3,
  Ssse3 = 4,
  Sse41 = 5,
};
inline constexpr int32_t kProcessorClassCount = 6;

// Per-column weights of the fixed-point linear filter: w0 + w1 == 16384.
struct WeightPair {
  uint16_t w0;  // left pixel
  uint16_t w1;  // right pixel
};

// Added to a filtered sum before it is truncated to an integer sample, so that a
// fractional part of 0.4999999 or more (an exact half included) rounds up.
inline constexpr double RoundingBias = 0.5000001;

// Added to a source position before truncation to its base index.
inline constexpr double PositionEpsilon = 1e-7;

// 14-bit fixed point of the linear filter: 16384 stands for 1.0.
inline constexpr int32_t FixedPointOne = 16384;

}  // namespace tomelet
