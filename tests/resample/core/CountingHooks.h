#pragma once
// Memory hooks for tests: count what the engine allocates and frees, and fail the n-th
// allocation on request.

#include <cstdlib>
#include <map>

#include "resample/support/Support.h"

namespace tomelet {

class CountingHooks {
 public:
  // failAt: index of the allocation that fails (0 is the first); -1 never.
  explicit CountingHooks(int failAt = -1) {
    current_ = this;
    failAt_ = failAt;
    previous_ = SetResampleMemoryHooks(&kHooks);
  }
  ~CountingHooks() {
    SetResampleMemoryHooks(previous_);
    current_ = nullptr;
  }
  CountingHooks(const CountingHooks&) = delete;
  CountingHooks& operator=(const CountingHooks&) = delete;

  int allocations() const { return allocations_; }
  int frees() const { return frees_; }
  int failures() const { return failures_; }
  // Bytes asked of the runtime by the last allocation, whether it failed or not.
  size_t lastRequest() const { return lastRequest_; }
  int live() const { return static_cast<int>(raw_.size()); }
  // The raw allocation behind a block: the live one that starts within 40 bytes before it.
  void* lastRawFor(void* block) const {
    for (const auto& [raw, size] : raw_) {
      const char* r = static_cast<const char*>(raw);
      if (r < static_cast<char*>(block) && static_cast<char*>(block) - r <= 40) return raw;
    }
    return nullptr;
  }

 private:
  static void* Malloc(size_t size) {
    CountingHooks* self = current_;
    const int index = self->allocations_++;
    self->lastRequest_ = size;
    if (index == self->failAt_) {
      ++self->failures_;
      return nullptr;
    }
    void* p = std::malloc(size);
    if (p != nullptr) self->raw_[p] = size;
    return p;
  }
  static void Free(void* p) {
    CountingHooks* self = current_;
    ++self->frees_;
    self->raw_.erase(p);
    std::free(p);
  }
  static inline const ResampleMemoryHooks kHooks = {&Malloc, &std::calloc, &std::realloc, &Free};
  static inline CountingHooks* current_ = nullptr;

  const ResampleMemoryHooks* previous_ = nullptr;
  int failAt_ = -1;
  int allocations_ = 0;
  int frees_ = 0;
  int failures_ = 0;
  size_t lastRequest_ = 0;
  std::map<void*, size_t> raw_;
};

}  // namespace tomelet
