#pragma once
// What the zero-fill and copy members of every class share: their statuses, and the kernels
// of classes 2-5 with the cache-size query passed in (so tests can make them stream on small
// buffers).

#include <cstdint>

#include "resample/support/ResampleTypes.h"

namespace tomelet {

// The statuses of every zero-fill member around its kernel.
inline ResampleStatus ZeroFillWith(void* (*kernel)(void*, int32_t), void* p, int32_t bytes) {
  if (p == nullptr) return ResampleStatus::NullPointer;
  if (bytes < 1) return ResampleStatus::BadSize;
  kernel(p, bytes);
  return ResampleStatus::Ok;
}

// The statuses of every copy member around its kernel. 4 x count may exceed int32, so the
// kernel gets pieces that fit.
inline ResampleStatus CopyRowWith(void* (*kernel)(const void*, void*, int32_t), const void* src,
                                  void* dst, int32_t count) {
  if (src == nullptr || dst == nullptr) return ResampleStatus::NullPointer;
  if (count < 1) return ResampleStatus::BadSize;
  const auto* in = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  int64_t left = static_cast<int64_t>(count) * 4;
  constexpr int32_t kChunk = 1 << 30;
  while (left > 0) {
    const int32_t chunk = left > kChunk ? kChunk : static_cast<int32_t>(left);
    kernel(in, out, chunk);
    in += chunk, out += chunk, left -= chunk;
  }
  return ResampleStatus::Ok;
}

// Clears bytes bytes; counts above 512 KiB ask cacheSize() and stream when the bytes left
// after aligning reach it. Returns p.
void* ZeroFillVector(void* p, int32_t bytes, int64_t (*cacheSize)());

// Copies bytes bytes (the areas must not overlap); from queryFrom bytes on it asks
// cacheSize() and streams when bytes is at least half of it. lddqu: misaligned sources are
// read with LDDQU (class 3). Returns dst.
void* CopyVector(const void* src, void* dst, int32_t bytes, int64_t queryFrom, bool lddqu,
                 int64_t (*cacheSize)());

}  // namespace tomelet
