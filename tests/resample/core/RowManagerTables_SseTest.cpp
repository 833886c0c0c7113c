// The per-class tables and dispatch: which member fills each slot of the six row-manager
// tables, and that every class's front ends and drivers are reachable and consult their own
// class.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resample/core/Resample_Sse.h"
#include "resample/core/Drivers.h"
#include "resample/core/Resample.h"
#include "resample/core/RowManagers.h"
#include "tests/resample/core/SpyManagers.h"

namespace tomelet {
namespace {

// Interpolation codes as passed to the drivers. Code 8 selects super-sampling in the front ends
// and is rejected by the general driver.
constexpr int32_t kNearest = 1, kLinear = 2, kCubic = 4, kLanczos = 16;
// Indexed by class. ExpectedMember appends the owner's suffix to build the name of the member a
// slot should hold.
const char* const kSuffix[kProcessorClassCount] = {"", "_Sse", "_Sse2", "_Sse3", "_Ssse3",
                                                   "_Sse41"};

// Tables in class order 0-5. SlotAt reads each one as a flat array of entries.
const RowManagerTable* const kTables[kProcessorClassCount] = {
    &RowManagers,       &RowManagers_Sse,   &RowManagers_Sse2,
    &RowManagers_Sse3,  &RowManagers_Ssse3, &RowManagers_Sse41};

using GeneralFn = decltype(&ResizeGeneral);
using SuperFn = decltype(&ResizeSuperSample);
// Class drivers in class order, so kGeneral[cls] and kSuper[cls] are that class's entry points.
const GeneralFn kGeneral[kProcessorClassCount] = {
    &ResizeGeneral,      &ResizeGeneral_Sse,   &ResizeGeneral_Sse2,
    &ResizeGeneral_Sse3, &ResizeGeneral_Ssse3, &ResizeGeneral_Sse41};
const SuperFn kSuper[kProcessorClassCount] = {
    &ResizeSuperSample,      &ResizeSuperSample_Sse,   &ResizeSuperSample_Sse2,
    &ResizeSuperSample_Sse3, &ResizeSuperSample_Ssse3, &ResizeSuperSample_Sse41};

// One group is a family and layout pair whose slots sit next to each other in the table, from
// entry first to first + slots - 1.
struct Group {
  const char* family;
  const char* layout;
  int slots;
  int first;  // entry index in the table
};
// The 13 groups tile entries 0-47 without gaps. Cubic and Lanczos groups have 3 slots, with no 16s
// type, and every other group has 4.
const Group kGroups[13] = {
    {"Nearest", "C3", 4, 0},  {"Nearest", "C1", 4, 4},  {"Nearest", "C4", 4, 8},
    {"Linear", "Cn", 4, 12},  {"Linear", "C1", 4, 16},  {"Cubic", "Cn", 3, 20},
    {"Cubic", "C1", 3, 23},   {"FourTap", "Cn", 4, 26}, {"FourTap", "C1", 4, 30},
    {"Lanczos", "Cn", 3, 34}, {"Lanczos", "C1", 3, 37}, {"SixTap", "Cn", 4, 40},
    {"SixTap", "C1", 4, 44},
};
// The slot index inside a group picks the sample type. Slot 3 is 16s, except in nearest groups,
// where it maps to 16u.
const char* const kTypes[4] = {"8u", "16u", "32f", "16s"};

// The member that a slot holds, by the tables' sharing rules: its name carries the suffix
// of the class that owns it.
std::string ExpectedMember(int cls, int group, int slot) {
  // Sharing rules, traced for class 5, group 0 (Nearest C3), slot 3: the type becomes 16u and the
  // owner becomes class 4, giving NearestRows_16u_C3_Ssse3.
  const Group& g = kGroups[group];
  const std::string family = g.family;
  const bool nearest = family == "Nearest";
  const bool weighted = family == "FourTap" || family == "SixTap";
  // A copy is a copy: the signed 16-bit nearest slot holds the unsigned manager.
  const char* type = nearest && slot == 3 ? "16u" : kTypes[slot];
  int owner = cls;
  switch (cls) {
    case 1:
      // Class 1 owns only single-precision linear (slot 2) and the non-32f slots of the weighted
      // families. Everything nearest, the other linear slots and 32f FourTap/SixTap come from
      // class 0.
      if (nearest || (family == "Linear" && slot != 2) || (weighted && slot == 2)) owner = 0;
      break;
    case 3:
      // Class 3 takes only the 32f FourTap C1 member from class 2. Every other slot of class 3 is
      // its own.
      if (family == "FourTap" && std::string(g.layout) == "C1" && slot == 2) owner = 2;
      break;
    case 5:
      // Class 5 has its own nearest members only for C4, and it takes 32f FourTap in both layouts
      // from class 4.
      if (nearest && std::string(g.layout) != "C4") owner = 4;
      if (family == "FourTap" && slot == 2) owner = 4;
      break;
    default:
      break;
  }
  return family + "Rows_" + type + "_" + g.layout + kSuffix[owner];
}

const void* SlotAt(const RowManagerTable& table, int entry) {
  // Treats the table as a plain sequence of function pointers. Entry indices are valid only while
  // the table's fields stay in kGroups order with nothing in between.
  return reinterpret_cast<void* const*>(&table)[entry];
}

// Every nearest, linear and cubic member, by name: the families of slots 0-25.
std::map<std::string, const void*> KnownMembers() {
  std::map<std::string, const void*> m;
// #name turns the token into the map key, so keys have exactly the form ExpectedMember builds. The
// value is the Slot instantiation for that function, which is what the tables are compared
// against.
#define ADD(name) m[#name] = reinterpret_cast<const void*>(Slot<&name>)
#define ADD_NEAREST(sfx)                                                                      \
  ADD(NearestRows_8u_C3##sfx);                                                               \
  ADD(NearestRows_16u_C3##sfx);                                                              \
  ADD(NearestRows_32f_C3##sfx);                                                              \
  ADD(NearestRows_8u_C1##sfx);                                                               \
  ADD(NearestRows_16u_C1##sfx);                                                              \
  ADD(NearestRows_32f_C1##sfx);                                                              \
  ADD(NearestRows_8u_C4##sfx);                                                               \
  ADD(NearestRows_16u_C4##sfx);                                                              \
  ADD(NearestRows_32f_C4##sfx)
#define ADD_LINEAR(sfx)                                                                       \
  ADD(LinearRows_8u_Cn##sfx);                                                                \
  ADD(LinearRows_16u_Cn##sfx);                                                               \
  ADD(LinearRows_32f_Cn##sfx);                                                               \
  ADD(LinearRows_16s_Cn##sfx);                                                               \
  ADD(LinearRows_8u_C1##sfx);                                                                \
  ADD(LinearRows_16u_C1##sfx);                                                               \
  ADD(LinearRows_32f_C1##sfx);                                                               \
  ADD(LinearRows_16s_C1##sfx)
#define ADD_CUBIC(sfx)                                                                        \
  ADD(CubicRows_8u_Cn##sfx);                                                                 \
  ADD(CubicRows_16u_Cn##sfx);                                                                \
  ADD(CubicRows_32f_Cn##sfx);                                                                \
  ADD(CubicRows_8u_C1##sfx);                                                                 \
  ADD(CubicRows_16u_C1##sfx);                                                                \
  ADD(CubicRows_32f_C1##sfx)
  // An empty suffix yields the class 0 names. Class 1 adds only its two 32f linear members plus
  // its cubic set, and class 5 adds only its C4 nearest members, matching the owners that
  // ExpectedMember gives.
  ADD_NEAREST();
  ADD_NEAREST(_Sse2);
  ADD_NEAREST(_Sse3);
  ADD_NEAREST(_Ssse3);
  ADD(NearestRows_8u_C4_Sse41);
  ADD(NearestRows_16u_C4_Sse41);
  ADD(NearestRows_32f_C4_Sse41);
  ADD_LINEAR();
  ADD(LinearRows_32f_Cn_Sse);
  ADD(LinearRows_32f_C1_Sse);
  ADD_LINEAR(_Sse2);
  ADD_LINEAR(_Sse3);
  ADD_LINEAR(_Ssse3);
  ADD_LINEAR(_Sse41);
  ADD_CUBIC();
  ADD_CUBIC(_Sse);
  ADD_CUBIC(_Sse2);
  ADD_CUBIC(_Sse3);
  ADD_CUBIC(_Ssse3);
  ADD_CUBIC(_Sse41);
#undef ADD_CUBIC
#undef ADD_LINEAR
#undef ADD_NEAREST
#undef ADD
  return m;
}

// Slot by slot, for all six tables: a slot holds the member its class owns. Members of
// families built elsewhere are checked by identity alone: two slots hold the same
// function exactly when the rules name the same member.
TEST(ClassTables, EverySlotHoldsItsClassMember) {
  // For entries 0-25, the name the rules give must be in KnownMembers and the slot must hold
  // exactly that member.
  const std::map<std::string, const void*> known = KnownMembers();
  struct Filled {
    std::string name;
    const void* fn;
    int cls, entry;
  };
  std::vector<Filled> filled;
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    for (int group = 0; group < 13; ++group) {
      for (int slot = 0; slot < kGroups[group].slots; ++slot) {
        const int entry = kGroups[group].first + slot;
        const std::string name = ExpectedMember(cls, group, slot);
        const void* fn = SlotAt(*kTables[cls], entry);
        const auto it = known.find(name);
        // Groups 0-6 are the nearest, linear and cubic groups, which make up entries 0-25. A
        // missing name there means the rules and KnownMembers disagree.
        if (group < 7) {
          ASSERT_NE(it, known.end()) << name;
        }
        if (it != known.end()) {
          EXPECT_EQ(fn, it->second) << "class " << cls << " entry " << entry << " " << name;
        }
        // Null slots are left out of the identity pass, so empty entries never count as sharing.
        if (fn != nullptr) filled.push_back({name, fn, cls, entry});
      }
    }
  }
  // Checks identity in both directions: equal pointers must have equal names, and different names
  // must have different pointers. This covers the FourTap, Lanczos and SixTap slots that have no
  // known address.
  for (size_t a = 0; a < filled.size(); ++a) {
    for (size_t b = a + 1; b < filled.size(); ++b) {
      EXPECT_EQ(filled[a].fn == filled[b].fn, filled[a].name == filled[b].name)
          << filled[a].name << " (class " << filled[a].cls << ", entry " << filled[a].entry
          << ") against " << filled[b].name << " (class " << filled[b].cls << ", entry "
          << filled[b].entry << ")";
    }
  }
}

TEST(ClassTables, MembersRecordsPointAtTheirOwnClass) {
  const SuperSampleKernelTable* const kernels[kProcessorClassCount] = {
      &SuperSampleKernels,      &SuperSampleKernels_Sse,   &SuperSampleKernels_Sse2,
      &SuperSampleKernels_Sse3, &SuperSampleKernels_Ssse3, &SuperSampleKernels_Sse41};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    // Each class record must point at that class's own row-manager and super-sampling tables, not
    // at a shared one.
    EXPECT_EQ(ClassMembers[cls]->rowManagers, kTables[cls]) << cls;
    EXPECT_EQ(ClassMembers[cls]->superSampleKernels, kernels[cls]) << cls;
  }
  EXPECT_EQ(ClassMembers[0]->lanczosWeights, &LanczosWeights);
  EXPECT_EQ(ClassMembers[1]->lanczosWeights, &LanczosWeights_Sse);
  const LanczosWeightsTableFn withTable[] = {&LanczosWeights_Sse2, &LanczosWeights_Sse3,
                                             &LanczosWeights_Ssse3, &LanczosWeights_Sse41};
  for (int cls = 2; cls < kProcessorClassCount; ++cls) {
    // Classes 2-5 give no plain Lanczos weight function. They must supply the table-based one
    // instead, and only classes 0 and 1 keep the plain form.
    EXPECT_EQ(ClassMembers[cls]->lanczosWeights, nullptr) << cls;
    EXPECT_EQ(ClassMembers[cls]->lanczosWeightsTable, withTable[cls - 2]) << cls;
  }
  // The class's super-sampling kernels are its own: none is shared with another class.
  for (int a = 0; a < kProcessorClassCount; ++a) {
    for (int b = a + 1; b < kProcessorClassCount; ++b) {
      for (int t = 0; t < 3; ++t) {
        // Only filled kernel slots are compared. Any non-null c1, c4 or c3 entry of one class must
        // differ from the same entry of every other class.
        if (kernels[a]->c1[t] != nullptr) {
          EXPECT_NE(kernels[a]->c1[t], kernels[b]->c1[t]);
        }
        if (kernels[a]->c4[t] != nullptr) {
          EXPECT_NE(kernels[a]->c4[t], kernels[b]->c4[t]);
        }
        if (kernels[a]->c3[t] != nullptr) {
          EXPECT_NE(kernels[a]->c3[t], kernels[b]->c3[t]);
        }
      }
    }
  }
}

TEST(ClassDispatch, EachClassHasItsOwnFrontEnds) {
  const ResizeFn rgb[] = {&ResizeRgb8Impl,      &ResizeRgb8Impl_Sse,   &ResizeRgb8Impl_Sse2,
                          &ResizeRgb8Impl_Sse3, &ResizeRgb8Impl_Ssse3, &ResizeRgb8Impl_Sse41};
  const ResizeFn rgba[] = {&ResizeRgba8Impl,      &ResizeRgba8Impl_Sse,
                           &ResizeRgba8Impl_Sse2, &ResizeRgba8Impl_Sse3,
                           &ResizeRgba8Impl_Ssse3, &ResizeRgba8Impl_Sse41};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    EXPECT_EQ(ResizeRgb8Dispatch[cls], rgb[cls]) << cls;
    EXPECT_EQ(ResizeRgba8Dispatch[cls], rgba[cls]) << cls;
  }
  // Filling the dispatch arrays must not select a class, so the active class stays at its start
  // value 0.
  EXPECT_EQ(ActiveProcessorClass, 0);
}

// Every class's front ends, reached through the dispatch tables, resize as class 0 does
// where the classes must agree (nearest copies samples).
TEST(ClassDispatch, FrontEndsReachTheirClassDrivers) {
  // A 9x7 image is enlarged to 20x15, with factors 2.2 and 2.1 passed alongside. Nearest only
  // copies samples, so every class must reproduce class 0 byte for byte.
  constexpr int32_t w = 9, h = 7;
  for (int32_t channels : {3, 4}) {
    std::vector<uint8_t> src(w * h * channels);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
    // Every output starts as 0xAB, so a byte that one class leaves unwritten but another writes
    // also shows up as a difference.
    std::vector<uint8_t> expected(20 * 15 * channels, 0xAB);
    const ResizeFn* dispatch = channels == 3 ? ResizeRgb8Dispatch : ResizeRgba8Dispatch;
    ASSERT_EQ(dispatch[0](src.data(), {w, h}, w * channels, {0, 0, w, h}, expected.data(),
                          20 * channels, {20, 15}, 2.2, 2.1, kNearest),
              ResampleStatus::Ok);
    for (int cls = 1; cls < kProcessorClassCount; ++cls) {
      std::vector<uint8_t> out(expected.size(), 0xAB);
      EXPECT_EQ(dispatch[cls](src.data(), {w, h}, w * channels, {0, 0, w, h}, out.data(),
                              20 * channels, {20, 15}, 2.2, 2.1, kNearest),
                ResampleStatus::Ok)
          << cls;
      EXPECT_EQ(out, expected) << "class " << cls << " channels " << channels;
    }
  }
}

// The class drivers perform the class 0 checks, in the same order and before any work.
TEST(ClassDrivers, ChecksAndStatusesAreThoseOfClassZero) {
  uint8_t src[64] = {}, dst[64] = {};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    // Each call breaks exactly one rule. The expected status shows which check comes first: a null
    // source, then an ROI starting at x = 4 in a 4-wide image, then interpolation 8, which is
    // valid only for super-sampling.
    EXPECT_EQ(kGeneral[cls](nullptr, 4, 4, 12, 0, 0, 4, 4, dst, 12, 4, 4, 1, 1, 0, 0, 3, 3, 0, 0,
                           kCubic, 1),
              ResampleStatus::NullPointer);
    EXPECT_EQ(kGeneral[cls](src, 4, 4, 12, 4, 0, 4, 4, dst, 12, 4, 4, 1, 1, 0, 0, 3, 3, 0, 0,
                           kCubic, 1),
              ResampleStatus::RoiOutsideSource);
    EXPECT_EQ(kGeneral[cls](src, 4, 4, 12, 0, 0, 4, 4, dst, 12, 4, 4, 1, 1, 0, 0, 3, 3, 0, 0, 8,
                           1),
              ResampleStatus::BadInterpolation);
    // A factor of 0.01 on 4 columns gives under one output column, so the destination is empty.
    EXPECT_EQ(kGeneral[cls](src, 4, 4, 12, 0, 0, 4, 4, dst, 12, 4, 4, 0.01, 1, 0, 0, 3, 3, 0, 0,
                           kLinear, 1),
              ResampleStatus::EmptyDestination);
    // A width and step of INT32_MAX with Lanczos must be rejected as a bad size rather than
    // overflow.
    EXPECT_EQ(kGeneral[cls](src, INT32_MAX, 2, INT32_MAX, 0, 0, 2, 2, dst, 12, 4, 4, 1, 1, 0, 0,
                           3, 3, 0, 0, kLanczos, 1),
              ResampleStatus::BadSize);
    EXPECT_EQ(kSuper[cls](src, 4, 4, 12, 0, 0, 4, 4, dst, 12, 4, 4, -1, 1, 3, 3, 0, 0),
              ResampleStatus::BadFactor);
    EXPECT_EQ(kSuper[cls](src, 4, 4, 12, 0, 0, 4, 4, dst, 12, 4, 4, 0.01, 1, 3, 3, 0, 0),
              ResampleStatus::EmptyDestination);
  }
  // No call reached the point of writing, so dst still holds all zeros.
  for (uint8_t b : dst) EXPECT_EQ(b, 0);
}


// Each class's general driver runs its own class's members: a float request gives, to the
// bit, what the shared driver gives with that class's record, and classes 0, 1 and 2-5
// tell themselves apart by their precision (the records themselves are checked above).
TEST(ClassDrivers, EachGeneralDriverRunsItsOwnClass) {
  // A 37x29 float image is enlarged to 50x41. Sample type 2 means 4-byte samples, so the steps are
  // width times layout times 4.
  constexpr int32_t w = 37, h = 29, outW = 50, outH = 41;
  std::vector<float> src(w * h * 3);
  for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7919) % 1000) * 0.37f - 123.0f;
  for (int32_t interpolation : {kLinear, kCubic}) {
    for (int32_t layout : {1, 3}) {
      std::vector<std::vector<float>> results;
      for (int cls = 0; cls < kProcessorClassCount; ++cls) {
        std::vector<float> viaDriver(outW * outH * layout, 0.0f), viaRecord = viaDriver;
        const int32_t srcStep = w * layout * 4, dstStep = outW * layout * 4;
        const double xf = double(outW) / w, yf = double(outH) / h;
        ASSERT_EQ(kGeneral[cls](src.data(), w, h, srcStep, 0, 0, w, h, viaDriver.data(), dstStep,
                               outW, outH, xf, yf, 0.0, 0.0, layout, layout, 2, 0,
                               interpolation, 1),
                  ResampleStatus::Ok);
        // Builds the same request as a record, so the shared ResizeGeneralWith with the class's
        // member record must reproduce the class driver exactly.
        const GeneralRequest r{src.data(), w,       h,       srcStep,       0,
                               0,          w,       h,       viaRecord.data(), dstStep,
                               outW,       outH,    xf,      yf,            0.0,
                               0.0,        layout,  layout,  2,             0,
                               interpolation, 1};
        ASSERT_EQ(ResizeGeneralWith(*ClassMembers[cls], r), ResampleStatus::Ok);
        EXPECT_EQ(viaDriver, viaRecord) << "class " << cls;
        results.push_back(viaDriver);
      }
      // Differences between the results show that each driver really used a different class's
      // members, not a shared set.
      EXPECT_NE(results[0], results[1]) << interpolation << " layout " << layout;
      EXPECT_NE(results[0], results[2]) << interpolation << " layout " << layout;
      // Class 1's one-sample linear passes are single precision like those of classes 2-5.
      if (interpolation == kCubic || layout == 3) {
        EXPECT_NE(results[1], results[2]) << interpolation << " layout " << layout;
      }
    }
  }
}

// Each class's super-sampling driver runs its own class's kernels, to the bit; classes 0 and
// 1 sum in double, classes 2-5 in float.
TEST(ClassDrivers, EachSuperSamplingDriverRunsItsOwnClass) {
  // A 53x41 float image is reduced to 20x15, so both factors are below 1 and every layout takes
  // the super-sampling path.
  constexpr int32_t w = 53, h = 41, outW = 20, outH = 15;
  std::vector<float> src(w * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7919) % 1000) * 0.37f - 123.0f;
  for (int32_t layout : {1, 3, 4}) {
    std::vector<std::vector<float>> results;
    for (int cls = 0; cls < kProcessorClassCount; ++cls) {
      std::vector<float> viaDriver(outW * outH * layout, 0.0f), viaRecord = viaDriver;
      const int32_t srcStep = w * layout * 4, dstStep = outW * layout * 4;
      const double xf = double(outW) / w, yf = double(outH) / h;
      ASSERT_EQ(kSuper[cls](src.data(), w, h, srcStep, 0, 0, w, h, viaDriver.data(), dstStep, outW,
                           outH, xf, yf, layout, layout, 2, 0),
                ResampleStatus::Ok);
      ASSERT_EQ(ResizeSuperSampleWith(*ClassMembers[cls], src.data(), w, h, srcStep, 0, 0, w, h,
                                      viaRecord.data(), dstStep, outW, outH, xf, yf, layout,
                                      layout, 2, 0),
                ResampleStatus::Ok);
      EXPECT_EQ(viaDriver, viaRecord) << "class " << cls << " layout " << layout;
      results.push_back(viaDriver);
    }
    // Only classes 0 and 2 are compared: the double sums of classes 0 and 1 and the float sums of
    // classes 2-5 must disagree.
    EXPECT_NE(results[0], results[2]) << "layout " << layout;
  }
}

// Each class's front ends hand their request to their own class's drivers: the general one
// with shifts 0, channels = layout = 3 or 4, 8-bit packed samples and factors as scales; the
// super-sampling one for interpolation 8 with both factors at most 1.
TEST(ClassDispatch, FrontEndsCallTheirClassDrivers) {
  constexpr int32_t w = 31, h = 23;
  // Rows are one byte longer than w * 4 pixels. With 3 channels each row has w + 1 bytes past its
  // pixels, so the step, not the width, locates each row.
  std::vector<uint8_t> src((w * 4 + 1) * h);  // rows one byte longer than their pixels
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 7919) >> 3);
  struct Case {
    int32_t outW, outH, interpolation;
  };
  // The third case gives 12/31 and 10/23, both below 1, with interpolation 8, so the front end
  // must take the super-sampling driver. The other two cases go to the general driver.
  const Case cases[] = {{47, 30, kCubic}, {20, 9, kLinear}, {12, 10, 8}};
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    for (int32_t channels : {3, 4}) {
      const ResizeFn frontEnd = (channels == 3 ? ResizeRgb8Dispatch : ResizeRgba8Dispatch)[cls];
      for (const Case& c : cases) {
        // The destination step has two bytes of padding per row. Both buffers start at 9, so the
        // padding must also be left identical by the front end and the driver.
        const int32_t srcStep = w * channels + 1, dstStep = c.outW * channels + 2;
        const double xf = double(c.outW) / w, yf = double(c.outH) / h;
        std::vector<uint8_t> viaFrontEnd(dstStep * c.outH, 9), viaDriver = viaFrontEnd;
        // The ROI starts at x = 1, y = 2, and the same origin and size must reach the driver
        // unchanged.
        ASSERT_EQ(frontEnd(src.data(), {w, h}, srcStep, {1, 2, w - 1, h - 2}, viaFrontEnd.data(),
                           dstStep, {c.outW, c.outH}, xf, yf, c.interpolation),
                  ResampleStatus::Ok);
        const ResampleStatus status =
            c.interpolation == 8
                ? kSuper[cls](src.data(), w, h, srcStep, 1, 2, w - 1, h - 2, viaDriver.data(),
                             dstStep, c.outW, c.outH, xf, yf, channels, channels, 0, 0)
                : kGeneral[cls](src.data(), w, h, srcStep, 1, 2, w - 1, h - 2, viaDriver.data(),
                               dstStep, c.outW, c.outH, xf, yf, 0.0, 0.0, channels, channels, 0,
                               0, c.interpolation, 1);
        ASSERT_EQ(status, ResampleStatus::Ok);
        EXPECT_EQ(viaFrontEnd, viaDriver)
            << "class " << cls << " channels " << channels << " interpolation " << c.interpolation;
      }
    }
  }
}

// The driver's tables do not depend on the class: the same request builds the same offsets,
// weights and fractions with every class's members (the row managers replaced by spies).
// Lanczos weights are the class's own: classes 0 and 1 agree to the bit, classes 2-5 with
// each other, and all within a few units of 1e-7.
TEST(ClassDrivers, SameRequestBuildsTheSameTablesInEveryClass) {
  struct Case {
    int32_t interpolation, sampleType;
    double xf, yf;
  };
  // Each case pairs one interpolation with one sample type (0, 1, 2 for 1, 2, 4-byte elements) and
  // factors on both sides of 1. This covers enlarging in one direction while reducing in the
  // other.
  const Case cases[] = {{kNearest, 0, 0.7, 1.9},  {kLinear, 0, 0.45, 2.5},
                        {kLinear, 2, 1.7, 0.33},  {kCubic, 1, 0.6, 3.1},
                        {kLanczos, 0, 0.37, 1.45}, {kLanczos, 2, 2.2, 0.8}};
  for (const Case& c : cases) {
    std::vector<float> src(40 * 30 * 3, 0.0f);
    std::vector<float> dst(200 * 200 * 3, 0.0f);
    std::vector<SpyCall> calls;
    for (int cls = 0; cls < kProcessorClassCount; ++cls) {
      // Copies the class record and swaps in only the spy row managers. The offsets and weights
      // the driver builds are then recorded instead of used.
      ResampleClassMembers spy = *ClassMembers[cls];
      spy.rowManagers = SpyMembers().rowManagers;
      const int32_t element = c.sampleType == 0 ? 1 : c.sampleType == 1 ? 2 : 4;
      GeneralRequest r{src.data(), 40, 30, 40 * 3 * element, 3, 2, 33, 25, dst.data(),
                       200 * 3 * element, 200, 200, c.xf, c.yf, 0.0, 0.0, 3, 3,
                       c.sampleType, 0, c.interpolation, 1};
      SpyCalls().clear();
      ASSERT_EQ(ResizeGeneralWith(spy, r), ResampleStatus::Ok);
      // Each request must reach exactly one row manager. The recorded call is kept at index cls,
      // so calls[0] is class 0.
      ASSERT_EQ(SpyCalls().size(), 1u);
      calls.push_back(SpyCalls()[0]);
    }
    for (int cls = 1; cls < kProcessorClassCount; ++cls) {
      const SpyCall& a = calls[0];
      const SpyCall& b = calls[cls];
      EXPECT_EQ(b.family, a.family);
      EXPECT_EQ(b.dstWidth, a.dstWidth);
      EXPECT_EQ(b.dstHeight, a.dstHeight);
      EXPECT_EQ(b.rowOffsets, a.rowOffsets) << cls;
      EXPECT_EQ(b.colOffsets, a.colOffsets) << cls;
      EXPECT_EQ(b.rowWeights16, a.rowWeights16) << cls;
      ASSERT_EQ(b.colWeightPairs.size(), a.colWeightPairs.size());
      for (size_t j = 0; j < a.colWeightPairs.size(); ++j) {
        EXPECT_EQ(b.colWeightPairs[j].w0, a.colWeightPairs[j].w0);
        EXPECT_EQ(b.colWeightPairs[j].w1, a.colWeightPairs[j].w1);
      }
      EXPECT_EQ(b.leftAvailable, a.leftAvailable);
      EXPECT_EQ(b.verticalEnlarge, a.verticalEnlarge);
      // Apart from Lanczos, float tables must match class 0 exactly in every class. For Lanczos,
      // class 1 still matches class 0 exactly.
      if (c.interpolation != kLanczos || cls == 1) {
        EXPECT_EQ(b.rowFloats, a.rowFloats) << cls;
        EXPECT_EQ(b.colFloats, a.colFloats) << cls;
        continue;
      }
      // For Lanczos, classes 2-5 must match class 2 exactly, and each float must stay within 3e-7
      // of class 0.
      EXPECT_EQ(b.rowFloats, calls[2].rowFloats) << cls;
      EXPECT_EQ(b.colFloats, calls[2].colFloats) << cls;
      ASSERT_EQ(b.colFloats.size(), a.colFloats.size());
      for (size_t k = 0; k < a.colFloats.size(); ++k) {
        EXPECT_NEAR(b.colFloats[k], a.colFloats[k], 3e-7) << k;
      }
      for (size_t k = 0; k < a.rowFloats.size(); ++k) {
        EXPECT_NEAR(b.rowFloats[k], a.rowFloats[k], 3e-7) << k;
      }
    }
  }
}

}  // namespace
}  // namespace tomelet
