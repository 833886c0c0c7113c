#pragma once
// The engine's working memory, row helpers, truncation and processor classification.
// Every working block of the engine comes from AlignedAlloc32/16/8 and goes back through
// AlignedFree; all four reach the C runtime through one swappable allocate/free pair.

#include <cstddef>
#include <cstdint>

#include "resample/support/ResampleTypes.h"

namespace tomelet {

// ---- Working memory ---------------------------------------------------------------

// The runtime's malloc, calloc, realloc and free, in that order. The aligned allocators
// call the first entry and AlignedFree the last; the middle two are kept for the layout.
struct ResampleMemoryHooks {
  void* (*malloc)(size_t);
  void* (*calloc)(size_t, size_t);
  void* (*realloc)(void*, size_t);
  void (*free)(void*);
};

// The hooks in use. Tests swap in a counting or failing pair; pass nullptr to go back to
// the runtime's. Returns the previous hooks. Not meant to change while a resize runs.
const ResampleMemoryHooks* SetResampleMemoryHooks(const ResampleMemoryHooks* hooks);
const ResampleMemoryHooks& DefaultResampleMemoryHooks();

// Bytes a block's raw allocation takes beyond count x size: 32 to reach the alignment
// and the raw address, a whole pointer, in front of the block.
inline constexpr int64_t kAlignedBlockSlack = 32 + static_cast<int64_t>(sizeof(void*));

// A block for count elements of 4, 2 or 1 byte, aligned to 32 bytes, uninitialised.
// Null when count is below 1, when count x size + kAlignedBlockSlack (the raw
// allocation asked for) does not fit in 32 bits, or when memory is exhausted. The raw
// allocation's address sits in the pointer just before the block. Release with
// AlignedFree only.
void* AlignedAlloc32(int32_t count);
void* AlignedAlloc16(int32_t count);
void* AlignedAlloc8(int32_t count);
// Null is ignored.
void AlignedFree(void* block);

// ---- Row helpers (a caller of class N calls the class-N member directly) --------------

// Clears bytes bytes from p. NullPointer (tested first), BadSize for bytes below 1.
ResampleStatus ZeroFill(void* p, int32_t bytes);
// Copies count 32-bit elements; the areas must not overlap. NullPointer, then BadSize.
ResampleStatus CopyRow(const void* src, void* dst, int32_t count);
// The generic kernels behind them; each returns its destination.
void* ZeroFillKernel(void* p, int32_t bytes);
void* CopyBytes(const void* src, void* dst, int32_t bytes);

// The members of classes 1-5: the same statuses and bytes. They use wider stores, and
// non-temporal stores for large buffers: class 1 from 20480 bytes (zero-fill) or 2048
// elements (copy); classes 2-5 where the largest cache that cpuid describes is too small
// for the buffer (zero-fill) or for twice it (copy).
ResampleStatus ZeroFill_Sse(void* p, int32_t bytes);
ResampleStatus ZeroFill_Sse2(void* p, int32_t bytes);
ResampleStatus ZeroFill_Sse3(void* p, int32_t bytes);
ResampleStatus ZeroFill_Ssse3(void* p, int32_t bytes);
ResampleStatus ZeroFill_Sse41(void* p, int32_t bytes);
ResampleStatus CopyRow_Sse(const void* src, void* dst, int32_t count);
ResampleStatus CopyRow_Sse2(const void* src, void* dst, int32_t count);
ResampleStatus CopyRow_Sse3(const void* src, void* dst, int32_t count);
ResampleStatus CopyRow_Ssse3(const void* src, void* dst, int32_t count);
ResampleStatus CopyRow_Sse41(const void* src, void* dst, int32_t count);
// Their kernels. Class 1: the plain and the streaming zero-fill; the copy for fewer than
// 2048 elements, the streaming one, the one for 4096 elements and more (page by page, each
// page prefetched by PrefetchRange_Sse). Classes 2-5: one zero-fill and one copy each
// (the zero-fill kernel is the same in all four).
void* ZeroFillKernel_Sse(void* p, int32_t bytes);
void* ZeroFillStreamKernel_Sse(void* p, int32_t bytes);
void* ZeroFillKernel_Sse2(void* p, int32_t bytes);
void* ZeroFillKernel_Sse3(void* p, int32_t bytes);
void* ZeroFillKernel_Ssse3(void* p, int32_t bytes);
void* ZeroFillKernel_Sse41(void* p, int32_t bytes);
void* CopyBytes_Sse(const void* src, void* dst, int32_t bytes);
void* CopyBytesStream_Sse(const void* src, void* dst, int32_t bytes);
void* CopyBytesLarge_Sse(const void* src, void* dst, int32_t bytes);
void PrefetchRange_Sse(const void* p, int32_t bytes);
void* CopyBytes_Sse2(const void* src, void* dst, int32_t bytes);
void* CopyBytes_Sse3(const void* src, void* dst, int32_t bytes);
void* CopyBytes_Ssse3(const void* src, void* dst, int32_t bytes);
void* CopyBytes_Sse41(const void* src, void* dst, int32_t bytes);

// ---- Truncation -------------------------------------------------------------------

// x truncated toward zero. NaN, infinities and results outside the int32 range give
// INT32_MIN (the x86 "integer indefinite"), whatever the rounding mode in force and
// whether or not the compiler sees a constant: the conversion instruction is opaque to
// the optimiser, which would otherwise fold a constant with C's rules (saturation, NaN to
// 0) and so give another result for the same value.
inline int32_t TruncateToInt32(double x) {
#if defined(__x86_64__) || defined(__SSE2__)
  int32_t r;
  __asm__("cvttsd2si %1, %0" : "=r"(r) : "x"(x));
  return r;
#else
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
#endif
}

// The same for a float, as the single-precision classes convert their lanes.
inline int32_t TruncateFloatToInt32(float x) {
#if defined(__x86_64__) || defined(__SSE2__)
  int32_t r;
  __asm__("cvttss2si %1, %0" : "=r"(r) : "x"(x));
  return r;
#else
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
#endif
}

// ---- Processor classification -------------------------------------------------------

// The class that the entry points dispatch on. Starts as Generic and stays so: nothing in
// the program calls SelectProcessorClass.
extern int32_t ActiveProcessorClass;

// What ClassifyProcessor reads from cpuid, kept apart so the rules can be tested with
// any processor's answers.
struct CpuidSnapshot {
  bool available = false;      // cpuid exists
  bool genuineIntel = false;
  uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Ecx = 0, leaf1Edx = 0;
  bool has64Bit = false;       // leaf 0x80000001 EDX bit 29 where that leaf exists
  int32_t cores = 1;           // leaf 4 EAX bits 26-31 plus 1 where leaf 4 exists
};

CpuidSnapshot ReadCpuidSnapshot();
// The processor type code (0 ... 96) for a snapshot; never 37.
int ClassifyCpuid(const CpuidSnapshot& cpu);
int ClassifyProcessor();
// The ProcessorClass of a type code; unknown codes give Generic.
ProcessorClass ProcessorClassOfCode(int code);
// Sets ActiveProcessorClass from ClassifyProcessor; returns 0 for a "GenuineIntel"
// processor with cpuid, else 20.
int SelectProcessorClass();

bool CpuidAvailable();
bool IsGenuineIntel();
void CpuidQuery(uint32_t regs[4], uint32_t leaf, uint32_t subleaf);
uint32_t MaxCpuidLeaf();
bool HasTsc();
bool HasMmx();
bool HasSse();
bool HasSse2();
bool HasSse3();
bool HasSsse3();
bool HasSse41();
bool HasSse42();
bool HasHyperThreading();
int CoresPerPackage();
bool Has64Bit();

// What ReadProcessorInfo gathers from cpuid.
struct ProcessorInfo {
  int32_t family = 0, stepping = 0, model = 0, type = 0, extModel = 0, extFamily = 0;
  uint32_t leaf1Edx = 0;
  bool tsc = false, mmx = false, sse = false, sse2 = false, sse3 = false, ssse3 = false,
       sse41 = false, sse42 = false, hyperThreading = false, is64Bit = false;
  int32_t cores = 1;
  uint32_t leaf2Eax = 0, leaf2Edx = 0;
};
void ReadProcessorInfo(ProcessorInfo* info);
uint64_t ReadTimeStampCounter();

// ---- Caches (for the streaming stores of the vector classes) --------------------------

// {descriptor byte of cpuid leaf 2, size code}, largest first, ended by descriptor 0.
// Size in bytes: (code >> 4) << ((code & 15) + 18).
struct CacheDescriptor {
  uint32_t descriptor;
  uint32_t sizeCode;
};
extern const CacheDescriptor CacheDescriptorTable[29];
// The size in bytes of the first table entry that one of the descriptor bytes names, or
// -1 (also for processors that are not "GenuineIntel" or need several leaf-2 calls).
int64_t CacheSizeFromDescriptors(const uint32_t leaf2[4], const CacheDescriptor* table);
int64_t QueryCacheSize();

// ---- Floating-point state -----------------------------------------------------------

int GetX87ControlWord();
int GetX87StatusWord();
int GetAndClearX87StatusWord();
// control = (old & ~mask) | (value & mask); returns the old word.
int SetX87ControlBits(int value, int mask);
void SetX87ControlBitsIfChanged(int value, int mask);
void LoadX87ControlWord(int word);
int GetMxcsr();
int SetMxcsrBits(int value, int mask);
// 0x1F80: all exceptions masked, round to nearest, no flush to zero. Returns the old value.
int ResetMxcsr();
// Sets the rounding field (mask 0x6000) when it differs.
void SetMxcsrRounding(int bits);
void LoadMxcsr(int value);
bool HasDenormalsAreZero();
// The x87 control word in the C runtime's portable encoding (that of _control87):
// combines (old & ~mask) | (value & mask), loads it and returns it.
int ControlFloatingPoint(int value, int mask);
// The x87 exception flags in the portable status encoding (that of _status87).
int StatusFloatingPoint();
// The same, then the flags are cleared.
int ClearFloatingPoint();
bool IsNaNDouble(double x);
bool IsFiniteDouble(double x);

}  // namespace tomelet
