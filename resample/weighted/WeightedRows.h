#pragma once
// Four-tap and six-tap separable filters whose weights the caller supplies, one record
// per destination row and one per destination column. Their row managers fill the
// FourTapCn, FourTapC1, SixTapCn and SixTapC1 groups of every class's RowManagerTable;
// no resize of the engine selects them, so this header is how a caller reaches them.
//
// The caller prepares everything a driver would: for destination row i the offset
// y_i x srcStep of its source row, for column j the offset of the first sample of its
// source pixel x_j within a row (x_j x pixel stride), and the weights of the taps
// x-1 .. x+2 (four-tap) or x-2 .. x+3 (six-tap), used as they come. The managers do no
// edge handling: every tap of every window must be readable (TapPaddedSource in the
// tests builds such a source). They allocate nothing; the caller owns the ring rows.
//
// Arithmetic by class: classes 0 and 1 sum in double, classes 2 to 5 in float in
// fixed four-lane orders, so results can differ in the last rounding step. Integer
// samples are rounded to nearest (halves up) and clamped; floats are stored as summed.
// The members of a class may run only on a processor with its instruction set.

#include <cstdint>

#include "resample/support/ResampleTypes.h"
#include "resample/core/RowManagers.h"

namespace tomelet {

enum class WeightedGroup : int32_t {
  FourTapCn,  // three or four interleaved channels, slots 26-29
  FourTapC1,  // one channel, slots 30-33
  SixTapCn,   // slots 40-43
  SixTapC1,   // slots 44-47
};

inline constexpr int32_t WeightedTaps(WeightedGroup group) {
  return group == WeightedGroup::FourTapCn || group == WeightedGroup::FourTapC1 ? 4 : 6;
}
inline constexpr bool IsOneChannel(WeightedGroup group) {
  return group == WeightedGroup::FourTapC1 || group == WeightedGroup::SixTapC1;
}

template <typename T>
inline constexpr SampleType kSampleTypeOf = SampleType::Type8u;
template <>
inline constexpr SampleType kSampleTypeOf<uint16_t> = SampleType::Type16u;
template <>
inline constexpr SampleType kSampleTypeOf<float> = SampleType::Type32f;
template <>
inline constexpr SampleType kSampleTypeOf<int16_t> = SampleType::Type16s;

// One call of a weighted row manager. Steps and offsets count samples of T; srcStep may
// be negative (rows stored bottom-up), and rowOffsets then decrease.
template <typename T>
struct WeightedRowsCall {
  const T* src = nullptr;  // origin of every row and column offset
  T* dst = nullptr;        // first sample of the first destination row
  int32_t srcStep = 0;
  int32_t dstStep = 0;
  int32_t dstWidth = 0;  // pixels
  int32_t dstHeight = 0;
  const int32_t* rowOffsets = nullptr;  // dstHeight entries
  const int32_t* colOffsets = nullptr;  // dstWidth entries
  const float* rowWeights = nullptr;    // dstHeight records of 4 or 6 floats
  const float* colWeights = nullptr;    // dstWidth records of 4 or 6 floats
  // dstWidth x 4 (layout 4), x 3 (layout 3) or x 1 (C1 groups) floats each; the first
  // four are used by the four-tap groups.
  float* rings[6] = {};
  // Alignment asked of callers of classes 2 to 5: every ring row and the four-tap column
  // weights start on a 16-byte boundary, the six-tap C1 column weights on an 8-byte one.
  // These passes read and write a float at a time, so only the six-tap C1 weights'
  // place changes a result (it decides that pass's order of additions); keep to all of
  // it, as the four-lane code these classes stand for needs it.
  // Cn groups: (4, 4) four channels; (3, 3) three; (4, 3) the first three channels of
  // four-sample pixels, the fourth destination sample kept. C1 groups ignore both.
  int32_t channels = 4;
  int32_t layout = 4;
};

// Whether a Cn manager serves (channels, layout) at this width: the three pairs above,
// and a row of at most 2^31 - 1 samples (the passes count samples in an int32). A Cn
// manager given anything else does nothing, so no pair can write past a row.
inline bool WeightedPixelFormServed(int32_t channels, int32_t layout, int32_t dstWidth) {
  const bool pair =
      (layout == 4 && channels == 4) || (layout == 3 && (channels == 3 || channels == 4));
  return pair && static_cast<int64_t>(dstWidth) * layout <= INT32_MAX;
}

// The table of a processor class, or nullptr for a value that names none.
inline const RowManagerTable* RowManagerTableOf(ProcessorClass cls) {
  const int32_t index = static_cast<int32_t>(cls);
  if (index < 0 || index >= kProcessorClassCount) return nullptr;
  return ClassMembers[index]->rowManagers;
}

// The slot of a four-tap group (FourTapCn, FourTapC1) or a six-tap group.
inline FourTapRowsFn FourTapSlot(const RowManagerTable& table, WeightedGroup group,
                                 SampleType type) {
  const auto& slots = group == WeightedGroup::FourTapCn ? table.fourTapCn : table.fourTapC1;
  return slots[static_cast<int32_t>(type)];
}
inline SixTapRowsFn SixTapSlot(const RowManagerTable& table, WeightedGroup group, SampleType type) {
  const auto& slots = group == WeightedGroup::SixTapCn ? table.sixTapCn : table.sixTapC1;
  return slots[static_cast<int32_t>(type)];
}

// Runs the manager in slot (class, group, sample type of T) on `call`.
//   BadInterpolation  cls names no class, or the slot is empty;
//   BadSize           a Cn group with a (channels, layout) pair other than the three
//                     above, or a destination row of more than 2^31 - 1 samples;
//   Ok                the manager ran (a width or height below 1 writes nothing).
// Nothing else is checked: the offsets, weights, rings and source are the caller's.
template <typename T>
ResampleStatus RunWeightedRows(ProcessorClass cls, WeightedGroup group,
                               const WeightedRowsCall<T>& call) {
  const RowManagerTable* table = RowManagerTableOf(cls);
  if (table == nullptr) return ResampleStatus::BadInterpolation;
  if (!IsOneChannel(group) && !WeightedPixelFormServed(call.channels, call.layout, call.dstWidth)) {
    return ResampleStatus::BadSize;
  }
  float* const* r = call.rings;
  if (WeightedTaps(group) == 4) {
    const FourTapRowsFn fn = FourTapSlot(*table, group, kSampleTypeOf<T>);
    if (fn == nullptr) return ResampleStatus::BadInterpolation;
    fn(call.src, call.dst, call.srcStep, call.dstStep, call.dstWidth, call.dstHeight,
       call.rowOffsets, call.colOffsets, call.rowWeights, call.colWeights, r[0], r[1], r[2], r[3],
       call.channels, call.layout);
  } else {
    const SixTapRowsFn fn = SixTapSlot(*table, group, kSampleTypeOf<T>);
    if (fn == nullptr) return ResampleStatus::BadInterpolation;
    fn(call.src, call.dst, call.srcStep, call.dstStep, call.dstWidth, call.dstHeight,
       call.rowOffsets, call.colOffsets, call.rowWeights, call.colWeights, r[0], r[1], r[2], r[3],
       r[4], r[5], call.channels, call.layout);
  }
  return ResampleStatus::Ok;
}

}  // namespace tomelet
