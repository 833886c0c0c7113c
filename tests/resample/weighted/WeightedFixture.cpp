/*
 * Backs the shared weighted-filter fixture: it reports which processor classes this machine can
 * run, gives each class a name, builds offset and weight tables, allocates ring rows, and lists
 * the manager each class's slots should hold. ClassName, kSlots and ExpectedWeightedSlots all
 * index six-entry arrays by the class's integer value, in the order Generic, Sse, Sse2, Sse3,
 * Ssse3, Sse41, so those arrays must keep that order.
 */
#include "tests/resample/weighted/WeightedFixture.h"

namespace tomelet::test {

bool ClassRunsHere(ProcessorClass cls) {
  switch (cls) {
    case ProcessorClass::Sse3:
      return __builtin_cpu_supports("sse3");
    case ProcessorClass::Ssse3:
      return __builtin_cpu_supports("ssse3");
    case ProcessorClass::Sse41:
      return __builtin_cpu_supports("sse4.1");
    default:
      return true;  // every x86-64 processor has SSE and SSE2
  }
}

// The class's integer value must lie in 0..5; the index is not checked.
const char* ClassName(ProcessorClass cls) {
  static const char* const kNames[] = {"Generic", "Sse", "Sse2", "Sse3", "Ssse3", "Sse41"};
  return kNames[static_cast<int>(cls)];
}

// Row offsets are y times srcStep in samples, so y 13 with step 10 gives 130; column offsets are x
// times pixelStride, so x 5 with 4 samples per pixel gives 20.
WeightedTables MakeWeightedTables(const std::vector<int32_t>& ys, const std::vector<int32_t>& xs,
                                  int32_t srcStep, int32_t pixelStride,
                                  const std::vector<float>& rowWeights,
                                  const std::vector<float>& colWeights, size_t rowWeightOffset,
                                  size_t colWeightOffset) {
  WeightedTables t;
  for (int32_t y : ys) t.rowOffsets.push_back(y * srcStep);
  for (int32_t x : xs) t.colOffsets.push_back(x * pixelStride);
  // Each weight table sits offsetBytes past a 32-byte boundary, so managers can be tried on
  // aligned and misaligned weights.
  t.rowWeights = Block<float>(rowWeights.size(), rowWeightOffset);
  t.rowWeights.Fill(rowWeights);
  t.colWeights = Block<float>(colWeights.size(), colWeightOffset);
  t.colWeights.Fill(colWeights);
  return t;
}

// Each of the six rows is sized alike and starts on a 32-byte boundary.
Rings::Rings(size_t floats) {
  for (auto& row : rows) row = Block<float>(floats);
}

namespace {

// Slot lists as the tables must hold them; a name that stands in two classes is one
// function serving both.
#define TOMELET_FOUR(sfx8u, sfx16u, sfx32f, sfx16s, group)                             \
  {                                                                                    \
    Slot<&FourTapRows_8u_##group##sfx8u>, Slot<&FourTapRows_16u_##group##sfx16u>,      \
        Slot<&FourTapRows_32f_##group##sfx32f>, Slot<&FourTapRows_16s_##group##sfx16s> \
  }
#define TOMELET_SIX(sfx8u, sfx16u, sfx32f, sfx16s, group)                            \
  {                                                                                  \
    Slot<&SixTapRows_8u_##group##sfx8u>, Slot<&SixTapRows_16u_##group##sfx16u>,      \
        Slot<&SixTapRows_32f_##group##sfx32f>, Slot<&SixTapRows_16s_##group##sfx16s> \
  }

// One row per class, in class order; within each macro the four members follow the sample-type
// index CallManager takes from kSampleTypeOf. An empty suffix names the generic function, so Sse's
// 32f slots reuse it; Sse3's four-tap C1 32f reuses the Sse2 one.
const WeightedSlots kSlots[kProcessorClassCount] = {
    {TOMELET_FOUR(, , , , Cn), TOMELET_FOUR(, , , , C1), TOMELET_SIX(, , , , Cn),
     TOMELET_SIX(, , , , C1)},
    {TOMELET_FOUR(_Sse, _Sse, , _Sse, Cn), TOMELET_FOUR(_Sse, _Sse, , _Sse, C1),
     TOMELET_SIX(_Sse, _Sse, , _Sse, Cn), TOMELET_SIX(_Sse, _Sse, , _Sse, C1)},
    {TOMELET_FOUR(_Sse2, _Sse2, _Sse2, _Sse2, Cn), TOMELET_FOUR(_Sse2, _Sse2, _Sse2, _Sse2, C1),
     TOMELET_SIX(_Sse2, _Sse2, _Sse2, _Sse2, Cn), TOMELET_SIX(_Sse2, _Sse2, _Sse2, _Sse2, C1)},
    {TOMELET_FOUR(_Sse3, _Sse3, _Sse3, _Sse3, Cn), TOMELET_FOUR(_Sse3, _Sse3, _Sse2, _Sse3, C1),
     TOMELET_SIX(_Sse3, _Sse3, _Sse3, _Sse3, Cn), TOMELET_SIX(_Sse3, _Sse3, _Sse3, _Sse3, C1)},
    {TOMELET_FOUR(_Ssse3, _Ssse3, _Ssse3, _Ssse3, Cn),
     TOMELET_FOUR(_Ssse3, _Ssse3, _Ssse3, _Ssse3, C1),
     TOMELET_SIX(_Ssse3, _Ssse3, _Ssse3, _Ssse3, Cn),
     TOMELET_SIX(_Ssse3, _Ssse3, _Ssse3, _Ssse3, C1)},
    {TOMELET_FOUR(_Sse41, _Sse41, _Ssse3, _Sse41, Cn),
     TOMELET_FOUR(_Sse41, _Sse41, _Ssse3, _Sse41, C1),
     TOMELET_SIX(_Sse41, _Sse41, _Sse41, _Sse41, Cn),
     TOMELET_SIX(_Sse41, _Sse41, _Sse41, _Sse41, C1)},
};

#undef TOMELET_SIX
#undef TOMELET_FOUR

}  // namespace

// The class is not range-checked before indexing.
const WeightedSlots& ExpectedWeightedSlots(ProcessorClass cls) {
  return kSlots[static_cast<int>(cls)];
}

}  // namespace tomelet::test
