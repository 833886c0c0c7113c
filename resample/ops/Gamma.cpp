// Gamma encoding by look-up: one plain byte loop serves every processor class.

#include <cstddef>
#include <cstdint>

#include "resample/ops/ImageOps.h"

namespace tomelet {

// Made by tests/resample/ops/gamma_table.py (exact arithmetic, ties to even: t[1] = 4 and
// t[3] = 14 come from the ties 4.5 and 13.5); the tests compare it with that generator.
const uint8_t GammaEncodeTable[256] = {
      0,   4,   9,  14,  18,  23,  27,  30,  34,  37,  40,  43,  46,  48,  51,  53,
     55,  58,  60,  62,  64,  66,  68,  70,  72,  73,  75,  77,  78,  80,  82,  83,
     85,  86,  88,  89,  91,  92,  94,  95,  97,  98,  99, 101, 102, 103, 104, 106,
    107, 108, 109, 111, 112, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123, 124,
    125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140,
    141, 142, 143, 144, 145, 146, 147, 147, 148, 149, 150, 151, 152, 153, 154, 154,
    155, 156, 157, 158, 159, 159, 160, 161, 162, 163, 164, 164, 165, 166, 167, 168,
    168, 169, 170, 171, 171, 172, 173, 174, 174, 175, 176, 177, 177, 178, 179, 180,
    180, 181, 182, 182, 183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191,
    191, 192, 193, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 205, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 213, 213, 214, 214, 215, 216, 216, 217, 217, 218, 218, 219, 220, 220, 221,
    221, 222, 223, 223, 224, 224, 225, 225, 226, 227, 227, 228, 228, 229, 229, 230,
    230, 231, 232, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 238, 238, 239,
    239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255, 255,
};

namespace {

// Samples per pixel, and how many of them are converted.
template <int Stride, int Converted>
ResampleStatus GammaEncode(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           int32_t width, int32_t height) {
  // The null check runs before the size and step checks, so a null image with a bad size reports
  // NullPointer. Every check comes before the loop, so a failing call writes nothing.
  if (src == nullptr || dst == nullptr) return ResampleStatus::NullPointer;
  if (width <= 0 || height <= 0) return ResampleStatus::BadSize;
  // Steps below 1 are rejected, so rows never repeat or walk upwards, unlike in composition, which
  // does not check steps.
  if (srcStep <= 0 || dstStep <= 0) return ResampleStatus::BadStep;
  for (int32_t y = 0; y < height; ++y) {
    // The offset is formed in ptrdiff_t so y * step cannot overflow int32 on tall images: for
    // example, y = 40000 and step = 60000 give 2.4e9, which is past the int32 maximum.
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStep;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStep;
    // Stride moves by whole pixels while only Converted bytes of each pixel are mapped. With C3in4
    // (4, 3), byte 3 is skipped. Each byte is read just before the same index is written, which is
    // why dst may equal src with the same step.
    for (int32_t p = 0; p < width; ++p, s += Stride, d += Stride)
      for (int k = 0; k < Converted; ++k) d[k] = GammaEncodeTable[s[k]];
  }
  // Ok is returned only after every row has been written.
  return ResampleStatus::Ok;
}

}  // namespace

// Each entry forwards to the template with the signature of ImageOpFunction, so the dispatch
// tables can hold it directly.
#define TOMELET_GAMMA_ENTRY(name, stride, converted)                                         \
  ResampleStatus name(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,   \
                      int32_t width, int32_t height) {                                      \
    return GammaEncode<stride, converted>(src, srcStep, dst, dstStep, width, height);       \
  }
// All six classes of one layout instantiate the same template, which keeps their bytes identical
// to the generic entry.
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3in4, 4, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3in4_Sse, 4, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3in4_Sse2, 4, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3in4_Sse3, 4, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3in4_Ssse3, 4, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3in4_Sse41, 4, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3, 3, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3_Sse, 3, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3_Sse2, 3, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3_Sse3, 3, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3_Ssse3, 3, 3)
TOMELET_GAMMA_ENTRY(GammaEncode_8u_C3_Sse41, 3, 3)
#undef TOMELET_GAMMA_ENTRY

const ImageOpFunction GammaC3in4Dispatch[kProcessorClassCount] = {
    &GammaEncode_8u_C3in4,      &GammaEncode_8u_C3in4_Sse,   &GammaEncode_8u_C3in4_Sse2,
    &GammaEncode_8u_C3in4_Sse3, &GammaEncode_8u_C3in4_Ssse3, &GammaEncode_8u_C3in4_Sse41,
};
// The entry order, generic then Sse to Sse41, follows the ProcessorClass index that callers use
// with ActiveProcessorClass.
const ImageOpFunction GammaC3Dispatch[kProcessorClassCount] = {
    &GammaEncode_8u_C3,      &GammaEncode_8u_C3_Sse,   &GammaEncode_8u_C3_Sse2,
    &GammaEncode_8u_C3_Sse3, &GammaEncode_8u_C3_Ssse3, &GammaEncode_8u_C3_Sse41,
};

}  // namespace tomelet
