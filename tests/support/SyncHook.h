#pragma once
// Every fsync of a test program built with SyncHook.cpp passes through the hook first,
// so that a test can act while a given file or folder is forced to the disk: the last
// steps of putting a file in place.

#include <filesystem>
#include <functional>

namespace tomelet::test {

// Runs hook(fd) at each fsync, on the thread that syncs, while it lives. Made before the
// threads that sync start, and gone after they ended.
class CSyncHook {
 public:
  explicit CSyncHook(std::function<void(int fd)> hook);
  ~CSyncHook();
  CSyncHook(const CSyncHook&) = delete;
  CSyncHook& operator=(const CSyncHook&) = delete;
};

// What a descriptor of this process names.
std::filesystem::path PathOfDescriptor(int fd);

}  // namespace tomelet::test
