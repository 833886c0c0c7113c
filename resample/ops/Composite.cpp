// Alpha composition: the front end that every class shares, the generic row kernels and
// the dispatch table.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "resample/ops/Composite.h"

namespace tomelet {
namespace {

// Colour and alpha of each operator from the operands' premultiplied colours pA, pB and
// their alphas aA, aB. Only sums can pass 255: premultiplied inputs may carry colour above
// alpha, so the premultiplied form clamps colour; straight inputs never reach 255 there.
struct Over {
  // A over B adds B's premultiplied colour scaled by A's complement 255 - aA. aB is unused because
  // pB already carries it.
  static int32_t Colour(int32_t pA, int32_t pB, int32_t aA, int32_t) {
    return pA + MulDiv255(pB, 255 - aA);
  }
  static int32_t Alpha(int32_t aA, int32_t aB) { return aA + MulDiv255(aB, 255 - aA); }
};
struct In {
  // A in B keeps only A's colour, scaled by B's alpha; B's colour is dropped.
  static int32_t Colour(int32_t pA, int32_t, int32_t, int32_t aB) { return MulDiv255(pA, aB); }
  static int32_t Alpha(int32_t aA, int32_t aB) { return MulDiv255(aA, aB); }
};
struct Out {
  // A out B scales A's colour by the complement of B's alpha; B's colour is dropped.
  static int32_t Colour(int32_t pA, int32_t, int32_t, int32_t aB) {
    return MulDiv255(pA, 255 - aB);
  }
  static int32_t Alpha(int32_t aA, int32_t aB) { return MulDiv255(aA, 255 - aB); }
};
struct Atop {
  static int32_t Colour(int32_t pA, int32_t pB, int32_t aA, int32_t aB) {
    return MulDiv255(pA, aB) + MulDiv255(pB, 255 - aA);
  }
  // The result alpha is B's unchanged, so atop keeps B's coverage whatever A's alpha is.
  static int32_t Alpha(int32_t, int32_t aB) { return aB; }
};
struct Xor {
  static int32_t Colour(int32_t pA, int32_t pB, int32_t aA, int32_t aB) {
    return MulDiv255(pA, 255 - aB) + MulDiv255(pB, 255 - aA);
  }
  static int32_t Alpha(int32_t aA, int32_t aB) {
    return MulDiv255(aA, 255 - aB) + MulDiv255(aB, 255 - aA);
  }
};
struct Plus {
  // Plus clamps its own sums, colour and alpha alike, so its stored alpha never passes 255.
  static int32_t Colour(int32_t pA, int32_t pB, int32_t, int32_t) { return std::min(pA + pB, 255); }
  static int32_t Alpha(int32_t aA, int32_t aB) { return std::min(aA + aB, 255); }
};

// Pixels are four bytes with alpha at index 3, and width counts pixels. Each row therefore reads
// and writes 4 * width bytes from each pointer.
template <class Op, bool Premultiplied>
void CompositePixels(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t width) {
  for (int32_t x = 0; x < width; ++x, a += 4, b += 4, d += 4) {
    const int32_t aA = a[3];
    const int32_t aB = b[3];
    for (int k = 0; k < 3; ++k) {
      // Straight colour is premultiplied here, so every operator sees premultiplied values in both
      // forms.
      const int32_t pA = Premultiplied ? a[k] : MulDiv255(a[k], aA);
      const int32_t pB = Premultiplied ? b[k] : MulDiv255(b[k], aB);
      const int32_t c = Op::Colour(pA, pB, aA, aB);
      d[k] = static_cast<uint8_t>(Premultiplied ? std::min(c, 255) : c);
    }
    d[3] = static_cast<uint8_t>(Op::Alpha(aA, aB));
  }
}

// The premultiplied choice is made once per row, so neither inner loop branches on it per pixel.
template <class Op>
void CompositeRow(const uint8_t* src1Row, const uint8_t* src2Row, uint8_t* dstRow, int32_t width,
                  bool premultiplied) {
  if (premultiplied)
    CompositePixels<Op, true>(src1Row, src2Row, dstRow, width);
  else
    CompositePixels<Op, false>(src1Row, src2Row, dstRow, width);
}

}  // namespace

void CompositeOverRow_8u_C4(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {
  CompositeRow<Over>(s1, s2, d, w, p);
}
void CompositeInRow_8u_C4(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {
  CompositeRow<In>(s1, s2, d, w, p);
}
void CompositeOutRow_8u_C4(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {
  CompositeRow<Out>(s1, s2, d, w, p);
}
void CompositeAtopRow_8u_C4(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {
  CompositeRow<Atop>(s1, s2, d, w, p);
}
void CompositeXorRow_8u_C4(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {
  CompositeRow<Xor>(s1, s2, d, w, p);
}
void CompositePlusRow_8u_C4(const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t w, bool p) {
  CompositeRow<Plus>(s1, s2, d, w, p);
}

// Position p serves operator codes p and p + kCompositeOperatorCount, since CompositeRows indexes
// by code modulo the count. Reordering these entries remaps the operators.
const CompositeRowKernel CompositeRowKernels[kCompositeOperatorCount] = {
    &CompositeOverRow_8u_C4, &CompositeInRow_8u_C4,  &CompositeOutRow_8u_C4,
    &CompositeAtopRow_8u_C4, &CompositeXorRow_8u_C4, &CompositePlusRow_8u_C4,
};

ResampleStatus CompositeRows(const CompositeRowKernel kernels[kCompositeOperatorCount],
                             const uint8_t* src1, int32_t src1Step, const uint8_t* src2,
                             int32_t src2Step, uint8_t* dst, int32_t dstStep, int32_t width,
                             int32_t height, CompositeOp op) {
  // All checks run before any row is touched, so a failing call writes nothing to dst.
  if (src1 == nullptr || src2 == nullptr || dst == nullptr) return ResampleStatus::NullPointer;
  if (width <= 0 || height <= 0) return ResampleStatus::BadSize;
  // As unsigned, negative operators are out of range too.
  const uint32_t code = static_cast<uint32_t>(op);
  // Codes 0-11 are accepted. When kCompositeOperatorCount is 6, codes 0-5 run straight and 6-11
  // run the premultiplied form of the same kernel; for example, code 8 gives 8 % 6 = 2, the Out
  // kernel, premultiplied.
  if (code > 11) return ResampleStatus::BadCompositeOp;
  const CompositeRowKernel kernel = kernels[code % kCompositeOperatorCount];
  const bool premultiplied = code >= kCompositeOperatorCount;
  for (int32_t y = 0; y < height; ++y) {
    // Steps are taken as they come (zero and negative ones included), in 64 bits.
    kernel(src1 + static_cast<ptrdiff_t>(y) * src1Step, src2 + static_cast<ptrdiff_t>(y) * src2Step,
           dst + static_cast<ptrdiff_t>(y) * dstStep, width, premultiplied);
  }
  return ResampleStatus::Ok;
}

// Each entry differs only in the kernel table it hands to CompositeRows, so every class shares the
// validation and the row loop.
#define TOMELET_COMPOSITE_ENTRY(name, kernels)                                                 \
  ResampleStatus name(const uint8_t* src1, int32_t src1Step, const uint8_t* src2,             \
                      int32_t src2Step, uint8_t* dst, int32_t dstStep, int32_t width,         \
                      int32_t height, CompositeOp op) {                                       \
    return CompositeRows(kernels, src1, src1Step, src2, src2Step, dst, dstStep, width, height, \
                         op);                                                                 \
  }
// Only three kernel tables back the six entries: the Sse3, Ssse3 and Sse41 entries pass
// CompositeRowKernels_Sse2.
TOMELET_COMPOSITE_ENTRY(Composite_8u_C4, CompositeRowKernels)
TOMELET_COMPOSITE_ENTRY(Composite_8u_C4_Sse, CompositeRowKernels_Sse)
TOMELET_COMPOSITE_ENTRY(Composite_8u_C4_Sse2, CompositeRowKernels_Sse2)
TOMELET_COMPOSITE_ENTRY(Composite_8u_C4_Sse3, CompositeRowKernels_Sse2)
TOMELET_COMPOSITE_ENTRY(Composite_8u_C4_Ssse3, CompositeRowKernels_Sse2)
TOMELET_COMPOSITE_ENTRY(Composite_8u_C4_Sse41, CompositeRowKernels_Sse2)
#undef TOMELET_COMPOSITE_ENTRY

const CompositeFunction CompositeDispatch[kProcessorClassCount] = {
    &Composite_8u_C4,      &Composite_8u_C4_Sse,   &Composite_8u_C4_Sse2,
    &Composite_8u_C4_Sse3, &Composite_8u_C4_Ssse3, &Composite_8u_C4_Sse41,
};

}  // namespace tomelet
