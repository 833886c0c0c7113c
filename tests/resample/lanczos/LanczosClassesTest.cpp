// The Lanczos members of every processor class: what their table entries hold, which
// kernels their managers call, how their results relate, and whole resizes through each
// class's front ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "resample/core/Resample_Sse.h"
#include "resample/core/Resample.h"
#include "resample/core/RowManagers.h"
#include "resample/support/Support.h"
#include "resample/separable/LanczosKernelSets.h"
#include "tests/resample/lanczos/VectorClasses.h"
#include "tests/support/Tools.h"

namespace tomelet::test {
namespace {

// Indexed by processor class 0 to 5 and used in failure messages.
const char* const kClassNames[kProcessorClassCount] = {"Generic", "Sse",   "Sse2",
                                                       "Sse3",    "Ssse3", "Sse41"};

// ---- Tables and wiring ---------------------------------------------------------------------

TEST(LanczosClassTables, EntriesHoldTheClassManagersInTypeOrder) {
  // One class's table and its expected Lanczos managers in type order 8u, 16u, 32f, for Cn and for
  // C1.
  struct Entries {
    const RowManagerTable* table;
    LanczosRowsFn cn[3], c1[3];
  };
// Pastes the class suffix onto each manager name, so the empty suffix gives class 0's names.
#define TOMELET_ENTRIES(table, sfx)                                                            \
  Entries {                                                                                    \
    &table,                                                                                    \
        {Slot<&LanczosRows_8u_Cn##sfx>, Slot<&LanczosRows_16u_Cn##sfx>,                        \
         Slot<&LanczosRows_32f_Cn##sfx>},                                                      \
        {Slot<&LanczosRows_8u_C1##sfx>, Slot<&LanczosRows_16u_C1##sfx>,                        \
         Slot<&LanczosRows_32f_C1##sfx>},                                                      \
  }
  // Ordered as the processor classes, matching kClassNames.
  const Entries classes[kProcessorClassCount] = {
      TOMELET_ENTRIES(RowManagers, ),           TOMELET_ENTRIES(RowManagers_Sse, _Sse),
      TOMELET_ENTRIES(RowManagers_Sse2, _Sse2), TOMELET_ENTRIES(RowManagers_Sse3, _Sse3),
      TOMELET_ENTRIES(RowManagers_Ssse3, _Ssse3), TOMELET_ENTRIES(RowManagers_Sse41, _Sse41)};
#undef TOMELET_ENTRIES
  // Entries 34-36 and 37-39 of the 48.
  static_assert(offsetof(RowManagerTable, lanczosCn) == 34 * sizeof(LanczosRowsFn));
  // If the table's layout moves these members, compilation fails here rather than the tests
  // reading the wrong slots.
  static_assert(offsetof(RowManagerTable, lanczosC1) == 37 * sizeof(LanczosRowsFn));
  // Collects all six managers of each of the six classes, 36 in all.
  std::vector<LanczosRowsFn> all;
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    const Entries& e = classes[cls];
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(e.table->lanczosCn[t], e.cn[t]) << kClassNames[cls] << " entry " << 34 + t;
      EXPECT_EQ(e.table->lanczosC1[t], e.c1[t]) << kClassNames[cls] << " entry " << 37 + t;
      all.push_back(e.cn[t]);
      all.push_back(e.c1[t]);
    }
  }
  // 36 managers, no two the same function.
  std::sort(all.begin(), all.end(), std::less<>());
  // After sorting, equal functions sit side by side, so finding none means no class, type or
  // layout shares a manager.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(LanczosClassTables, ManagersCallTheKernelsOfTheirClass) {
  // Class 1: the generic row passes and 32f column passes, its own 8u and 16u column passes
  // and row copy.
  const LanczosClassKernels& sse = LanczosKernels_Sse;
  EXPECT_EQ(sse.u8.rowPassC4, &LanczosRowPass_8u_C4);
  EXPECT_EQ(sse.u8.rowPassC3, &LanczosRowPass_8u_C3);
  EXPECT_EQ(sse.u8.rowPassC1, &LanczosRowPass_8u_C1);
  EXPECT_EQ(sse.u16.rowPassC4, &LanczosRowPass_16u_C4);
  EXPECT_EQ(sse.u16.rowPassC3, &LanczosRowPass_16u_C3);
  EXPECT_EQ(sse.u16.rowPassC1, &LanczosRowPass_16u_C1);
  EXPECT_EQ(sse.f32.rowPassC4, &LanczosRowPass_32f_C4);
  EXPECT_EQ(sse.f32.rowPassC3, &LanczosRowPass_32f_C3);
  EXPECT_EQ(sse.f32.rowPassC1, &LanczosRowPass_32f_C1);
  EXPECT_EQ(sse.u8.columnFlat, &SixTapColumnPass_8u_Sse);
  EXPECT_EQ(sse.u8.columnC3in4, &SixTapColumnPass_8u_C3in4_Sse);
  EXPECT_EQ(sse.u16.columnFlat, &SixTapColumnPass_16u_Sse);
  EXPECT_EQ(sse.u16.columnC3in4, &SixTapColumnPass_16u_C3in4_Sse);
  EXPECT_EQ(sse.f32.columnFlat, &SixTapColumnPass_32f);
  EXPECT_EQ(sse.f32.columnC3in4, &SixTapColumnPass_32f_C3in4);
  // All three sample types share one row copy.
  for (auto copy : {sse.u8.copyRow, sse.u16.copyRow, sse.f32.copyRow}) {
    EXPECT_EQ(copy, &CopyRow_Sse);
  }
  // Class 0 and classes 2-5: their own kernels throughout.
  const struct {
    const LanczosClassKernels& set;
    const VectorClass* passes;  // null for class 0
    ResampleStatus (*copy)(const void*, void*, int32_t);
  } own[] = {{LanczosKernels, nullptr, &CopyRow},
             {LanczosKernels_Sse2, &kVectorClasses[0], &CopyRow_Sse2},
             {LanczosKernels_Sse3, &kVectorClasses[1], &CopyRow_Sse3},
             {LanczosKernels_Ssse3, &kVectorClasses[2], &CopyRow_Ssse3},
             {LanczosKernels_Sse41, &kVectorClasses[3], &CopyRow_Sse41}};
  // Class 0 is checked on three entries only; in the loop below, only its copies are compared.
  EXPECT_EQ(LanczosKernels.u8.rowPassC4, &LanczosRowPass_8u_C4);
  EXPECT_EQ(LanczosKernels.u8.columnFlat, &SixTapColumnPass_8u);
  EXPECT_EQ(LanczosKernels.u16.columnC3in4, &SixTapColumnPass_16u_C3in4);
  for (const auto& o : own) {
    for (auto copy : {o.set.u8.copyRow, o.set.u16.copyRow, o.set.f32.copyRow}) {
      EXPECT_EQ(copy, o.copy);
    }
    // Class 0 has no vector-class record, so its kernels are not compared entry by entry.
    if (o.passes == nullptr) continue;
    // kVectorClasses entries 0 to 3 belong to classes 2 to 5.
    const VectorClass& v = *o.passes;
    EXPECT_EQ(o.set.u8.rowPassC4, v.u8.lanczosC4) << v.name;
    EXPECT_EQ(o.set.u8.rowPassC3, v.u8.lanczosC3) << v.name;
    EXPECT_EQ(o.set.u8.rowPassC1, v.u8.lanczosC1) << v.name;
    EXPECT_EQ(o.set.u16.rowPassC4, v.u16.lanczosC4) << v.name;
    EXPECT_EQ(o.set.u16.rowPassC3, v.u16.lanczosC3) << v.name;
    EXPECT_EQ(o.set.u16.rowPassC1, v.u16.lanczosC1) << v.name;
    EXPECT_EQ(o.set.f32.rowPassC4, v.f32.lanczosC4) << v.name;
    EXPECT_EQ(o.set.f32.rowPassC3, v.f32.lanczosC3) << v.name;
    EXPECT_EQ(o.set.f32.rowPassC1, v.f32.lanczosC1) << v.name;
    EXPECT_EQ(o.set.u8.columnFlat, v.u8.columnFlat) << v.name;
    EXPECT_EQ(o.set.u8.columnC3in4, v.u8.columnC3in4) << v.name;
    EXPECT_EQ(o.set.u16.columnFlat, v.u16.columnFlat) << v.name;
    EXPECT_EQ(o.set.u16.columnC3in4, v.u16.columnC3in4) << v.name;
    EXPECT_EQ(o.set.f32.columnFlat, v.f32.columnFlat) << v.name;
    EXPECT_EQ(o.set.f32.columnC3in4, v.f32.columnC3in4) << v.name;
  }
}

// ---- Managers ------------------------------------------------------------------------------

// A Lanczos request as a manager receives it: the image, its region and the driver's
// tables, with ring rows and weights from the engine's aligned memory.
template <typename T>
struct ManagerCase {
  int32_t channels, layout;  // layout 1: the C1 managers
  int32_t left, top, columns, rows;  // edge counts: region origin and extent to the edges
  std::vector<int32_t> anchors;      // per destination row, not decreasing
  std::vector<int32_t> centres;      // per destination column, not decreasing
  // When set, anchors advance by 0 or 1 row between destination rows; the flag goes to the manager
  // in the argument after the source extents.
  int32_t singleRowAdvance;

  // The region runs to the right and bottom edges, so the image is the region plus the left and
  // top counts.
  int32_t Width() const { return left + columns; }
  int32_t Height() const { return top + rows; }
  int32_t DstWidth() const { return static_cast<int32_t>(centres.size()); }
  int32_t DstHeight() const { return static_cast<int32_t>(anchors.size()); }
  // Floats per ring pixel: one for C1, else the layout. Four channels in layout 3 therefore keep
  // three floats per pixel while the pixel stride stays 4.
  int32_t Floats() const { return layout == 1 ? 1 : layout; }
};

// Owns one AlignedAlloc32 block of count 4-byte values and frees it once; copying is deleted so no
// two owners free the same block.
struct Aligned {
  void* p;
  explicit Aligned(int32_t count) : p(AlignedAlloc32(count)) {}
  ~Aligned() { AlignedFree(p); }
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
  // Both views read the same block, as floats or as 32-bit integers.
  float* f() const { return static_cast<float*>(p); }
  int32_t* i() const { return static_cast<int32_t*>(p); }
};

template <typename T>
struct ManagerRun {
  std::vector<T> image;
  std::vector<T> dst;
};

template <typename T>
std::vector<T> RandomImage(std::mt19937& rng, size_t samples) {
  std::vector<T> image(samples);
  for (T& x : image) x = RandomSample<T>(rng);
  return image;
}

// Runs manager `fn` on the case; the image is given, the destination starts as 77s.
template <typename T>
std::vector<T> RunManager(LanczosRowsFn fn, const ManagerCase<T>& c, const std::vector<T>& image,
                          const std::vector<float>& rowW, const std::vector<float>& colW) {
  // C1 cases keep one sample per pixel. The others step by the channel count, so layout 3 with 4
  // channels skips every fourth sample.
  const int32_t pixelStride = c.layout == 1 ? 1 : c.channels;
  const int32_t srcStep = c.Width() * pixelStride;
  const int32_t dstStep = c.DstWidth() * pixelStride;
  // Filling with 77 makes any sample the manager leaves unwritten read the same in every class.
  std::vector<T> dst(static_cast<size_t>(dstStep) * c.DstHeight(), T(77));
  Aligned rowOffsets(c.DstHeight()), colOffsets(c.DstWidth());
  Aligned rowWeights(6 * c.DstHeight()), colWeights(6 * c.DstWidth());
  // Offsets are in samples from the region's first sample: anchor rows times the source step,
  // centre columns times the pixel stride.
  for (int32_t i = 0; i < c.DstHeight(); ++i) rowOffsets.i()[i] = c.anchors[i] * srcStep;
  for (int32_t j = 0; j < c.DstWidth(); ++j) colOffsets.i()[j] = c.centres[j] * pixelStride;
  std::copy(rowW.begin(), rowW.end(), rowWeights.f());
  std::copy(colW.begin(), colW.end(), colWeights.f());
  // Each ring holds DstWidth + 4 pixels of max(1, layout) floats: a 10-wide C3 destination gets 42
  // floats.
  const int32_t ringFloats = (c.DstWidth() + 4) * std::max(1, c.layout);
  std::vector<std::unique_ptr<Aligned>> rings;
  for (int k = 0; k < 6; ++k) rings.push_back(std::make_unique<Aligned>(ringFloats));
  // Points at the region's first sample, so the manager can reach left columns before it and top
  // rows above it.
  const T* src = image.data() + static_cast<size_t>(c.top) * srcStep + c.left * pixelStride;
  // C1 managers receive 0 for channels and layout.
  fn(src, dst.data(), srcStep, dstStep, c.DstWidth(), c.DstHeight(), rowOffsets.i(),
     colOffsets.i(), rowWeights.f(), colWeights.f(), rings[0]->f(), rings[1]->f(), rings[2]->f(),
     rings[3]->f(), rings[4]->f(), rings[5]->f(), c.left, c.top, c.columns, c.rows,
     c.singleRowAdvance, c.layout == 1 ? 0 : c.channels, c.layout == 1 ? 0 : c.layout);
  return dst;
}

// The vector classes' manager from their models: each destination row combines the six
// window rows n - 2 ... n + 3, limited to the image, each filtered by the row-pass model.
template <typename T>
std::vector<T> ModelManager(const ManagerCase<T>& c, const std::vector<T>& image,
                            const std::vector<float>& rowW, const float* colWeights) {
  const int32_t pixelStride = c.layout == 1 ? 1 : c.channels;
  const int32_t srcStep = c.Width() * pixelStride;
  const int32_t dstStep = c.DstWidth() * pixelStride;
  const int g = c.Floats();
  std::vector<T> dst(static_cast<size_t>(dstStep) * c.DstHeight(), T(77));
  std::vector<int32_t> offsets(c.DstWidth());
  for (int32_t j = 0; j < c.DstWidth(); ++j) offsets[j] = c.centres[j] * pixelStride;
  const T* src = image.data() + static_cast<size_t>(c.top) * srcStep + c.left * pixelStride;
  for (int32_t i = 0; i < c.DstHeight(); ++i) {
    // The model rebuilds all six window rows for each destination row instead of keeping rings
    // between rows.
    std::vector<float> rings[6];
    const float* r[6];
    for (int k = 0; k < 6; ++k) {
      // Window rows run from anchor - 2 to anchor + 3 and clamp to the image. With top 1 and
      // anchor 0, rows -2 and -1 both read row -1, the image's first row, and rows past the
      // region's last row repeat it.
      const int32_t row = std::clamp(c.anchors[i] - 2 + k, -c.top, c.rows - 1);
      rings[k].assign(static_cast<size_t>(g) * c.DstWidth(), 0.0f);
      ModelLanczosRowSingle(src + static_cast<ptrdiff_t>(row) * srcStep, pixelStride, g,
                            offsets.data(), colWeights, rings[k].data(), c.DstWidth(), c.left,
                            c.columns);
      r[k] = rings[k].data();
    }
    for (int32_t j = 0; j < c.DstWidth(); ++j) {
      for (int s = 0; s < g; ++s) {
        // Each destination sample takes the six ring values at position j x g + s, weighted by the
        // six row weights of destination row i.
        dst[static_cast<size_t>(i) * dstStep + j * pixelStride + s] =
            ModelStore<T>(ModelColumnSum(r, rowW.data() + 6 * i, j * g + s));
      }
    }
  }
  return dst;
}

// Lanczos-shaped weights that sum to about 1, with random lobes.
std::vector<float> RandomWeights(std::mt19937& rng, int32_t count) {
  std::uniform_real_distribution<float> lobe(-0.15f, 0.05f), centre(0.3f, 0.7f);
  std::vector<float> w;
  for (int32_t i = 0; i < count; ++i) {
    const float a = lobe(rng), b = lobe(rng), c = centre(rng), e = lobe(rng), f = lobe(rng);
    // The fourth weight absorbs the others' sum and the 0.01 moved onto the last, so the six add
    // to 1 in exact arithmetic.
    w.insert(w.end(), {a, b, c, 1.0f - (a + b + c + e + f + 0.01f), e, f + 0.01f});
  }
  return w;
}

// Yields indices that never decrease, starting at 0 and stepping by 0 or 1 when single and by 0 to
// 7 otherwise, held at limit - 1: with limit 9, 6 plus a step of 5 stops at 8.
std::vector<int32_t> Anchors(std::mt19937& rng, int32_t count, int32_t limit, bool single) {
  std::vector<int32_t> out;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(n);
    const int32_t step = single ? static_cast<int32_t>(rng() % 2) : static_cast<int32_t>(rng() % 8);
    n = std::min(n + step, limit - 1);
  }
  return out;
}

template <typename T>
std::vector<ManagerCase<T>> ManagerCases(std::mt19937& rng) {
  std::vector<ManagerCase<T>> cases;
  // C1, C3, four channels treated as three, and C4.
  const int32_t layouts[][2] = {{1, 1}, {3, 3}, {4, 3}, {4, 4}};  // channels, layout
  for (const auto& cl : layouts) {
    // left and top always add to 2, placing the region 0, 1 or 2 columns from the left edge and 2,
    // 1 or 0 rows from the top. With four layouts and both step kinds this gives 24 cases per
    // sample type.
    for (int32_t edge : {0, 1, 2}) {
      for (bool single : {true, false}) {
        ManagerCase<T> c;
        c.channels = cl[0];
        c.layout = cl[1];
        c.left = edge;
        c.top = 2 - edge;
        // Extents of 9 to 28 samples.
        c.columns = 9 + static_cast<int32_t>(rng() % 20);
        c.rows = 9 + static_cast<int32_t>(rng() % 20);
        c.singleRowAdvance = single;
        const int32_t dstHeight = 1 + static_cast<int32_t>(rng() % 30);
        c.anchors = Anchors(rng, dstHeight, c.rows, single);
        const int32_t dstWidth = 1 + static_cast<int32_t>(rng() % 40);
        // Columns choose single or jumping steps at random, independently of the rows.
        c.centres = Anchors(rng, dstWidth, c.columns, rng() % 2 == 0);
        cases.push_back(c);
      }
    }
  }
  return cases;
}

template <typename T>
std::vector<LanczosRowsFn> ManagersOf(int32_t layout) {
  // 8u is entry 0, 16u entry 1 and 32f entry 2 within each group of three.
  constexpr int t = sizeof(T) == 1 ? 0 : (sizeof(T) == 2 ? 1 : 2);
  const RowManagerTable* const tables[kProcessorClassCount] = {
      &RowManagers,       &RowManagers_Sse,   &RowManagers_Sse2,
      &RowManagers_Sse3,  &RowManagers_Ssse3, &RowManagers_Sse41};
  std::vector<LanczosRowsFn> out;
  for (const RowManagerTable* table : tables) {
    out.push_back(layout == 1 ? table->lanczosC1[t] : table->lanczosCn[t]);
  }
  return out;
}

template <typename T>
void CheckManagers(uint32_t seed) {
  std::mt19937 rng(seed);
  for (const ManagerCase<T>& c : ManagerCases<T>(rng)) {
    const int32_t pixelStride = c.layout == 1 ? 1 : c.channels;
    const std::vector<T> image =
        RandomImage<T>(rng, static_cast<size_t>(c.Width()) * c.Height() * pixelStride);
    const std::vector<float> rowW = RandomWeights(rng, c.DstHeight());
    const std::vector<float> colW = RandomWeights(rng, c.DstWidth());
    const std::vector<LanczosRowsFn> managers = ManagersOf<T>(c.layout);
    std::vector<std::vector<T>> out(kProcessorClassCount);
    for (int cls = 0; cls < kProcessorClassCount; ++cls) {
      // Classes this processor cannot run keep an empty output and are skipped below.
      if (ProcessorRunsClass(cls)) out[cls] = RunManager<T>(managers[cls], c, image, rowW, colW);
    }
    const std::string what = "channels " + std::to_string(c.channels) + " layout " +
                             std::to_string(c.layout) + " left " + std::to_string(c.left) +
                             (c.singleRowAdvance ? " single" : " jumps");
    // Class 1 must equal class 0 sample for sample.
    EXPECT_EQ(out[1], out[0]) << "class 1 against class 0, " << what;
    // The model of the vector classes, with the column weights where the managers had them
    // (their alignment chooses the one-sample groupings).
    Aligned colWeights(6 * c.DstWidth());
    std::copy(colW.begin(), colW.end(), colWeights.f());
    const std::vector<T> model = ModelManager<T>(c, image, rowW, colWeights.f());
    for (int cls = 2; cls < kProcessorClassCount; ++cls) {
      if (out[cls].empty()) continue;
      ASSERT_EQ(out[cls].size(), model.size());
      for (size_t i = 0; i < model.size(); ++i) {
        // Every vector class must match the model bit for bit; comparing as floats puts all three
        // types through one check.
        ASSERT_TRUE(SameBits(static_cast<float>(out[cls][i]), static_cast<float>(model[i])))
            << kClassNames[cls] << " " << what << " sample " << i << ": " << +out[cls][i]
            << " against " << +model[i];
      }
      // For 8u the vector classes may also part from class 0 by at most one step.
      if constexpr (sizeof(T) == 1) {
        for (size_t i = 0; i < model.size(); ++i) {
          ASSERT_LE(std::abs(int(out[cls][i]) - int(out[0][i])), 1) << kClassNames[cls] << " " << i;
        }
      }
    }
  }
}

TEST(LanczosClassManagers, ClassOneIsClassZeroAndVectorClassesFollowTheirModel) {
  CheckManagers<uint8_t>(41);
  CheckManagers<uint16_t>(42);
  CheckManagers<float>(43);
}

// Integer samples and weights of a few dyadic bits: every product and sum is exact in
// single precision, so the two arithmetics cannot part and all six classes agree.
template <typename T>
void CheckExactInputs(uint32_t seed) {
  std::mt19937 rng(seed);
  // Quarter steps from -0.5 to 1, which with samples below 256 keep every product and sum exact.
  const float dyadic[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, -0.25f, -0.5f};
  auto weights = [&](int32_t count) {
    std::vector<float> w(6 * count);
    for (float& x : w) x = dyadic[rng() % 7];
    return w;
  };
  for (const ManagerCase<T>& c : ManagerCases<T>(rng)) {
    const int32_t pixelStride = c.layout == 1 ? 1 : c.channels;
    std::vector<T> image(static_cast<size_t>(c.Width()) * c.Height() * pixelStride);
    // Whole values 0 to 255 for every type, float included.
    for (T& x : image) x = static_cast<T>(rng() % 256);
    const std::vector<float> rowW = weights(c.DstHeight()), colW = weights(c.DstWidth());
    const std::vector<LanczosRowsFn> managers = ManagersOf<T>(c.layout);
    const std::vector<T> generic = RunManager<T>(managers[0], c, image, rowW, colW);
    // Each runnable class must equal class 0 exactly.
    for (int cls = 1; cls < kProcessorClassCount; ++cls) {
      if (!ProcessorRunsClass(cls)) continue;
      EXPECT_EQ(RunManager<T>(managers[cls], c, image, rowW, colW), generic)
          << kClassNames[cls] << " channels " << c.channels << " layout " << c.layout;
    }
  }
}

TEST(LanczosClassManagers, ExactArithmeticAgreesInEveryClass) {
  CheckExactInputs<uint8_t>(51);
  CheckExactInputs<uint16_t>(52);
  CheckExactInputs<float>(53);
}

// ---- Whole resizes through each class's front ends --------------------------------------------

using FrontEnd = ResizeFn;
// Front ends per processor class, RGB here and RGBA below, indexed as kClassNames.
const FrontEnd kRgb[kProcessorClassCount] = {&ResizeRgb8Impl,      &ResizeRgb8Impl_Sse,
                                             &ResizeRgb8Impl_Sse2, &ResizeRgb8Impl_Sse3,
                                             &ResizeRgb8Impl_Ssse3, &ResizeRgb8Impl_Sse41};
const FrontEnd kRgba[kProcessorClassCount] = {&ResizeRgba8Impl,      &ResizeRgba8Impl_Sse,
                                              &ResizeRgba8Impl_Sse2, &ResizeRgba8Impl_Sse3,
                                              &ResizeRgba8Impl_Ssse3, &ResizeRgba8Impl_Sse41};
constexpr int32_t kLanczos = 16;

struct Picture {
  int32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> px;
};

// ImageMagick's built-in logo (640 x 480): edges, flat areas, text and gradients.
Picture ReadLogo() {
  // mkdtemp replaces the six X's with a unique name; the directory and its file are removed before
  // returning.
  char dir[] = "/tmp/tomelet-lanczos-XXXXXX";
  Picture p;
  if (mkdtemp(dir) == nullptr) return p;
  const std::string path = std::string(dir) + "/logo.ppm";
  const std::string cmd = "convert logo: " + path;
  // Runs convert to write the built-in logo as a PPM; a nonzero status leaves width 0.
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    // Skips the single whitespace byte between the header and the binary samples.
    in.get();
    p.channels = 3;
    p.px.resize(static_cast<size_t>(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.px.data()), static_cast<std::streamsize>(p.px.size()));
    // Width 0 marks a failed read, a wrong magic or a maximum other than 255, and the test asserts
    // on it.
    if (!in || magic != "P6" || maxval != 255) p.width = 0;
  }
  std::filesystem::remove_all(dir);
  return p;
}

// Adds an alpha channel of 255 - green / 2, from 128 to 255, so alpha varies with the picture.
Picture WithAlpha(const Picture& rgb) {
  Picture p{rgb.width, rgb.height, 4, {}};
  for (size_t i = 0; i < rgb.px.size(); i += 3) {
    p.px.insert(p.px.end(), {rgb.px[i], rgb.px[i + 1], rgb.px[i + 2],
                             static_cast<uint8_t>(255 - rgb.px[i + 1] / 2)});
  }
  return p;
}

TEST(LanczosClassResize, RealPageThroughEveryClassFrontEnd) {
  TOMELET_REQUIRE_TOOLS("convert");
  const Picture rgb = ReadLogo();
  ASSERT_GT(rgb.width, 0) << "convert logo: gave no picture";
  const Picture rgba = WithAlpha(rgb);
  const struct {
    double fx, fy;
  } factors[] = {{0.6, 0.6}, {1.7, 1.3}, {0.75, 2.0}};
  for (const Picture* pic : {&rgb, &rgba}) {
    for (const auto& f : factors) {
      // The 1e-7 lets a product that lands a rounding error below a whole number still truncate to
      // it.
      const int32_t w = static_cast<int32_t>(pic->width * f.fx + 1e-7);
      const int32_t h = static_cast<int32_t>(pic->height * f.fy + 1e-7);
      std::vector<std::vector<uint8_t>> out(kProcessorClassCount);
      for (int cls = 0; cls < kProcessorClassCount; ++cls) {
        if (!ProcessorRunsClass(cls)) continue;
        out[cls].assign(static_cast<size_t>(w) * h * pic->channels, 0);
        // Chooses the RGB or RGBA front-end table by the picture's channel count.
        const FrontEnd fn = (pic->channels == 3 ? kRgb : kRgba)[cls];
        // The whole picture is the region, and the destination is packed with no padding.
        ASSERT_EQ(fn(pic->px.data(), {pic->width, pic->height}, pic->width * pic->channels,
                     {0, 0, pic->width, pic->height}, out[cls].data(), w * pic->channels,
                     {w, h}, f.fx, f.fy, kLanczos),
                  ResampleStatus::Ok)
            << kClassNames[cls];
      }
      // Class 1 must give the same bytes as class 0.
      EXPECT_EQ(out[1], out[0]) << "channels " << pic->channels << " x" << f.fx;
      // For the RGB picture at 0.6, 384 x 288 x 3 = 331,776 samples, so fewer than 331 may differ
      // across all vector classes together.
      int differing = 0;
      for (int cls = 2; cls < kProcessorClassCount; ++cls) {
        if (out[cls].empty()) continue;
        // Classes 3 to 5 must equal class 2 exactly whenever class 2 ran.
        if (cls > 2 && !out[2].empty()) {
          EXPECT_EQ(out[cls], out[2]) << kClassNames[cls];
        }
        // Each vector class may differ from class 0 by at most one; differences are counted over
        // classes 2 to 5 together.
        for (size_t i = 0; i < out[0].size(); ++i) {
          ASSERT_LE(std::abs(int(out[cls][i]) - int(out[0][i])), 1)
              << kClassNames[cls] << " channels " << pic->channels << " sample " << i;
          differing += out[cls][i] != out[0][i];
        }
      }
      // The two arithmetics differ only near the rounding threshold: rarely.
      EXPECT_LT(differing, static_cast<int>(out[0].size() / 1000));
    }
  }
}

TEST(LanczosClassResize, ThreeSampleRowsEndingAtAGuardPage) {
  // The page's last row ends where the next page faults; every class reads the image up
  // to its last sample and no further, for enlargements and reductions, whole page and
  // regions at its bottom-right corner.
  const int32_t w = 37, h = 23;
  // Sized exactly to the image, so its last sample is the block's last byte.
  GuardedBlock block(static_cast<size_t>(w) * h * 3);
  // Places the image at the very end of the block, against the page that faults.
  uint8_t* page = block.Tail<uint8_t>(static_cast<size_t>(w) * h * 3);
  for (int32_t i = 0; i < w * h * 3; ++i) page[i] = static_cast<uint8_t>(i * 7 + i / 5);
  // Whole image, the last pixel alone, and a 5 x 3 block at the bottom-right corner, so every
  // region ends at the image's last sample.
  const ResampleRect rois[] = {{0, 0, w, h}, {w - 1, h - 1, 1, 1}, {w - 5, h - 3, 5, 3}};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    if (!ProcessorRunsClass(cls)) continue;
    for (const ResampleRect& roi : rois) {
      // Reduction, identity and enlargement.
      for (double f : {0.55, 1.0, 2.6}) {
        // The destination is 100 x 100 RGB with a 300-byte step for every run.
        std::vector<uint8_t> dst(static_cast<size_t>(3) * 100 * 100);
        EXPECT_EQ(kRgb[cls](page, {w, h}, w * 3, roi, dst.data(), 300, {100, 100}, f, f, kLanczos),
                  ResampleStatus::Ok)
            << kClassNames[cls] << " region " << roi.x << "," << roi.y << " x" << f;
      }
    }
  }
}

}  // namespace
}  // namespace tomelet::test
