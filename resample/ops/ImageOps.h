#pragma once
// Whole-image operations on 8-bit pixels: alpha composition, a 3x3 sharpen filter and
// gamma encoding by look-up.
//
// Each operation exists once per processor class and is reached through a six-entry
// dispatch table indexed by ProcessorClass; there is no entry stub. A caller takes the
// entry at ActiveProcessorClass and calls it. Every class writes exactly the bytes of the
// generic class (entry 0). Entries 3 to 5 may run only on processors with SSE3, SSSE3 and
// SSE4.1.
//
// The operations touch only the caller's memory, read-only tables and, for the sharpen
// filter, one working buffer per call from the engine's aligned allocator, which is freed
// before the call returns. They keep no state: concurrent calls on separate destinations
// are independent. Row steps are byte distances. On any failure nothing is written.

#include <cstdint>

#include "resample/support/ResampleTypes.h"

namespace tomelet {

// ---- Alpha composition --------------------------------------------------------------

// The six Porter-Duff operators; 0 to 5 take straight-alpha sources, 6 to 11 take
// premultiplied ones. Passed as int32 so that unsupported values reach the check.
enum class CompositeOp : int32_t {
  Over = 0,
  In = 1,
  Out = 2,
  Atop = 3,
  Xor = 4,
  Plus = 5,
  PremultipliedOver = 6,
  PremultipliedIn = 7,
  PremultipliedOut = 8,
  PremultipliedAtop = 9,
  PremultipliedXor = 10,
  PremultipliedPlus = 11,
};

// dst = src1 op src2 over width x height pixels of 4 bytes, byte 3 alpha. The destination
// always receives premultiplied colour. Divisions by 255 truncate (x * y / 255 rounded
// down), so a product with 255 keeps its value.
// Results: NullPointer (-8) for a null image, then BadSize (-6) for a width or height
// below 1, then BadCompositeOp (-50) for an operator outside 0..11.
// Steps are not checked: a zero step reuses one row, a negative one walks upwards. dst may
// be src1 or src2 with the same step; any other overlap gives unspecified results.
using CompositeFunction = ResampleStatus (*)(const uint8_t* src1, int32_t src1Step,
                                             const uint8_t* src2, int32_t src2Step, uint8_t* dst,
                                             int32_t dstStep, int32_t width, int32_t height,
                                             CompositeOp op);

ResampleStatus Composite_8u_C4(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                               int32_t src2Step, uint8_t* dst, int32_t dstStep, int32_t width,
                               int32_t height, CompositeOp op);
ResampleStatus Composite_8u_C4_Sse(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                                   int32_t src2Step, uint8_t* dst, int32_t dstStep,
                                   int32_t width, int32_t height, CompositeOp op);
ResampleStatus Composite_8u_C4_Sse2(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                                    int32_t src2Step, uint8_t* dst, int32_t dstStep,
                                    int32_t width, int32_t height, CompositeOp op);
ResampleStatus Composite_8u_C4_Sse3(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                                    int32_t src2Step, uint8_t* dst, int32_t dstStep,
                                    int32_t width, int32_t height, CompositeOp op);
ResampleStatus Composite_8u_C4_Ssse3(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                                     int32_t src2Step, uint8_t* dst, int32_t dstStep,
                                     int32_t width, int32_t height, CompositeOp op);
ResampleStatus Composite_8u_C4_Sse41(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                                     int32_t src2Step, uint8_t* dst, int32_t dstStep,
                                     int32_t width, int32_t height, CompositeOp op);

extern const CompositeFunction CompositeDispatch[kProcessorClassCount];

// ---- Sharpen and gamma: (src, srcStep, dst, dstStep, width, height) -----------------------

// Both check, in this order: NullPointer (-8) for a null image, BadSize (-6) for a width
// or height below 1, BadStep (-14) for a step below 1.
using ImageOpFunction = ResampleStatus (*)(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                           int32_t dstStep, int32_t width, int32_t height);

// 3x3 sharpen: each output sample is (17 x centre - sum of its channel's 3x3 block) / 8,
// rounded to nearest with ties to even and clamped to 0..255; a flat area is unchanged.
// C4: 4-byte pixels; samples 0 to 2 are filtered, byte 3 of every destination pixel keeps
// its value and byte 3 of the source never matters. C3: 3-byte pixels, all filtered.
//
// No edge handling: the caller keeps readable the row above the region, the row below it
// and one pixel left and right of it in every one of those rows. Source and destination
// must not overlap; in-place sharpening is not supported (rows above are read again after
// the rows below them are written).
// NoMemory (-9) when the working buffer cannot be had, or when its size, formed in 64
// bits, passes the engine's allocation limits (widths of about 119 million pixels and
// more in the generic class); the destination is then untouched.
ResampleStatus Sharpen_8u_C4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                             int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C4_Sse(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                 int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C4_Sse2(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                  int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C4_Sse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                  int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C4_Ssse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                   int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C4_Sse41(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                   int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                             int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C3_Sse(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                 int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C3_Sse2(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                  int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C3_Sse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                  int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C3_Ssse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                   int32_t dstStep, int32_t width, int32_t height);
ResampleStatus Sharpen_8u_C3_Sse41(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                   int32_t dstStep, int32_t width, int32_t height);

extern const ImageOpFunction SharpenC4Dispatch[kProcessorClassCount];
extern const ImageOpFunction SharpenC3Dispatch[kProcessorClassCount];

// Gamma encoding with the ITU-R BT.709 transfer characteristic, one byte at a time
// through a fixed 256-entry table. C3in4: samples 0 to 2 of 4-byte pixels; byte 3 is
// neither read nor written. C3: every byte of 3-byte pixels. Only bytes inside the
// region are touched; dst may be src with the same step.
ResampleStatus GammaEncode_8u_C3in4(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                    int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3in4_Sse(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                        int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3in4_Sse2(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                         int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3in4_Sse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                         int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3in4_Ssse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                          int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3in4_Sse41(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                          int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                 int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3_Sse(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                     int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3_Sse2(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                      int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3_Sse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                      int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3_Ssse3(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                       int32_t dstStep, int32_t width, int32_t height);
ResampleStatus GammaEncode_8u_C3_Sse41(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                       int32_t dstStep, int32_t width, int32_t height);

extern const ImageOpFunction GammaC3in4Dispatch[kProcessorClassCount];
extern const ImageOpFunction GammaC3Dispatch[kProcessorClassCount];

// The table behind every gamma entry: t[i] = round-half-even(255 f(i / 255)), f(x) = 4.5x
// below 0.018, else 1.099 x^0.45 - 0.099.
extern const uint8_t GammaEncodeTable[256];

}  // namespace tomelet
