#pragma once
// Inside of the alpha composition: the division by 255, the row kernels of every class
// and the front end that all classes share.

#include <cstdint>

#include "resample/ops/ImageOps.h"

namespace tomelet {

// floor(x * y / 255) for two bytes, without a division: exact for every product up to
// 255 * 255, so a product with 255 keeps its value and one with 0 gives 0.
inline int32_t MulDiv255(int32_t x, int32_t y) {
  const uint32_t t = static_cast<uint32_t>(x * y);
  return static_cast<int32_t>((t + (t >> 8) + 1) >> 8);
}

// One row: reads 4 x width bytes of each source and writes 4 x width bytes of dst; every
// byte of a pixel is read before that byte is written, so dst may be either source.
// premultiplied selects the form of operators 6 to 11. A width below 1 writes nothing.
using CompositeRowKernel = void (*)(const uint8_t* src1Row, const uint8_t* src2Row,
                                    uint8_t* dstRow, int32_t width, bool premultiplied);

// Generic class: plain integer code, one pixel at a time.
void CompositeOverRow_8u_C4(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                            int32_t width, bool premultiplied);
void CompositeInRow_8u_C4(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                          int32_t width, bool premultiplied);
void CompositeOutRow_8u_C4(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                           int32_t width, bool premultiplied);
void CompositeAtopRow_8u_C4(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                            int32_t width, bool premultiplied);
void CompositeXorRow_8u_C4(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                           int32_t width, bool premultiplied);
void CompositePlusRow_8u_C4(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                            int32_t width, bool premultiplied);

// Class 1: blocks of 2 pixels with 8-byte streaming stores.
void CompositeOverRow_8u_C4_Sse(const uint8_t* src1Row, const uint8_t* src2Row,
                                uint8_t* dstRow, int32_t width, bool premultiplied);
void CompositeInRow_8u_C4_Sse(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                              int32_t width, bool premultiplied);
void CompositeOutRow_8u_C4_Sse(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                               int32_t width, bool premultiplied);
void CompositeAtopRow_8u_C4_Sse(const uint8_t* src1Row, const uint8_t* src2Row,
                                uint8_t* dstRow, int32_t width, bool premultiplied);
void CompositeXorRow_8u_C4_Sse(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                               int32_t width, bool premultiplied);
void CompositePlusRow_8u_C4_Sse(const uint8_t* src1Row, const uint8_t* src2Row,
                                uint8_t* dstRow, int32_t width, bool premultiplied);

// Classes 2 to 5 share these: blocks of 4 pixels, streaming stores where the destination
// allows them.
void CompositeOverRow_8u_C4_Sse2(const uint8_t* src1Row, const uint8_t* src2Row,
                                 uint8_t* dstRow, int32_t width, bool premultiplied);
void CompositeInRow_8u_C4_Sse2(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow,
                               int32_t width, bool premultiplied);
void CompositeOutRow_8u_C4_Sse2(const uint8_t* src1Row, const uint8_t* src2Row,
                                uint8_t* dstRow, int32_t width, bool premultiplied);
void CompositeAtopRow_8u_C4_Sse2(const uint8_t* src1Row, const uint8_t* src2Row,
                                 uint8_t* dstRow, int32_t width, bool premultiplied);
void CompositeXorRow_8u_C4_Sse2(const uint8_t* src1Row, const uint8_t* src2Row,
                                uint8_t* dstRow, int32_t width, bool premultiplied);
void CompositePlusRow_8u_C4_Sse2(const uint8_t* src1Row, const uint8_t* src2Row,
                                 uint8_t* dstRow, int32_t width, bool premultiplied);

// Each class's kernels by operator (op mod 6).
inline constexpr int32_t kCompositeOperatorCount = 6;
extern const CompositeRowKernel CompositeRowKernels[kCompositeOperatorCount];
extern const CompositeRowKernel CompositeRowKernels_Sse[kCompositeOperatorCount];
extern const CompositeRowKernel CompositeRowKernels_Sse2[kCompositeOperatorCount];

// The front end of every class: checks, then one kernel call per row.
ResampleStatus CompositeRows(const CompositeRowKernel kernels[kCompositeOperatorCount],
                             const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                             int32_t src2Step, uint8_t* dst, int32_t dstStep, int32_t width,
                             int32_t height, CompositeOp op);

}  // namespace tomelet
