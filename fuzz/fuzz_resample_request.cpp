// Resize requests with hostile sizes, regions, steps and factors. Buffers are exactly as
// large as the request claims (source rows may run bottom-up), so any access outside
// what the request names is caught. A source whose claimed extent does not fit in 32 bits
// gets a 16-byte buffer: the engine must refuse it before reading. Every processor class's
// front end is reached through the dispatch tables.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resample/core/Resample.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  template <typename T>
  T Take() {
    T v{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
};

// Small values most of the time, anything at all sometimes.
int32_t Size(Reader& in) {
  const uint8_t kind = in.Take<uint8_t>();
  const int32_t raw = in.Take<int32_t>();
  if (kind < 200) return static_cast<int32_t>(kind % 40) - 2;
  return raw;
}

double Factor(Reader& in) {
  const uint8_t kind = in.Take<uint8_t>();
  const double raw = in.Take<double>();
  if (kind < 200) return (kind % 64) / 16.0 + 0.01;
  return raw;
}

constexpr int64_t kMaxBuffer = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int32_t channels = (in.Take<uint8_t>() & 1) ? 4 : 3;
  const int32_t interpolation = "\x01\x02\x04\x08\x10\x03"[in.Take<uint8_t>() % 6];
  const tomelet::ResampleSize srcSize{Size(in), Size(in)};
  const tomelet::ResampleRect roi{Size(in), Size(in), Size(in), Size(in)};
  const tomelet::ResampleSize dstSize{Size(in), Size(in)};
  const uint8_t stepKind = in.Take<uint8_t>();
  // Hostile sizes may be huge: form the steps in 64 bits and let them wrap into int32
  // as a caller's bad arithmetic would, without overflowing here.
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
  int32_t srcStep = wrap(int64_t{srcSize.width} * channels + (stepKind & 7));
  if (stepKind & 0x80) srcStep = wrap(-int64_t{srcStep});
  if (stepKind == 0xFF) srcStep = in.Take<int32_t>();
  const int32_t dstStep = wrap(int64_t{dstSize.width} * channels + (in.Take<uint8_t>() & 7));
  const double xFactor = Factor(in), yFactor = Factor(in);

  const int64_t srcRows = srcSize.height > 0 ? srcSize.height : 1;
  const int64_t srcExtent = (srcRows - 1) * std::llabs(srcStep) +
                            int64_t{srcSize.width > 0 ? srcSize.width : 1} * channels;
  const int64_t dstExtent = int64_t{dstSize.height > 0 ? dstSize.height - 1 : 0} * dstStep +
                            int64_t{dstSize.width > 0 ? dstSize.width : 1} * channels;
  if (dstStep < 0 || dstExtent > kMaxBuffer) return 0;
  const bool hostile = srcExtent > INT32_MAX;
  if (!hostile && srcExtent > kMaxBuffer) return 0;

  std::vector<uint8_t> src(hostile ? 16 : static_cast<size_t>(srcExtent), 0x5A);
  const uint8_t* first = src.data();
  if (!hostile && srcStep < 0) first += (srcRows - 1) * -int64_t{srcStep};
  std::vector<uint8_t> dst(static_cast<size_t>(dstExtent), 0);

  // The processor class last, so that inputs ending early run class 0, the one in use.
  const int32_t cls = in.Take<uint8_t>() % tomelet::kProcessorClassCount;
  const tomelet::ResizeFn resize =
      (channels == 3 ? tomelet::ResizeRgb8Dispatch : tomelet::ResizeRgba8Dispatch)[cls];
  const tomelet::ResampleStatus status = resize(first, srcSize, srcStep, roi, dst.data(), dstStep,
                                                dstSize, xFactor, yFactor, interpolation);
  if (hostile && status == tomelet::ResampleStatus::Ok) std::abort();
  return 0;
}
