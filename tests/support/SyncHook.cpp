/*
 * Defines fsync for the whole program, so each call first runs the hook a live CSyncHook set, then
 * the fsync found next in link order.
 */
#include "tests/support/SyncHook.h"

#include <dlfcn.h>

#include <string>
#include <system_error>
#include <utility>

namespace tomelet::test {

namespace {

std::function<void(int fd)> gOnSync;

}  // namespace

CSyncHook::CSyncHook(std::function<void(int fd)> hook) { gOnSync = std::move(hook); }

CSyncHook::~CSyncHook() { gOnSync = nullptr; }

std::filesystem::path PathOfDescriptor(int fd) {
  std::error_code ec;
  // Gives an empty path when the link cannot be read, since ec takes the error instead of a throw.
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

}  // namespace tomelet::test

extern "C" int fsync(int fd) {
  // Looked up once, at the first call; RTLD_NEXT skips this definition, so the call reaches the
  // next fsync rather than recursing.
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (tomelet::test::gOnSync) tomelet::test::gOnSync(fd);
  return real(fd);
}
