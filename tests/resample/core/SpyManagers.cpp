/*
 * Stands in for every row manager with functions that record their arguments instead of
 * resampling. Each family template copies the shared arguments through Common, adds the arrays and
 * scalars its own signature carries, and appends one SpyCall to a single shared vector. Group and
 * Slot are stored so a test can tell which table entry the driver chose. The spy table fills the
 * nearest, linear, cubic and Lanczos rows and leaves the rest null. SpyMembers and EmptyMembers
 * pair that table, or an all-null one, with empty super-sample kernels and LanczosWeights; nothing
 * here clears the vector.
 */
#include "tests/resample/core/SpyManagers.h"

namespace tomelet {
namespace {

// Shared by every spy; each call appends exactly one entry.
std::vector<SpyCall> gCalls;

// Copies h row offsets and w column offsets, so both pointers must hold at least that many
// entries; with h or w of 0 the vectors stay empty.
SpyCall Common(char family, int group, int slot, const void* src, void* dst, int32_t srcStep,
               int32_t dstStep, int32_t w, int32_t h, const int32_t* ro, const int32_t* co) {
  SpyCall c;
  c.family = family;
  c.group = group;
  c.slot = slot;
  c.src = src;
  c.dst = dst;
  c.srcStep = srcStep;
  c.dstStep = dstStep;
  c.dstWidth = w;
  c.dstHeight = h;
  c.rowOffsets.assign(ro, ro + h);
  c.colOffsets.assign(co, co + w);
  return c;
}

template <int Group, int Slot>
void Nearest(const void* s, void* d, int32_t ds, int32_t w, int32_t h, const int32_t* ro,
             const int32_t* co, int32_t ch) {
  // Nearest managers take no source step, so 0 is recorded in its place.
  SpyCall c = Common('N', Group, Slot, s, d, 0, ds, w, h, ro, co);
  c.channels = ch;
  gCalls.push_back(c);
}

template <int Group, int Slot>
void Linear(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
            const int32_t* ro, const int32_t* co, const void* rw, const void* cw, void* r0,
            void* r1, int32_t ch, int32_t lay) {
  SpyCall c = Common('L', Group, Slot, s, d, ss, ds, w, h, ro, co);
  // Slot is a template argument, so the branch is fixed per instantiation: slot 2 reads one float
  // per row and per column, and every other slot reads 16-bit row weights and one WeightPair per
  // column.
  if (Slot == 2) {
    c.rowFloats.assign(static_cast<const float*>(rw), static_cast<const float*>(rw) + h);
    c.colFloats.assign(static_cast<const float*>(cw), static_cast<const float*>(cw) + w);
  } else {
    c.rowWeights16.assign(static_cast<const uint16_t*>(rw), static_cast<const uint16_t*>(rw) + h);
    c.colWeightPairs.assign(static_cast<const WeightPair*>(cw),
                            static_cast<const WeightPair*>(cw) + w);
  }
  // Only the ring addresses are kept, not their contents.
  c.rings = {r0, r1};
  c.channels = ch;
  c.layout = lay;
  gCalls.push_back(c);
}

template <int Group, int Slot>
void Cubic(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
           const int32_t* ro, const int32_t* co, const float* rf, const float* cf, float* r0,
           float* r1, float* r2, float* r3, int32_t ch, int32_t lay) {
  SpyCall c = Common('C', Group, Slot, s, d, ss, ds, w, h, ro, co);
  c.rowFloats.assign(rf, rf + h);
  c.colFloats.assign(cf, cf + w);
  c.rings = {r0, r1, r2, r3};
  c.channels = ch;
  c.layout = lay;
  gCalls.push_back(c);
}

template <int Group, int Slot>
void Lanczos(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
             const int32_t* ro, const int32_t* co, const float* rw, const float* cw, float* r0,
             float* r1, float* r2, float* r3, float* r4, float* r5, int32_t la, int32_t ta,
             int32_t sc, int32_t sr, int32_t ve, int32_t ch, int32_t lay) {
  SpyCall c = Common('Z', Group, Slot, s, d, ss, ds, w, h, ro, co);
  // Six weights per destination row and column: for h 4 this copies 24 floats.
  c.rowFloats.assign(rw, rw + 6 * h);
  c.colFloats.assign(cw, cw + 6 * w);
  c.rings = {r0, r1, r2, r3, r4, r5};
  c.leftAvailable = la;
  c.topAvailable = ta;
  c.sourceColumns = sc;
  c.sourceRows = sr;
  c.verticalEnlarge = ve;
  c.channels = ch;
  c.layout = lay;
  gCalls.push_back(c);
}

// Groups: nearest 3 = C3, 0 = C1, 2 = C4; the others 1 = Cn, 0 = C1.
const RowManagerTable kSpyTable = {
    {Nearest<3, 0>, Nearest<3, 1>, Nearest<3, 2>, Nearest<3, 3>},
    {Nearest<0, 0>, Nearest<0, 1>, Nearest<0, 2>, Nearest<0, 3>},
    {Nearest<2, 0>, Nearest<2, 1>, Nearest<2, 2>, Nearest<2, 3>},
    {Linear<1, 0>, Linear<1, 1>, Linear<1, 2>, Linear<1, 3>},
    {Linear<0, 0>, Linear<0, 1>, Linear<0, 2>, Linear<0, 3>},
    {Cubic<1, 0>, Cubic<1, 1>, Cubic<1, 2>},
    {Cubic<0, 0>, Cubic<0, 1>, Cubic<0, 2>},
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {Lanczos<1, 0>, Lanczos<1, 1>, Lanczos<1, 2>},
    {Lanczos<0, 0>, Lanczos<0, 1>, Lanczos<0, 2>},
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// Value-initialised, so every entry is null and any lookup finds no manager.
const RowManagerTable kEmptyTable = {};
const SuperSampleKernelTable kEmptyKernels = {};
const ResampleClassMembers kSpy = {&kSpyTable, &kEmptyKernels, &LanczosWeights};
const ResampleClassMembers kEmpty = {&kEmptyTable, &kEmptyKernels, &LanczosWeights};

}  // namespace

// Returns the vector itself so a test can clear and inspect it between runs.
std::vector<SpyCall>& SpyCalls() { return gCalls; }
const ResampleClassMembers& SpyMembers() { return kSpy; }
const ResampleClassMembers& EmptyMembers() { return kEmpty; }

}  // namespace tomelet
