// Apart from the tests, so that the compiler sees no allocation paired with the wrong
// release where it would inline them.
#include "JobMemoryShortage.h"

#include <cstdlib>
#include <new>

namespace {

thread_local tomelet::test::SShortage* tShortage = nullptr;

}  // namespace

void tomelet::test::ArmShortage(SShortage* shortage) { tShortage = shortage; }

void* operator new(std::size_t size) {
  if (tShortage != nullptr && ++tShortage->seen == tShortage->failAt) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
