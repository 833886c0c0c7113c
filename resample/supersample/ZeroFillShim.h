/*
 * Declares the class 1-5 zero-fill members of Memory_Sse.cpp, which check p and b and clear b
 * bytes at p.
 */
#pragma once
// TEMPORARY until the class zero-fills land
#include "resample/core/Support.h"
namespace tomelet {
ResampleStatus ZeroFill_Sse(void* p, int32_t b);
ResampleStatus ZeroFill_Sse2(void* p, int32_t b);
ResampleStatus ZeroFill_Sse3(void* p, int32_t b);
ResampleStatus ZeroFill_Ssse3(void* p, int32_t b);
ResampleStatus ZeroFill_Sse41(void* p, int32_t b);
}
