// The linear passes of classes 1-5 against scalar models: fixed point as class 0 computes
// it (the classes must match it to the bit), float in single precision where the class
// computes in single precision and in double where it runs the class 0 pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "resample/core/RowManagers.h"
#include "resample/separable/LinearPasses.h"
#include "tests/resample/support/GuardedBuffer.h"

namespace tomelet {
namespace {

using test::GuardedBuffer;

// Checks the linear row and column passes of classes 1 to 5 bit for bit against scalar models, and
// checks each class's row managers against a composition of that class's own passes. The tables
// k8u to k32f give five function pointers per class for each sample type, and ClassPasses picks
// the table for T. Ring, ColWeight and RowWeight give the ring element, column weight and row
// weight types those pointers take. Random runs draw from fixed-seed mt19937 generators, so a
// failure repeats. Each random check shifts its buffers by one element to reach unaligned
// addresses, and fills the space around outputs with a marker that must survive. Further tests
// cover rows ending at guard pages, empty runs, hand-traced values and the C3 pixel stride.
template <typename T>
using Ring = std::conditional_t<std::is_same_v<T, uint8_t>, int16_t, T>;
template <typename T>
using ColWeight = std::conditional_t<std::is_same_v<T, float>, float, WeightPair>;
template <typename T>
using RowWeight = std::conditional_t<std::is_same_v<T, float>, float, int32_t>;

// One class's linear passes for sample type T. The three row passes blend pixel pairs of a source
// row into a ring row holding 4, 3 or 1 samples per pixel. The two column passes blend an upper
// and a lower ring row into the destination.
template <typename T>
struct Passes {
  void (*rowC4)(const T*, int32_t, const int32_t*, const ColWeight<T>*, Ring<T>*);
  // The extra int32_t is channels, the source pixel stride. The ring still gets 3 samples per
  // pixel whatever that stride is.
  void (*rowC3)(const T*, int32_t, int32_t, const int32_t*, const ColWeight<T>*, Ring<T>*);
  void (*rowC1)(const T*, int32_t, const int32_t*, const ColWeight<T>*, Ring<T>*);
  // The count here is a number of samples, so a C4 row of w pixels is passed as 4 x w.
  void (*column)(T*, int32_t, RowWeight<T>, const Ring<T>*, const Ring<T>*);
  // The count here is in pixels. Each pixel reads 3 ring samples and writes samples 0 to 2 of a
  // 4-sample destination pixel, leaving sample 3 alone.
  void (*columnC3in4)(T*, int32_t, RowWeight<T>, const Ring<T>*, const Ring<T>*);
};

// Pastes each suffix after a pass name, so an empty suffix names the class 0 pass.
// TOMELET_PASSES(8u, _Sse2, ...) gives LinearRowPass_8u_C4_Sse2 and LinearColumnPass_8u_Sse2,
// while all-empty suffixes give LinearRowPass_8u_C4 and LinearColumnPass_8u.
#define TOMELET_PASSES(tag, c4, c3, c1, col, c3in4)                                         \
  {                                                                                          \
    LinearRowPass_##tag##_C4##c4, LinearRowPass_##tag##_C3##c3, LinearRowPass_##tag##_C1##c1, \
        LinearColumnPass_##tag##col, LinearColumnPass_##tag##_C3in4##c3in4                  \
  }
// Indexed by class; class 1 runs the class 0 fixed-point passes.
const Passes<uint8_t> k8u[6] = {
    TOMELET_PASSES(8u, , , , , ),
    TOMELET_PASSES(8u, , , , , ),
    TOMELET_PASSES(8u, _Sse2, _Sse2, _Sse2, _Sse2, _Sse2),
    TOMELET_PASSES(8u, _Sse3, _Sse3, _Sse3, _Sse3, _Sse3),
    TOMELET_PASSES(8u, _Ssse3, _Ssse3, _Ssse3, _Ssse3, _Ssse3),
    TOMELET_PASSES(8u, _Sse41, _Sse41, _Sse41, _Sse41, _Sse41)};
// Class 5 of this table takes the class 4 (_Ssse3) C3 row pass.
const Passes<uint16_t> k16u[6] = {
    TOMELET_PASSES(16u, , , , , ),
    TOMELET_PASSES(16u, , , , , ),
    TOMELET_PASSES(16u, _Sse2, _Sse2, _Sse2, _Sse2, _Sse2),
    TOMELET_PASSES(16u, _Sse3, _Sse3, _Sse3, _Sse3, _Sse3),
    TOMELET_PASSES(16u, _Ssse3, _Ssse3, _Ssse3, _Ssse3, _Ssse3),
    TOMELET_PASSES(16u, _Sse41, _Ssse3, _Sse41, _Sse41, _Sse41)};
const Passes<int16_t> k16s[6] = {
    TOMELET_PASSES(16s, , , , , ),
    TOMELET_PASSES(16s, , , , , ),
    TOMELET_PASSES(16s, _Sse2, _Sse2, _Sse2, _Sse2, _Sse2),
    TOMELET_PASSES(16s, _Sse3, _Sse3, _Sse3, _Sse3, _Sse3),
    TOMELET_PASSES(16s, _Ssse3, _Ssse3, _Ssse3, _Ssse3, _Ssse3),
    TOMELET_PASSES(16s, _Sse41, _Sse41, _Sse41, _Sse41, _Sse41)};
// Class 1 uses the _Sse passes only for C1 rows and the plain column, and class 0 passes for the
// rest. Class 3 takes its C4 and C3 row passes from class 2. SingleRow and SingleColumn below
// follow exactly this mix.
const Passes<float> k32f[6] = {
    TOMELET_PASSES(32f, , , , , ),
    TOMELET_PASSES(32f, , , _Sse, _Sse, ),
    TOMELET_PASSES(32f, _Sse2, _Sse2, _Sse2, _Sse2, _Sse2),
    TOMELET_PASSES(32f, _Sse2, _Sse2, _Sse3, _Sse3, _Sse3),
    TOMELET_PASSES(32f, _Ssse3, _Ssse3, _Ssse3, _Ssse3, _Ssse3),
    TOMELET_PASSES(32f, _Sse41, _Sse41, _Sse41, _Sse41, _Sse41)};
#undef TOMELET_PASSES

// Callers keep cls in 0 to 5, the six entries of each table. Each if constexpr branch is compiled
// only for its own sample type.
template <typename T>
const Passes<T>& ClassPasses(int cls) {
  if constexpr (std::is_same_v<T, uint8_t>) return k8u[cls];
  if constexpr (std::is_same_v<T, uint16_t>) return k16u[cls];
  if constexpr (std::is_same_v<T, int16_t>) return k16s[cls];
  if constexpr (std::is_same_v<T, float>) return k32f[cls];
}

// ---- Models -----------------------------------------------------------------------------------

// Row: 8u keeps 64 x the value, (p0 w0 + p1 w1 + 128) >> 8; 16-bit types
// (p0 w0 + p1 w1 + 8192) >> 14, the shift of a negative sum rounding toward minus infinity.
template <typename T>
Ring<T> RowFixed(int32_t p0, int32_t p1, WeightPair w) {
  // In the generators here the two weights of a pair sum to 16384. So 65535 x 16384 = 1073725440
  // is the largest 16u sum, and it fits in int32_t. For example, 10 and 20 with (12288, 4096) give
  // 204800. In 8u, (204800 + 128) >> 8 = 800, which is 12.5 x 64. In 16-bit, (204800 + 8192) >> 14
  // = 13.
  const int32_t sum = p0 * w.w0 + p1 * w.w1;
  if constexpr (std::is_same_v<T, uint8_t>) {
    return static_cast<int16_t>((sum + 128) >> 8);
  } else {
    return static_cast<Ring<T>>((sum + 8192) >> 14);
  }
}

// Blends an upper and a lower ring value, with the lower row weighted w out of 16384. An 8u ring
// holds 64 x the sample, so the 8u shift is 20 = 14 + 6, and its rounding constant 0x80000 is half
// of 1 << 20.
template <typename T>
T ColumnFixed(int32_t u, int32_t l, int32_t w) {
  const int32_t sum = (16384 - w) * u + w * l;
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Example: 800 over 1600 at w = 8192 gives 19660800. Then 19660800 + 524288 = 20185088, and >>
    // 20 gives 19, which is 18.75 rounded.
    return static_cast<uint8_t>((sum + 0x80000) >> 20);
  } else {
    // For 16s, -3 and -2 at w = 8192 give -40960 + 8192 = -32768, and >> 14 gives -2. So the half
    // at -2.5 goes up.
    return static_cast<T>((sum + 8192) >> 14);
  }
}

// Float, by the class's precision.
float RowFloat(bool single, float p0, float p1, float t) {
  // Single precision rounds the difference before the multiply. The double branch rounds only
  // once, at the end. The two can differ in the last bit, and Same catches that.
  if (single) {
    const float difference = p1 - p0;
    return p0 + difference * t;
  }
  return static_cast<float>(double(p0) + (double(p1) - double(p0)) * double(t));
}

// Each branch keeps its own order of terms, because reordering float arithmetic can change the
// rounded result.
float ColumnFloat(bool single, float u, float l, float w) {
  if (single) {
    const float oneMinus = 1.0f - w;
    return oneMinus * u + w * l;
  }
  return static_cast<float>(double(w) * l + (1.0 - double(w)) * u);
}

// Which float passes of a class compute in single precision.
bool SingleRow(int cls, int samples) { return cls >= 2 || (cls == 1 && samples == 1); }
// Class 0 is always double. Class 1 is single only for the passes its table takes from _Sse: the
// C1 rows and the plain column. Classes 2 to 5 are single everywhere.
bool SingleColumn(int cls, bool c3in4) { return cls >= 2 || (cls == 1 && !c3in4); }

// Integer samples wrap a 32-bit draw into T, so they cover T's whole range, including negatives
// for int16_t. Float samples lie in [-1e4, 1e4).
template <typename T>
T RandomSample(std::mt19937& rng) {
  if constexpr (std::is_same_v<T, float>) {
    return std::uniform_real_distribution<float>(-1e4f, 1e4f)(rng);
  } else {
    return static_cast<T>(rng());
  }
}

// w1 runs from 0 to 16384 inclusive and w0 takes the rest. So the pair always sums to 16384, and
// both one-sided ends, (16384, 0) and (0, 16384), can be drawn. Float weights lie in [0, 1).
template <typename T>
ColWeight<T> RandomColumnWeight(std::mt19937& rng) {
  if constexpr (std::is_same_v<T, float>) {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
  } else {
    const uint16_t w1 = static_cast<uint16_t>(rng() % 16385);
    return WeightPair{static_cast<uint16_t>(16384 - w1), w1};
  }
}

// Compares bytes rather than values. A float result counts as equal only if its bits match the
// model's, so -0.0 against 0.0 fails and a NaN can match.
template <typename T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every width from 1 to 40, rows at aligned and shifted addresses, each layout; the ring must
// be the model's to the bit, and nothing past it may change.
template <typename T>
void CheckRowPasses() {
  // The seed depends on the sample size only, so uint16_t and int16_t share a seed.
  std::mt19937 rng(4242u + sizeof(T));
  // Starts at class 1. Class 0 runs in the guard-page, empty-run and worked-value tests below.
  for (int cls = 1; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    for (int32_t width = 1; width <= 40; ++width) {
      // A shift of 1 moves the row, offsets, weights and ring one element off their start. The
      // vectors carry spare elements for this.
      for (int shift = 0; shift < 2; ++shift) {
        for (int samples : {4, 3, 1}) {
          // C3 passes run with channels 3 and with channels 4. The other layouts have channels
          // equal to samples.
          for (int32_t channels : samples == 3 ? std::vector<int32_t>{3, 4}
                                               : std::vector<int32_t>{samples}) {
            const int32_t pixels = 19;
            // The 4 spare source elements cover the shift.
            std::vector<T> src(static_cast<size_t>(pixels) * channels + 4);
            for (T& v : src) v = RandomSample<T>(rng);
            std::vector<int32_t> offsets(width + 1);
            std::vector<ColWeight<T>> weights(width + 1);
            for (int32_t j = 0; j < width; ++j) {
              // Left pixels lie in 0 to 17 of the 19 pixels, so the right pixel, one stride on, is
              // still inside the source.
              offsets[shift + j] = static_cast<int32_t>(rng() % (pixels - 1)) * channels;
              weights[shift + j] = RandomColumnWeight<T>(rng);
            }
            // -99 marks ring elements a pass must not write. For uint16_t it wraps to 65437.
            const Ring<T> fill = static_cast<Ring<T>>(-99);
            // The ring gets 4 spare elements past width x samples. These catch writes past the
            // end.
            std::vector<Ring<T>> ring(static_cast<size_t>(width) * samples + 4, fill);
            const T* row = src.data() + shift;
            const int32_t* o = offsets.data() + shift;
            const ColWeight<T>* w = weights.data() + shift;
            Ring<T>* out = ring.data() + shift;
            if (samples == 4) p.rowC4(row, width, o, w, out);
            if (samples == 3) p.rowC3(row, width, channels, o, w, out);
            if (samples == 1) p.rowC1(row, width, o, w, out);
            // The right pixel follows the left at the pixel stride, which is channels for
            // a C3 pass (both values used here give the same for every class).
            const int32_t stride = samples == 3 ? channels : samples;
            for (int32_t j = 0; j < width; ++j) {
              for (int c = 0; c < samples; ++c) {
                // The model reads the same two pixels the pass was given, through the same shifted
                // offsets.
                const T p0 = row[o[j] + c], p1 = row[o[j] + c + stride];
                Ring<T> want;
                if constexpr (std::is_same_v<T, float>) {
                  want = RowFloat(SingleRow(cls, samples), p0, p1, w[j]);
                } else {
                  want = RowFixed<T>(p0, p1, w[j]);
                }
                ASSERT_TRUE(Same(out[j * samples + c], want))
                    << "class " << cls << " samples " << samples << " channels " << channels
                    << " width " << width << " pixel " << j << " sample " << c;
              }
            }
            // Every element from width x samples up to the ring's end (4 - shift elements) must
            // still hold the fill.
            for (size_t k = static_cast<size_t>(width) * samples; k + shift < ring.size(); ++k) {
              ASSERT_TRUE(Same(out[k], fill)) << "class " << cls << " wrote past the row";
            }
          }
        }
      }
    }
  }
}

template <typename T>
void CheckColumnPasses() {
  // Uses its own seed, so row and column checks draw independent data.
  std::mt19937 rng(99u + sizeof(T));
  for (int cls = 1; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    for (int32_t width = 1; width <= 40; ++width) {
      for (int shift = 0; shift < 2; ++shift) {
        for (bool c3in4 : {false, true}) {
          // C3in4 reads 3 ring samples per pixel, so a width of w pixels covers 3 x w ring
          // samples.
          const int32_t count = c3in4 ? 3 * width : width;
          // Two spare elements cover the shift.
          std::vector<Ring<T>> upper(count + 2), lower(count + 2);
          for (int32_t k = 0; k < count; ++k) {
            if constexpr (std::is_same_v<T, uint8_t>) {
              // 8u ring values stay in 0 to 16320, that is 255 x 64, the range an 8u row pass can
              // produce.
              upper[shift + k] = static_cast<int16_t>(rng() % 16321);
              lower[shift + k] = static_cast<int16_t>(rng() % 16321);
            } else {
              upper[shift + k] = RandomSample<Ring<T>>(rng);
              lower[shift + k] = RandomSample<Ring<T>>(rng);
            }
          }
          RowWeight<T> w;
          if constexpr (std::is_same_v<T, float>) {
            w = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
          } else {
            // A row weight of 0 selects the upper row and 16384 the lower. Both ends can be drawn.
            w = static_cast<int32_t>(rng() % 16385);
          }
          const T fill = static_cast<T>(55);
          // A C3in4 run occupies 4 destination samples per pixel, though only 3 of them are
          // written.
          const int32_t span = c3in4 ? 4 * width : count;
          // Three spare elements past the run, less the shift, must keep the fill.
          std::vector<T> dst(span + 3, fill);
          T* out = dst.data() + shift;
          const Ring<T>* u = upper.data() + shift;
          const Ring<T>* l = lower.data() + shift;
          if (c3in4) {
            p.columnC3in4(out, width, w, u, l);
          } else {
            p.column(out, count, w, u, l);
          }
          for (int32_t k = 0; k < count; ++k) {
            // Ring sample k lands at 4 x (k / 3) + k % 3. For example, k = 5 is pixel 1 sample 2,
            // at destination index 6.
            const ptrdiff_t at = c3in4 ? 4 * (k / 3) + k % 3 : k;
            T want;
            if constexpr (std::is_same_v<T, float>) {
              want = ColumnFloat(SingleColumn(cls, c3in4), u[k], l[k], w);
            } else {
              want = ColumnFixed<T>(u[k], l[k], w);
            }
            ASSERT_TRUE(Same(out[at], want)) << "class " << cls << (c3in4 ? " C3in4" : "")
                                             << " width " << width << " sample " << k;
          }
          // Sample 3 of each C3in4 pixel, and everything past the run, must still be 55.
          for (int32_t k = 0; k + shift < static_cast<int32_t>(dst.size()); ++k) {
            const bool written = c3in4 ? (k < span && k % 4 != 3) : k < count;
            if (!written) {
              ASSERT_TRUE(Same(out[k], fill)) << "class " << cls << " at " << k;
            }
          }
        }
      }
    }
  }
}

TEST(LinearClassPasses, RowPassesFollowTheirClassModel) {
  CheckRowPasses<uint8_t>();
  CheckRowPasses<uint16_t>();
  CheckRowPasses<int16_t>();
  CheckRowPasses<float>();
}

TEST(LinearClassPasses, ColumnPassesFollowTheirClassModel) {
  CheckColumnPasses<uint8_t>();
  CheckColumnPasses<uint16_t>();
  CheckColumnPasses<int16_t>();
  CheckColumnPasses<float>();
}

// Each class's managers (the table's slots) filter with that class's passes: the
// destination equals row passes of the two source rows of each destination row followed
// by the column pass the layout calls for. Float results show a manager wired to another
// class's precision.
template <typename T>
void ManagersComposeTheirClassPasses(int slot) {
  using StoredRowWeight = std::conditional_t<std::is_same_v<T, float>, float, uint16_t>;
  // The slot picks the manager for the sample type. The test calls use slot 0 for uint8_t, 1 for
  // uint16_t, 2 for float and 3 for int16_t.
  std::mt19937 rng(31u + slot);
  struct Format {
    int32_t channels, layout;
  };
  // Class 0 is included here, checked against its own plain passes.
  for (int cls = 0; cls <= 5; ++cls) {
    const RowManagerTable& table = *ClassMembers[cls]->rowManagers;
    const Passes<T>& p = ClassPasses<T>(cls);
    // Each Format pairs channels with a layout. Four channels in layout 3 drive the C3 row pass at
    // stride 4 and the C3in4 column pass.
    for (const Format f : {Format{1, 1}, Format{3, 3}, Format{4, 3}, Format{4, 4}}) {
      // Layout 1 takes the C1 manager. Layouts 3 and 4 share the Cn manager, which receives
      // channels and layout as its last two arguments.
      const LinearRowsFn manager = f.layout == 1 ? table.linearC1[slot] : table.linearCn[slot];
      constexpr int32_t srcW = 11, srcH = 9, dstW = 7, dstH = 13;
      // Steps and offsets count elements of T, as the model's pointer arithmetic uses them. The 2
      // and 3 spare elements per row keep rows from being packed.
      const int32_t srcStep = srcW * f.channels + 2, dstStep = dstW * f.channels + 3;
      std::vector<T> src(static_cast<size_t>(srcStep) * srcH);
      for (T& v : src) v = RandomSample<T>(rng);
      std::vector<int32_t> rowOffsets(dstH), colOffsets(dstW);
      // Integer row weights are stored as uint16_t, and the model converts them to the column
      // pass's int32_t.
      std::vector<StoredRowWeight> rowWeights(dstH);
      std::vector<ColWeight<T>> colWeights(dstW);
      for (int32_t i = 0, row = 0; i < dstH; ++i) {
        // The base row starts at 0; the i > 0 factor keeps row 0 at 0. It then grows by 0 to 2 per
        // destination row and stops at srcH - 2 = 7, so the row below, read at row + srcStep,
        // exists.
        row = std::min<int32_t>(srcH - 2, row + static_cast<int32_t>(rng() % 3) * (i > 0));
        rowOffsets[i] = row * srcStep;
        if constexpr (std::is_same_v<T, float>) {
          rowWeights[i] = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        } else {
          rowWeights[i] = static_cast<uint16_t>(rng() % 16385);
        }
      }
      for (int32_t j = 0; j < dstW; ++j) {
        // Left pixels 0 to 9 keep the right pixel inside the 11-pixel row.
        colOffsets[j] = static_cast<int32_t>(rng() % (srcW - 1)) * f.channels;
        colWeights[j] = RandomColumnWeight<T>(rng);
      }
      // Each ring holds (dstW + 4) x 4 = 44 elements: 4 samples per pixel, with 4 pixels to spare.
      const size_t ringSize = static_cast<size_t>(dstW + 4) * 4;
      std::vector<Ring<T>> ring0(ringSize), ring1(ringSize), upper(ringSize), lower(ringSize);
      // Both images start at 17 and are compared whole. So the row padding and sample 3 of every
      // C3in4 pixel must stay 17 in the manager's output, as the model leaves them.
      std::vector<T> got(static_cast<size_t>(dstStep) * dstH, static_cast<T>(17));
      std::vector<T> want = got;
      manager(src.data(), got.data(), srcStep, dstStep, dstW, dstH, rowOffsets.data(),
              colOffsets.data(), rowWeights.data(), colWeights.data(), ring0.data(), ring1.data(),
              f.channels, f.layout);
      // Runs the class's row pass for the format's layout, from one source row into one ring.
      const auto filter = [&](const T* row, Ring<T>* ring) {
        if (f.layout == 1) p.rowC1(row, dstW, colOffsets.data(), colWeights.data(), ring);
        if (f.layout == 3) {
          p.rowC3(row, dstW, f.channels, colOffsets.data(), colWeights.data(), ring);
        }
        if (f.layout == 4) p.rowC4(row, dstW, colOffsets.data(), colWeights.data(), ring);
      };
      // The model filters both source rows afresh for every destination row. So a manager that
      // carries a ring row over from the previous destination row must still reach the same bytes.
      for (int32_t i = 0; i < dstH; ++i) {
        filter(src.data() + rowOffsets[i], upper.data());
        filter(src.data() + rowOffsets[i] + srcStep, lower.data());
        T* out = want.data() + static_cast<size_t>(i) * dstStep;
        const RowWeight<T> w = rowWeights[i];
        // C3in4 applies only when 4 channels are laid out as 3. Otherwise the plain column pass
        // covers dstW x layout samples.
        if (f.channels == f.layout) {
          p.column(out, dstW * f.layout, w, upper.data(), lower.data());
        } else {
          p.columnC3in4(out, dstW, w, upper.data(), lower.data());
        }
      }
      ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(T)), 0)
          << "class " << cls << " slot " << slot << " channels " << f.channels << " layout "
          << f.layout;
    }
  }
}

TEST(LinearClassPasses, ManagersComposeTheirClassPasses) {
  ManagersComposeTheirClassPasses<uint8_t>(0);
  ManagersComposeTheirClassPasses<uint16_t>(1);
  ManagersComposeTheirClassPasses<float>(2);
  ManagersComposeTheirClassPasses<int16_t>(3);
}

// Rows that end exactly at an inaccessible page: a row pass reads the source up to the
// right pixel of the last pair and writes the ring up to its last element; a column pass
// writes the destination up to its last sample (C3in4: sample 2 of the last pixel) and
// reads the ring rows no further than the one spare element they are given.
template <typename T>
void PassesAtTheGuard() {
  for (int cls = 0; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    // The widths include 1, odd sizes and sizes around 8 and 16.
    for (int32_t width : {1, 2, 3, 4, 5, 8, 13, 16, 17}) {
      for (int samples : {4, 3, 1}) {
        for (int32_t channels : samples == 3 ? std::vector<int32_t>{3, 4}
                                             : std::vector<int32_t>{samples}) {
          constexpr int32_t pixels = 9;
          // The row holds pixels 0 to 7 whole, but only samples elements of pixel 8. So with
          // channels 4 and samples 3, the last pixel's fourth element lies past the buffer.
          GuardedBuffer row((size_t(pixels - 1) * channels + samples) * sizeof(T));
          std::memset(row.data(), 0x11, row.size());
          // The offsets and weights arrays also end exactly at width entries.
          GuardedBuffer offsets(width * sizeof(int32_t)), weights(width * sizeof(ColWeight<T>));
          for (int32_t j = 0; j < width; ++j) {
            // Even destination pixels pair pixel 7 with pixel 8, the pair that ends at the
            // buffer's end. Odd ones use pixel 0.
            offsets.As<int32_t>()[j] = (j % 2 == 0 ? pixels - 2 : 0) * channels;
            if constexpr (std::is_same_v<T, float>) {
              weights.As<float>()[j] = 0.25f;
            } else {
              weights.As<WeightPair>()[j] = {12288, 4096};
            }
          }
          // The ring holds exactly width x samples elements, with nothing spare.
          GuardedBuffer ring(size_t(width) * samples * sizeof(Ring<T>));
          const T* in = row.As<T>();
          const int32_t* o = offsets.As<int32_t>();
          const ColWeight<T>* w = weights.As<ColWeight<T>>();
          Ring<T>* out = ring.As<Ring<T>>();
          // The results are not checked; only where the passes read and write matters here.
          if (samples == 4) p.rowC4(in, width, o, w, out);
          if (samples == 3) p.rowC3(in, width, channels, o, w, out);
          if (samples == 1) p.rowC1(in, width, o, w, out);
        }
      }
      for (bool c3in4 : {false, true}) {
        const int32_t count = c3in4 ? 3 * width : width;
        // Each ring row gets exactly one element beyond count.
        GuardedBuffer upper((count + 1) * sizeof(Ring<T>)), lower((count + 1) * sizeof(Ring<T>));
        for (int32_t k = 0; k <= count; ++k) {
          // Fills every element, including the spare one, so any read of it sees a defined value.
          upper.As<Ring<T>>()[k] = static_cast<Ring<T>>(k % 100);
          lower.As<Ring<T>>()[k] = static_cast<Ring<T>>(k % 90);
        }
        // C3in4 ends at sample 2 of the last pixel, so its buffer is 4 x width - 1 elements long.
        // The plain pass ends at count.
        GuardedBuffer dst((c3in4 ? 4 * width - 1 : count) * sizeof(T));
        RowWeight<T> weight;
        if constexpr (std::is_same_v<T, float>) {
          weight = 0.3f;
        } else {
          weight = 5000;
        }
        if (c3in4) {
          p.columnC3in4(dst.As<T>(), width, weight, upper.As<Ring<T>>(), lower.As<Ring<T>>());
        } else {
          p.column(dst.As<T>(), count, weight, upper.As<Ring<T>>(), lower.As<Ring<T>>());
        }
      }
    }
  }
}

TEST(LinearClassPasses, RowsEndingAtAGuardPage) {
  PassesAtTheGuard<uint8_t>();
  PassesAtTheGuard<uint16_t>();
  PassesAtTheGuard<int16_t>();
  PassesAtTheGuard<float>();
}

// A width or length of 0 or less reads and writes nothing (null rows would fault).
template <typename T>
void NothingForEmptyRuns() {
  for (int cls = 0; cls <= 5; ++cls) {
    const Passes<T>& p = ClassPasses<T>(cls);
    // There is nothing to assert: each call must only return.
    for (int32_t n : {0, -1, -7}) {
      p.rowC4(nullptr, n, nullptr, nullptr, nullptr);
      p.rowC3(nullptr, n, 3, nullptr, nullptr, nullptr);
      p.rowC1(nullptr, n, nullptr, nullptr, nullptr);
      p.column(nullptr, n, RowWeight<T>{}, nullptr, nullptr);
      p.columnC3in4(nullptr, n, RowWeight<T>{}, nullptr, nullptr);
    }
  }
}

TEST(LinearClassPasses, EmptyRunsTouchNothing) {
  NothingForEmptyRuns<uint8_t>();
  NothingForEmptyRuns<uint16_t>();
  NothingForEmptyRuns<int16_t>();
  NothingForEmptyRuns<float>();
}

// The worked values of the fixed-point filter, in every class and layout, over runs long
// enough for any grouping of pixels: the pair (12288, 4096) of 10 and 20 is 12.5, kept as 800
// in an 8u ring and rounded up to 13 in a 16u one; 800 and 1600 blended half and half give
// 19; -3 and -2 half and half give -2; the extremes 255 stay 255.
TEST(LinearClassPasses, WorkedValuesInEveryClass) {
  // The ring values to expect for each sample type. want8u is 64 x the blended sample. want16u and
  // want16s are on the sample's own scale.
  struct Pair {
    int p0, p1;
    WeightPair w;
    int want8u, want16u, want16s;  // ring values
  };
  // 255 with (5000, 11384) sums to 255 x 16384 = 4177920. Then (4177920 + 128) >> 8 = 16320 and
  // (4177920 + 8192) >> 14 = 255. The -3, -2 pair runs only in 16s, so its 8u and 16u values are
  // never compared.
  const Pair pairs[] = {
      {10, 20, {12288, 4096}, 800, 13, 13},   {-3, -2, {8192, 8192}, 0, 0, -2},
      {255, 255, {5000, 11384}, 16320, 255, 255}, {7, 9, {16384, 0}, 7 * 64, 7, 7},
      {7, 9, {0, 16384}, 9 * 64, 9, 9},
  };
  constexpr int32_t width = 9;
  // Every destination pixel reads source pixels 0 and 1. So all width x samples ring entries must
  // equal the same expected value.
  const std::vector<int32_t> offsets(width, 0);
  for (int cls = 0; cls <= 5; ++cls) {
    for (const Pair& pr : pairs) {
      const std::vector<WeightPair> weights(width, pr.w);
      for (int samples : {1, 3, 4}) {
        // The source is pixel 0 followed by pixel 1, samples elements each. That is the stride the
        // C3 pass takes with channels 3.
        std::vector<uint8_t> src8(2 * samples);
        std::vector<int16_t> src16s(2 * samples);
        std::vector<uint16_t> src16(2 * samples);
        for (int c = 0; c < samples; ++c) {
          src8[c] = static_cast<uint8_t>(pr.p0);
          src8[samples + c] = static_cast<uint8_t>(pr.p1);
          src16s[c] = static_cast<int16_t>(pr.p0);
          src16s[samples + c] = static_cast<int16_t>(pr.p1);
          src16[c] = static_cast<uint16_t>(pr.p0);
          src16[samples + c] = static_cast<uint16_t>(pr.p1);
        }
        std::vector<int16_t> ring8(width * samples), ring16s(width * samples);
        std::vector<uint16_t> ring16(width * samples);
        // Generic over the table entry and buffer types, so one body serves all three integer
        // tables.
        const auto run = [&](auto& p, const auto* src, auto* ring) {
          if (samples == 4) p.rowC4(src, width, offsets.data(), weights.data(), ring);
          if (samples == 3) p.rowC3(src, width, 3, offsets.data(), weights.data(), ring);
          if (samples == 1) p.rowC1(src, width, offsets.data(), weights.data(), ring);
        };
        run(k16s[cls], src16s.data(), ring16s.data());
        for (int16_t v : ring16s) ASSERT_EQ(v, pr.want16s) << "class " << cls;
        if (pr.p0 < 0) continue;  // signed samples only
        run(k8u[cls], src8.data(), ring8.data());
        run(k16u[cls], src16.data(), ring16.data());
        for (int16_t v : ring8) ASSERT_EQ(v, pr.want8u) << "class " << cls << " " << samples;
        for (uint16_t v : ring16) ASSERT_EQ(v, pr.want16u) << "class " << cls;
      }
    }
    // Column: 800 over 1600 half and half is 18.75, rounded up to 19; a weight of 0 gives the
    // upper row, 16384 the lower, divided by 64 with the half rounded up (12.5 is 13).
    struct Blend {
      int16_t u, l;
      int32_t w;
      int want8u;
    };
    // (16384 x 800 + 0x80000) >> 20 = 13, and 16384 x 1600 >> 20 = 25 with the half dropped. 16320
    // blended with itself gives 255 at any weight.
    const Blend blends[] = {{800, 1600, 8192, 19}, {800, 1600, 0, 13}, {800, 1600, 16384, 25},
                            {16320, 16320, 9999, 255}, {0, 0, 4321, 0}};
    for (const Blend& b : blends) {
      const std::vector<int16_t> u(3 * width, b.u), l(3 * width, b.l);
      // Sized 4 x width, so the C3in4 call below can reuse it. After the plain pass only the first
      // 3 x width samples are checked.
      std::vector<uint8_t> out(4 * width, 77);
      k8u[cls].column(out.data(), 3 * width, b.w, u.data(), l.data());
      for (int32_t k = 0; k < 3 * width; ++k) ASSERT_EQ(out[k], b.want8u) << "class " << cls;
      std::fill(out.begin(), out.end(), 77);
      // The same 3 x width ring samples are spread over width pixels, and every sample 3 must keep
      // 77.
      k8u[cls].columnC3in4(out.data(), width, b.w, u.data(), l.data());
      for (int32_t k = 0; k < 4 * width; ++k) {
        ASSERT_EQ(out[k], k % 4 == 3 ? 77 : b.want8u) << "class " << cls << " C3in4 at " << k;
      }
    }
    const std::vector<int16_t> u16s(width, -3), l16s(width, -2);
    std::vector<int16_t> out16s(width);
    k16s[cls].column(out16s.data(), width, 8192, u16s.data(), l16s.data());
    for (int16_t v : out16s) ASSERT_EQ(v, -2) << "class " << cls;
  }
}

// The 8u and 16s C3 row passes of classes 2-5 take the right pixel 4 samples after the left
// when channels is 4 and 3 samples after it for any other value; class 0 (and the 16u
// passes) use channels itself.
TEST(LinearClassPasses, VectorC3RowPassesStepThreeOrFour) {
  // With the left offset at 0 and all the weight on the right, the ring shows which three samples
  // the pass took for the right pixel. Stride 3 reads 0, 0, 64 from elements 3 to 5. Stride 4
  // reads 0, 64, 128 from elements 4 to 6. Class 0 with channels 5 reads 64, 128, 192 from
  // elements 5 to 7.
  const uint8_t src[12] = {0, 0, 0, 0, 0, 64, 128, 192, 255, 255, 255, 255};
  const int32_t offsets[1] = {0};
  const WeightPair right[1] = {{0, 16384}};
  int16_t ring[3];
  for (auto pass : {LinearRowPass_8u_C3_Sse2, LinearRowPass_8u_C3_Sse3,
                    LinearRowPass_8u_C3_Ssse3, LinearRowPass_8u_C3_Sse41}) {
    pass(src, 1, 5, offsets, right, ring);  // stride 3
    EXPECT_EQ(std::vector<int16_t>(ring, ring + 3), (std::vector<int16_t>{0, 0, 64 * 64}));
    pass(src, 1, 4, offsets, right, ring);
    EXPECT_EQ(std::vector<int16_t>(ring, ring + 3),
              (std::vector<int16_t>{0, 64 * 64, 128 * 64}));
  }
  LinearRowPass_8u_C3(src, 1, 5, offsets, right, ring);
  EXPECT_EQ(std::vector<int16_t>(ring, ring + 3),
            (std::vector<int16_t>{64 * 64, 128 * 64, 192 * 64}));
  const int16_t signedSrc[8] = {0, 0, 0, -5, -6, -7, -8, -9};
  int16_t signedRing[3];
  // Channels 2 is neither 3 nor 4, so this pass steps 3 and reads -5, -6, -7.
  LinearRowPass_16s_C3_Sse41(signedSrc, 1, 2, offsets, right, signedRing);
  EXPECT_EQ(std::vector<int16_t>(signedRing, signedRing + 3), (std::vector<int16_t>{-5, -6, -7}));
}

}  // namespace
}  // namespace tomelet
