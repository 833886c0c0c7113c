// Processor classification rules, fed with made-up cpuid answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "resample/support/Support.h"

namespace tomelet {
namespace {

// Each constant is the leaf-1 bit that the matching feature sets: kSse3, kSsse3, kSse41 and kSse42
// go in the ECX argument, and kSse, kSse2, kHtt and kIa64 go in the EDX argument of Cpu.
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kSse42 = 1u << 20;
constexpr uint32_t kSse = 1u << 25, kSse2 = 1u << 26, kHtt = 1u << 28, kIa64 = 1u << 30;

// Builds a snapshot that reports cpuid as available, with ECX and EDX feature bits as given. The
// core count, leaf-1 EBX and the 64-bit flag keep their defaults unless a case sets them
// afterwards.
CpuidSnapshot Cpu(bool intel, int family, int model, int extModel = 0, int extFamily = 0,
                  uint32_t ecx = 0, uint32_t edx = 0) {
  CpuidSnapshot cpu;
  cpu.available = true;
  cpu.genuineIntel = intel;
  // Packs the leaf-1 signature with model in bits 4-7, family in bits 8-11, extended model from
  // bit 16 and extended family from bit 20. For example, Cpu(true, 6, 7, 1) gives model 7 plus
  // extended model 1, which the table reads as family 6 model 23 (0x17).
  cpu.leaf1Eax = static_cast<uint32_t>(model << 4 | family << 8 | extModel << 16 | extFamily << 20);
  cpu.leaf1Ecx = ecx;
  cpu.leaf1Edx = edx;
  return cpu;
}

TEST(ClassifyProcessor, TypeCodes) {
  struct Case {
    const char* what;
    CpuidSnapshot cpu;
    int code;
  };
  // A default snapshot is treated as having no cpuid and must classify as code 0.
  CpuidSnapshot none;
  CpuidSnapshot core2Quad = Cpu(true, 6, 15, 0, 0, kSse3 | kSsse3, kSse | kSse2);
  core2Quad.cores = 4;
  // Copies the quad-core snapshot so that the core count is the only difference, which makes 34
  // and 33 turn on cores alone.
  CpuidSnapshot core2Duo = core2Quad;
  core2Duo.cores = 2;
  CpuidSnapshot p4Ht = Cpu(true, 15, 2, 0, 0, 0, kSse | kSse2 | kHtt);
  p4Ht.leaf1Ebx = 2u << 16;  // two logical processors
  CpuidSnapshot p4Sse3x64 = Cpu(true, 15, 4, 0, 0, kSse3, kSse | kSse2);
  p4Sse3x64.has64Bit = true;
  // Not Intel, family 6 model 1, no feature bits, only the 64-bit flag: the expected 96 comes from
  // that flag alone.
  CpuidSnapshot only64 = Cpu(false, 6, 1);
  only64.has64Bit = true;
  CpuidSnapshot yonahDuo = Cpu(true, 6, 14);
  yonahDuo.cores = 2;
  const Case cases[] = {
      {"no cpuid", none, 0},
      {"other vendor, SSE4.2", Cpu(false, 6, 15, 0, 0, kSse42 | kSse41, kSse), 69},
      {"other vendor, SSE2", Cpu(false, 15, 1, 0, 0, 0, kSse | kSse2), 65},
      {"family 6 model 15, four cores", core2Quad, 34},
      {"family 6 model 15, two cores", core2Duo, 33},
      {"family 6 model 23", Cpu(true, 6, 7, 1, 0, kSse41), 68},
      {"family 6 model 26", Cpu(true, 6, 10, 1, 0, kSse42), 35},
      {"family 6 model 28", Cpu(true, 6, 12, 1), 36},
      {"family 6 model 14, one core", Cpu(true, 6, 14), 10},
      {"family 6 model 14, two cores", yonahDuo, 11},
      {"family 6 model 9", Cpu(true, 6, 9), 9},
      {"family 6 model 8", Cpu(true, 6, 8), 5},
      {"family 6 model 5", Cpu(true, 6, 5), 4},
      {"family 6 model 1", Cpu(true, 6, 1), 3},
      {"family 5 model 4", Cpu(true, 5, 4), 2},
      {"family 5 model 2", Cpu(true, 5, 2), 1},
      {"family 15 without SSE3 or HT", Cpu(true, 15, 2, 0, 0, 0, kSse | kSse2), 6},
      {"family 15 with HT", p4Ht, 7},
      {"family 15 with SSE3, 32-bit", Cpu(true, 15, 4, 0, 0, kSse3), 8},
      {"family 15 with SSE3 and 64-bit", p4Sse3x64, 32},
      {"IA-64 bit, family 7", Cpu(true, 7, 0, 0, 0, 0, kIa64), 16},
      {"IA-64 bit, other family", Cpu(true, 6, 3, 0, 0, 0, kIa64), 17},
      {"Intel, unknown model, SSSE3", Cpu(true, 6, 0, 3, 0, kSsse3 | kSse3), 67},
      {"64-bit only", only64, 96},
      {"nothing", Cpu(false, 4, 0), 0},
  };
  // Each case names its inputs, so a failure reports which snapshot gave the wrong code.
  for (const Case& c : cases) EXPECT_EQ(ClassifyCpuid(c.cpu), c.code) << c.what;
}

TEST(ClassifyProcessor, CodeToClass) {
  // Every code of the table, and codes outside it, which take the generic class.
  using PC = ProcessorClass;
  // Gaps in the code numbering (12-15, 18-31, 38-63, 70-95, 97 and negatives) must fall back to
  // Generic just like codes 0-4 and 96.
  const std::pair<int, ProcessorClass> cases[] = {
      {0, PC::Generic},  {1, PC::Generic}, {2, PC::Generic},  {3, PC::Generic},  {4, PC::Generic},
      {5, PC::Sse},      {6, PC::Sse2},    {7, PC::Sse2},     {8, PC::Sse3},     {9, PC::Sse2},
      {10, PC::Sse3},    {11, PC::Sse3},   {16, PC::Sse},     {17, PC::Sse},     {32, PC::Sse3},
      {33, PC::Ssse3},   {34, PC::Ssse3},  {35, PC::Sse41},   {36, PC::Ssse3},   {37, PC::Sse41},
      {64, PC::Sse},     {65, PC::Sse2},   {66, PC::Sse3},    {67, PC::Ssse3},   {68, PC::Sse41},
      {69, PC::Sse41},   {96, PC::Generic}, {12, PC::Generic}, {-1, PC::Generic}, {15, PC::Generic},
      {18, PC::Generic}, {31, PC::Generic}, {38, PC::Generic}, {63, PC::Generic}, {70, PC::Generic},
      {97, PC::Generic},
  };
  for (const auto& [code, cls] : cases) EXPECT_EQ(ProcessorClassOfCode(code), cls) << code;
}

// ActiveProcessorClass must still be 0 when this test starts, because nothing selects a class at
// start-up.
TEST(ActiveProcessorClass, StaysGenericUntilSomeoneSelects) {
  EXPECT_EQ(ActiveProcessorClass, 0);
  const int32_t saved = ActiveProcessorClass;
  // SelectProcessorClass reads the real processor and writes ActiveProcessorClass as a side
  // effect. Its return is 0 on a genuine Intel part and 20 otherwise.
  const int result = SelectProcessorClass();
  EXPECT_EQ(result, IsGenuineIntel() ? 0 : 20);
  // The stored class must equal what the classification pipeline gives for the live processor,
  // converted from the code to its class.
  EXPECT_EQ(ActiveProcessorClass, static_cast<int32_t>(ProcessorClassOfCode(ClassifyProcessor())));
  // Restores the global so that later tests, which expect class 0 (ClassDispatch among them), are
  // not affected by this selection.
  ActiveProcessorClass = saved;
}

}  // namespace
}  // namespace tomelet

namespace tomelet {
namespace {

TEST(CacheSize, FirstTableEntryThatMatchesWins) {
  struct Case {
    uint32_t leaf2[4];
    int64_t size;
  };
  // The low byte of leaf2[0] is the call count, and only 1 is accepted. A register with bit 31 set
  // is skipped. Descriptors are matched against the table in table order, not register order.
  const Case cases[] = {
      {{0x4D000001u, 0, 0, 0}, 16ll << 20},
      {{0x00000001u, 0x00000043u, 0x0000004Cu, 0}, 12ll << 20},  // 12 MiB listed before 512 KiB
      {{0x00000001u, 0, 0, 0x00870000u}, 1ll << 20},
      {{0x00000001u, 0, 0x48000000u, 0}, 3ll << 20},
      {{0x4D000002u, 0, 0, 0}, -1},                   // descriptors need two calls
      {{0x00000001u, 0x8000004Du, 0, 0}, -1},         // bit 31: no descriptors there
      {{0x00000001u, 0x0000002Cu, 0x00000030u, 0}, -1},  // only small caches
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CacheSizeFromDescriptors(c.leaf2, CacheDescriptorTable), c.size) << std::hex
                                                                               << c.leaf2[0];
  }
}

TEST(FloatingPointState, MxcsrAndX87ControlRoundTrip) {
  const int mxcsr = GetMxcsr();
  // SetMxcsrBits(value, mask) returns the MXCSR as it was before the write. Mask 0x6000 covers the
  // two rounding-control bits, here both set, meaning round toward zero.
  EXPECT_EQ(SetMxcsrBits(0x6000, 0x6000), mxcsr);
  EXPECT_EQ(GetMxcsr() & 0x6000, 0x6000);
  SetMxcsrRounding(0x2000);
  EXPECT_EQ(GetMxcsr() & 0x6000, 0x2000);
  ResetMxcsr();
  // After a reset, MXCSR holds its power-on default 0x1F80 (all exceptions masked, round to
  // nearest). Bit 6 is left out of the comparison, so a denormals-are-zero setting does not
  // matter.
  EXPECT_EQ(GetMxcsr() & 0xFFBF, 0x1F80);
  // Puts back the caller's MXCSR so that later tests see the rounding they started with.
  LoadMxcsr(mxcsr);

  const int cw = GetX87ControlWord();
  // The x87 setter also returns the previous control word. 0x0C00 is the rounding-control field,
  // and setting both bits selects chop.
  EXPECT_EQ(SetX87ControlBits(0x0C00, 0x0C00), cw);
  EXPECT_EQ(GetX87ControlWord() & 0x0C00, 0x0C00);
  // The same in the portable encoding: chop is 0x300.
  EXPECT_EQ(ControlFloatingPoint(0, 0) & 0x300, 0x300);
  // Asks for portable rounding 0x100 under mask 0x300. The return carries the new value, and the
  // hardware word then shows 0x0400 in the rounding field, which is round down.
  EXPECT_EQ(ControlFloatingPoint(0x100, 0x300) & 0x300, 0x100);
  EXPECT_EQ(GetX87ControlWord() & 0x0C00, 0x0400);
  LoadX87ControlWord(cw);
  // After LoadX87ControlWord(cw) the word already equals cw, so this call must leave it at cw as
  // well.
  SetX87ControlBitsIfChanged(cw, 0xFFFF);
  EXPECT_EQ(GetX87ControlWord(), cw);
  ClearFloatingPoint();
  // After ClearFloatingPoint, the status must read 0, meaning no exception flag is left pending.
  EXPECT_EQ(StatusFloatingPoint(), 0);
}

TEST(FloatingPointState, NaNAndFinite) {
  EXPECT_TRUE(IsNaNDouble(std::nan("")));
  EXPECT_FALSE(IsNaNDouble(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(IsNaNDouble(1.0));
  // Negative zero counts as finite. Both infinity and NaN count as not finite, while infinity is
  // still not NaN.
  EXPECT_TRUE(IsFiniteDouble(-0.0));
  EXPECT_FALSE(IsFiniteDouble(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(IsFiniteDouble(std::nan("")));
}

}  // namespace
}  // namespace tomelet
