// Processor classification. Nothing in the program calls SelectProcessorClass, so
// ActiveProcessorClass stays Generic and the images produced are the generic members'.

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
// Defined only on x86 builds; elsewhere CpuidQuery returns all zeros and CpuidAvailable returns
// false, so every query below reports no feature.
#define TOMELET_HAVE_CPUID 1
#endif

#include "resample/support/Support.h"

namespace tomelet {

// Held as int32 rather than the enum; SelectProcessorClass is the only writer here.
int32_t ActiveProcessorClass = static_cast<int32_t>(ProcessorClass::Generic);

bool CpuidAvailable() {
#if defined(TOMELET_HAVE_CPUID)
  // Every x86-64 processor has cpuid; __get_cpuid_max tests the ID flag on 32-bit.
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

void CpuidQuery(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) {
  // Cleared first so that a caller reads zeros, not stale values, when cpuid is absent.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(TOMELET_HAVE_CPUID)
  if (!CpuidAvailable()) return;
  __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#else
  (void)leaf;
  (void)subleaf;
#endif
}

uint32_t MaxCpuidLeaf() {
  uint32_t r[4];
  CpuidQuery(r, 0, 0);
  // Zero when cpuid is absent, which makes CoresPerPackage fall back to 1.
  return r[0];
}

bool IsGenuineIntel() {
  if (!CpuidAvailable()) return false;
  uint32_t r[4];
  CpuidQuery(r, 0, 0);
  // The vendor string is EBX, EDX, ECX in that order; it has no terminator, so the compare covers
  // exactly 12 bytes.
  char vendor[12];
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  return std::memcmp(vendor, "GenuineIntel", 12) == 0;
}

namespace {
// reg indexes the regs array, so kEcx and kEdx below follow CpuidQuery's EAX, EBX, ECX, EDX order.
bool Leaf1Bit(int reg, int bit) {
  if (!CpuidAvailable()) return false;
  uint32_t r[4];
  CpuidQuery(r, 1, 0);
  return ((r[reg] >> bit) & 1u) != 0;
}
constexpr int kEcx = 2, kEdx = 3;
}  // namespace

bool HasTsc() { return Leaf1Bit(kEdx, 4); }
bool HasMmx() { return Leaf1Bit(kEdx, 23); }
bool HasSse() { return Leaf1Bit(kEdx, 25); }
bool HasSse2() { return Leaf1Bit(kEdx, 26); }
bool HasSse3() { return Leaf1Bit(kEcx, 0); }
bool HasSsse3() { return Leaf1Bit(kEcx, 9); }
bool HasSse41() { return Leaf1Bit(kEcx, 19); }
bool HasSse42() { return Leaf1Bit(kEcx, 20); }

bool HasHyperThreading() {
  if (!CpuidAvailable()) return false;
  uint32_t r[4];
  CpuidQuery(r, 1, 0);
  // True only when EDX bit 28 is set and EBX bits 16-23 count more than one.
  return ((r[3] >> 28) & 1u) != 0 && ((r[1] >> 16) & 0xFFu) > 1;
}

int CoresPerPackage() {
  if (MaxCpuidLeaf() < 4) return 1;
  uint32_t r[4];
  CpuidQuery(r, 4, 0);
  // Bits 26-31 plus one: a field of 3 gives 4 cores.
  return static_cast<int>(r[0] >> 26) + 1;
}

bool Has64Bit() {
  if (!CpuidAvailable()) return false;
  uint32_t r[4];
  CpuidQuery(r, 0x80000000u, 0);
  // Leaf 0x80000000 reports the highest extended leaf; 0x80000001 is read only if it exists.
  if (r[0] < 0x80000001u) return false;
  CpuidQuery(r, 0x80000001u, 0);
  return ((r[3] >> 29) & 1u) != 0;
}

CpuidSnapshot ReadCpuidSnapshot() {
  CpuidSnapshot cpu;
  cpu.available = CpuidAvailable();
  if (!cpu.available) return cpu;
  cpu.genuineIntel = IsGenuineIntel();
  uint32_t r[4];
  CpuidQuery(r, 1, 0);
  cpu.leaf1Eax = r[0];
  cpu.leaf1Ebx = r[1];
  cpu.leaf1Ecx = r[2];
  cpu.leaf1Edx = r[3];
  // 64-bit mode is read only when the extended-leaf answer carries bits beside bit 31.
  CpuidQuery(r, 0x80000000u, 0);
  // An answer of 0x80000008 passes; zero leaves has64Bit false.
  if ((r[0] & 0x7FFFFFFFu) != 0) {
    CpuidQuery(r, 0x80000001u, 0);
    cpu.has64Bit = ((r[3] >> 29) & 1u) != 0;
  }
  cpu.cores = CoresPerPackage();
  return cpu;
}

int ClassifyCpuid(const CpuidSnapshot& cpu) {
  if (!cpu.available) return 0;
  // Model in bits 4-7, family in bits 8-11, with extended fields in bits 16-19 and 20-27.
  int model = static_cast<int>((cpu.leaf1Eax >> 4) & 0xF);
  int family = static_cast<int>((cpu.leaf1Eax >> 8) & 0xF);
  const int extModel = static_cast<int>((cpu.leaf1Eax >> 16) & 0xF);
  const int extFamily = static_cast<int>((cpu.leaf1Eax >> 20) & 0xFF);
  const bool sse3 = (cpu.leaf1Ecx & (1u << 0)) != 0;
  const bool ssse3 = (cpu.leaf1Ecx & (1u << 9)) != 0;
  const bool sse41 = (cpu.leaf1Ecx & (1u << 19)) != 0;
  const bool sse42 = (cpu.leaf1Ecx & (1u << 20)) != 0;
  const bool sse = (cpu.leaf1Edx & (1u << 25)) != 0;
  const bool sse2 = (cpu.leaf1Edx & (1u << 26)) != 0;
  const bool ia64 = (cpu.leaf1Edx & (1u << 30)) != 0;
  const bool hyperThreading =
      (cpu.leaf1Edx & (1u << 28)) != 0 && ((cpu.leaf1Ebx >> 17) & 0x7Fu) != 0;

  // Example: EAX 0x000106A5 gives model 10, family 6, extModel 1, so model becomes 26 and an Intel
  // snapshot returns 35.
  if (family == 15 || family == 6) model += 16 * extModel;
  if (family == 15) family += extFamily;

  if (cpu.genuineIntel) {
    // Checked before any family, so an Intel snapshot with EDX bit 30 never reaches the model
    // tables.
    if (ia64) return family == 7 ? 16 : 17;
    if (family == 5) {
      if (model == 1 || model == 2) return 1;
      if (model == 4) return 2;
    } else if (family == 6) {
      switch (model) {
        case 1: return 3;
        case 3: case 5: case 6: return 4;
        case 7: case 8: case 10: case 11: return 5;
        case 9: case 13: return 9;
        // Same model, split by the snapshot's core count.
        case 14: return cpu.cores <= 1 ? 10 : 11;
        case 15: return cpu.cores <= 2 ? 33 : 34;
        case 23: return 68;
        case 26: return 35;
        case 28: return 36;
        default: break;
      }
    } else if (family == 15) {
      if (sse3) return cpu.has64Bit ? 32 : 8;
      return hyperThreading ? 7 : 6;
    }
  }
  // Reached by non-Intel snapshots and by Intel models with no case above; the highest feature
  // present decides.
  if (sse42) return 69;
  if (sse41) return 68;
  if (ssse3) return 67;
  if (sse3) return 66;
  if (sse2) return 65;
  if (sse) return 64;
  // Reached only without SSE; 96 maps to Generic.
  if (cpu.has64Bit) return 96;
  return 0;
}

int ClassifyProcessor() { return ClassifyCpuid(ReadCpuidSnapshot()); }

ProcessorClass ProcessorClassOfCode(int code) {
  // Codes not listed, 0 to 4 and 96 among them, give Generic.
  switch (code) {
    case 5: case 16: case 17: case 64: return ProcessorClass::Sse;
    case 6: case 7: case 9: case 65: return ProcessorClass::Sse2;
    case 8: case 10: case 11: case 32: case 66: return ProcessorClass::Sse3;
    case 33: case 34: case 36: case 67: return ProcessorClass::Ssse3;
    case 35: case 37: case 68: case 69: return ProcessorClass::Sse41;
    default: return ProcessorClass::Generic;
  }
}

int SelectProcessorClass() {
  const CpuidSnapshot cpu = ReadCpuidSnapshot();
  ActiveProcessorClass = static_cast<int32_t>(ProcessorClassOfCode(ClassifyCpuid(cpu)));
  // The return value reflects only cpuid and vendor, not which class was chosen.
  return cpu.available && cpu.genuineIntel ? 0 : 20;
}

}  // namespace tomelet
