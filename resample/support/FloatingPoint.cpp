// Processor and floating-point state helpers that come with the classification. Nothing
// in the program calls them; the vector classes will use the cache query.

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
// Marks x86 builds; elsewhere the stubs below return 0 or false and the loads do nothing.
#define TOMELET_X86 1
#endif

#include "resample/support/Support.h"

namespace tomelet {

// Resets info first, so fields stay at their defaults when CPUID is missing or leaf 2 is out of
// reach.
void ReadProcessorInfo(ProcessorInfo* info) {
  *info = ProcessorInfo{};
  if (!CpuidAvailable()) return;
  uint32_t r[4];
  CpuidQuery(r, 1, 0);
  // Leaf 1 EAX holds a 4-bit stepping, model and family and a 2-bit type, then from bit 16 the
  // extended model and the 8-bit extended family.
  info->stepping = static_cast<int32_t>(r[0] & 0xF);
  info->model = static_cast<int32_t>((r[0] >> 4) & 0xF);
  info->family = static_cast<int32_t>((r[0] >> 8) & 0xF);
  info->type = static_cast<int32_t>((r[0] >> 12) & 0x3);
  info->extModel = static_cast<int32_t>((r[0] >> 16) & 0xF);
  info->extFamily = static_cast<int32_t>((r[0] >> 20) & 0xFF);
  info->leaf1Edx = r[3];
  info->tsc = HasTsc();
  info->mmx = HasMmx();
  info->sse = HasSse();
  info->sse2 = HasSse2();
  info->sse3 = HasSse3();
  info->ssse3 = HasSsse3();
  info->sse41 = HasSse41();
  info->sse42 = HasSse42();
  info->hyperThreading = HasHyperThreading();
  info->is64Bit = Has64Bit();
  info->cores = CoresPerPackage();
  if (MaxCpuidLeaf() >= 2) {
    CpuidQuery(r, 2, 0);
    info->leaf2Eax = r[0];
    info->leaf2Edx = r[3];
  }
}

uint64_t ReadTimeStampCounter() {
#if defined(TOMELET_X86)
  return __rdtsc();
#else
  return 0;
#endif
}

// The second- and third-level caches of 512 KiB and more; the first match wins.
const CacheDescriptor CacheDescriptorTable[29] = {
    {0x4D, 0x16}, {0x4C, 0x34}, {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33},
    {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0x23, 0x12}, {0x87, 0x12}, {0x7C, 0x12}, {0x78, 0x12},
    {0x84, 0x12}, {0x44, 0x12}, {0x22, 0x11}, {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11},
    {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11}, {0x43, 0x11}, {0, 0},
};

// Returns the size of the first table entry, in table order rather than register order, whose
// descriptor occurs among the leaf 2 bytes, or -1.
int64_t CacheSizeFromDescriptors(const uint32_t leaf2[4], const CacheDescriptor* table) {
  // Descriptors complete in one call only.
  if ((leaf2[0] & 0xFF) != 1) return -1;
  // Byte 0 of EAX is the call count, so at most 3 + 4 + 4 + 4 = 15 descriptor bytes are gathered.
  uint8_t bytes[15];
  int count = 0;
  for (int reg = 0; reg < 4; ++reg) {
    if (leaf2[reg] & 0x80000000u) continue;  // this register carries no descriptors
    for (int b = reg == 0 ? 1 : 0; b < 4; ++b) bytes[count++] = (leaf2[reg] >> (8 * b)) & 0xFF;
  }
  for (const CacheDescriptor* e = table; e->descriptor != 0; ++e) {
    for (int i = 0; i < count; ++i) {
      if (bytes[i] == e->descriptor) {
        // The high nibble is multiplied by 2 to the power of the low nibble plus 18, so a low
        // nibble of 0 counts 256 KiB units and each step doubles them.
        return static_cast<int64_t>(e->sizeCode >> 4) << ((e->sizeCode & 15) + 18);
      }
    }
  }
  return -1;
}

// Non-Intel processors, and those without leaf 2, give -1.
int64_t QueryCacheSize() {
  if (!IsGenuineIntel() || MaxCpuidLeaf() < 2) return -1;
  uint32_t r[4];
  CpuidQuery(r, 2, 0);
  return CacheSizeFromDescriptors(r, CacheDescriptorTable);
}

#if defined(TOMELET_X86)
int GetX87ControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
int GetX87StatusWord() {
  uint16_t word;
  __asm__ volatile("fnstsw %0" : "=m"(word));
  return word;
}
// Returns the status word read before FNCLEX clears its exception flags.
int GetAndClearX87StatusWord() {
  const int word = GetX87StatusWord();
  __asm__ volatile("fnclex");
  return word;
}
void LoadX87ControlWord(int word) {
  const uint16_t w = static_cast<uint16_t>(word);
  __asm__ volatile("fldcw %0" : : "m"(w));
}
int GetMxcsr() { return static_cast<int>(_mm_getcsr()); }
void LoadMxcsr(int value) { _mm_setcsr(static_cast<unsigned>(value)); }
// FXSAVE needs a 16-byte-aligned 512-byte area; bytes 28-31 hold MXCSR_MASK, whose bit 6 reports
// denormals-are-zero support, and a zero mask means it is absent.
bool HasDenormalsAreZero() {
  alignas(16) unsigned char area[512] = {};
  __asm__ volatile("fxsave %0" : "=m"(area));
  uint32_t mask;
  std::memcpy(&mask, area + 28, 4);
  return mask != 0 && (mask & 0x40) != 0;
}
#else
int GetX87ControlWord() { return 0; }
int GetX87StatusWord() { return 0; }
int GetAndClearX87StatusWord() { return 0; }
void LoadX87ControlWord(int) {}
int GetMxcsr() { return 0; }
void LoadMxcsr(int) {}
bool HasDenormalsAreZero() { return false; }
#endif

// Masked bits come from value and the rest stay; the old word is returned, so value and mask of
// 0x0C00 set rounding to chop.
int SetX87ControlBits(int value, int mask) {
  const int old = GetX87ControlWord();
  LoadX87ControlWord((old & ~mask) | (value & mask));
  return old;
}

// Skips FLDCW when the masked bits already match.
void SetX87ControlBitsIfChanged(int value, int mask) {
  const int old = GetX87ControlWord();
  if ((old & mask) != (value & mask)) LoadX87ControlWord((old & ~mask) | (value & mask));
}

int SetMxcsrBits(int value, int mask) {
  const int old = GetMxcsr();
  LoadMxcsr((old & ~mask) | (value & mask));
  return old;
}

// 0x1F80 masks all six SSE exceptions and rounds to nearest, with flush-to-zero and
// denormals-are-zero off.
int ResetMxcsr() {
  const int old = GetMxcsr();
  LoadMxcsr(0x1F80);
  return old;
}

// Only bits 13-14 of bits count, and MXCSR is written only if they differ from its current
// rounding field.
void SetMxcsrRounding(int bits) {
  constexpr int kRoundingField = 0x6000;
  const int old = GetMxcsr();
  if ((old & kRoundingField) != (bits & kRoundingField)) {
    LoadMxcsr((old & ~kRoundingField) | (bits & kRoundingField));
  }
}

namespace {

// The portable control-word bits of the C runtime (_control87) and their x87 fields.
constexpr int kEmInexact = 0x1, kEmUnderflow = 0x2, kEmOverflow = 0x4, kEmZeroDivide = 0x8,
              kEmInvalid = 0x10, kEmDenormal = 0x80000;
// x87 fields: rounding in bits 10-11 (0 nearest, 1 down, 2 up, 3 chop), precision in bits 8-9 (0
// for 24, 2 for 53, 3 for 64 bits), and infinity control in bit 12.
constexpr int kRcDown = 0x100, kRcUp = 0x200, kRcChop = 0x300, kRcMask = 0x300;
constexpr int kPc24 = 0x20000, kPc53 = 0x10000, kPcMask = 0x30000;
constexpr int kIcAffine = 0x40000;

struct BitPair {
  int portable, x87;
};
// Exception masks sit in x87 bits 0-5, and the status flags share those positions.
constexpr BitPair kExceptionMasks[] = {{kEmInvalid, 0x01}, {kEmDenormal, 0x02},
                                       {kEmZeroDivide, 0x04}, {kEmOverflow, 0x08},
                                       {kEmUnderflow, 0x10}, {kEmInexact, 0x20}};

// Nearest rounding and 64-bit precision add no portable bits, and the reserved precision value 1
// also reads as 64 bits.
int PortableFromX87(int cw) {
  int out = 0;
  for (const BitPair& b : kExceptionMasks) {
    if (cw & b.x87) out |= b.portable;
  }
  switch ((cw >> 10) & 3) {
    case 1: out |= kRcDown; break;
    case 2: out |= kRcUp; break;
    case 3: out |= kRcChop; break;
    default: break;
  }
  switch ((cw >> 8) & 3) {
    case 0: out |= kPc24; break;
    case 2: out |= kPc53; break;
    default: break;  // 64-bit precision is 0
  }
  if (cw & 0x1000) out |= kIcAffine;
  return out;
}

int X87FromPortable(int portable, int old) {
  // Only the four mapped fields are cleared, so other bits of old survive.
  int cw = old & ~(0x3F | 0x0300 | 0x0C00 | 0x1000);
  for (const BitPair& b : kExceptionMasks) {
    if (portable & b.portable) cw |= b.x87;
  }
  switch (portable & kRcMask) {
    case kRcDown: cw |= 1 << 10; break;
    case kRcUp: cw |= 2 << 10; break;
    case kRcChop: cw |= 3 << 10; break;
    default: break;
  }
  // A portable precision of 0, or both precision bits at once, gives 64 bits.
  switch (portable & kPcMask) {
    case kPc24: break;
    case kPc53: cw |= 2 << 8; break;
    default: cw |= 3 << 8; break;
  }
  if (portable & kIcAffine) cw |= 0x1000;
  return cw;
}

// The portable status bits have the values of the exception masks.
int PortableStatus(int sw) {
  int out = 0;
  for (const BitPair& b : kExceptionMasks) {
    if (sw & b.x87) out |= b.portable;
  }
  return out;
}

}  // namespace

// Merges the masked portable bits into the current word, writes it, and returns the portable view
// read back; mask 0 only queries, and kRcChop under kRcMask sets rounding field 3.
int ControlFloatingPoint(int value, int mask) {
  const int old = GetX87ControlWord();
  const int combined = (PortableFromX87(old) & ~mask) | (value & mask);
  LoadX87ControlWord(X87FromPortable(combined, old));
  return PortableFromX87(GetX87ControlWord());
}

int StatusFloatingPoint() { return PortableStatus(GetX87StatusWord()); }

int ClearFloatingPoint() { return PortableStatus(GetAndClearX87StatusWord()); }

// Needs an all-ones exponent and a non-zero fraction, so infinities give false.
bool IsNaNDouble(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  return ((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0;
}

// Zeros and denormals count as finite; NaNs and infinities do not.
bool IsFiniteDouble(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  return ((bits >> 52) & 0x7FF) != 0x7FF;
}

}  // namespace tomelet
