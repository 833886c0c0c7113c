// Aligned working memory and the generic zero-fill and copy kernels.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "resample/support/MemoryKernels.h"
#include "resample/support/Support.h"

namespace tomelet {
namespace {

// The C runtime's allocator, in use at start and whenever SetResampleMemoryHooks gets null.
const ResampleMemoryHooks kRuntimeHooks = {&std::malloc, &std::calloc, &std::realloc, &std::free};
// Atomic so a hook swap is seen across threads; the acquire loads pair with the acq_rel exchange.
std::atomic<const ResampleMemoryHooks*> gHooks{&kRuntimeHooks};

// Blocks start on this boundary so vector kernels may use aligned accesses.
constexpr uintptr_t kBlockAlign = 32;
// The raw allocation asked for must fit in 32 bits; a larger one is refused rather
// than wrapped.
constexpr uint64_t kLargestRequest = 0xFFFFFFFFu;
constexpr size_t kSlack = static_cast<size_t>(kAlignedBlockSlack);
// The slack covers up to 31 bytes of padding plus the raw pointer stored just below the block.
static_assert(kSlack == kBlockAlign + sizeof(void*));

// Counts below 1 give null. With 8-byte pointers, raw at 0x1004 gives block (0x1004 + 8 + 31) &
// ~31 = 0x1020, with raw saved at 0x1018.
void* AlignedAlloc(int32_t count, uint32_t elementSize) {
  if (count < 1) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  if (bytes + kSlack > kLargestRequest) return nullptr;
  void* raw = gHooks.load(std::memory_order_acquire)->malloc(static_cast<size_t>(bytes) + kSlack);
  if (raw == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t block = (start + sizeof(void*) + kBlockAlign - 1) & ~(kBlockAlign - 1);
  std::memcpy(reinterpret_cast<void*>(block - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(block);
}

}  // namespace

const ResampleMemoryHooks& DefaultResampleMemoryHooks() { return kRuntimeHooks; }

const ResampleMemoryHooks* SetResampleMemoryHooks(const ResampleMemoryHooks* hooks) {
  return gHooks.exchange(hooks != nullptr ? hooks : &kRuntimeHooks, std::memory_order_acq_rel);
}

void* AlignedAlloc32(int32_t count) { return AlignedAlloc(count, 4); }
void* AlignedAlloc16(int32_t count) { return AlignedAlloc(count, 2); }
void* AlignedAlloc8(int32_t count) { return AlignedAlloc(count, 1); }

// Reads back the raw pointer saved below the block, so block must come from AlignedAlloc32,
// AlignedAlloc16 or AlignedAlloc8.
void AlignedFree(void* block) {
  if (block == nullptr) return;
  void* raw;
  std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof(void*));
  gHooks.load(std::memory_order_acquire)->free(raw);
}

// Byte stores run up to a 4-byte boundary, then 32-byte blocks, then the tail; 40 bytes at an
// address ending in 2 go as 2, 32 and 6.
void* ZeroFillKernel(void* p, int32_t bytes) {
  auto* out = static_cast<unsigned char*>(p);
  int64_t n = bytes;
  while (n > 0 && (reinterpret_cast<uintptr_t>(out) & 3) != 0) {
    *out++ = 0;
    --n;
  }
  for (; n >= 32; n -= 32, out += 32) {
    const uint32_t zero[8] = {};
    std::memcpy(out, zero, sizeof zero);
  }
  while (n-- > 0) *out++ = 0;
  return p;
}

// Aligns on dst only; memcpy keeps the misaligned source reads well defined.
void* CopyBytes(const void* src, void* dst, int32_t bytes) {
  const auto* in = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  int64_t n = bytes;
  while (n > 0 && (reinterpret_cast<uintptr_t>(out) & 3) != 0) {
    *out++ = *in++;
    --n;
  }
  for (; n >= 32; n -= 32, in += 32, out += 32) {
    uint32_t block[8];
    std::memcpy(block, in, sizeof block);
    std::memcpy(out, block, sizeof block);
  }
  while (n-- > 0) *out++ = *in++;
  return dst;
}

ResampleStatus ZeroFill(void* p, int32_t bytes) { return ZeroFillWith(&ZeroFillKernel, p, bytes); }

// count is in 4-byte elements; CopyRowWith turns it into bytes and pieces.
ResampleStatus CopyRow(const void* src, void* dst, int32_t count) {
  return CopyRowWith(&CopyBytes, src, dst, count);
}

}  // namespace tomelet
