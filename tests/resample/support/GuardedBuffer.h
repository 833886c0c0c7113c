#pragma once
// A buffer whose last byte lies just before an inaccessible page: a read or write one byte
// past it faults at once, in every build, not only under a sanitizer.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tomelet::test {

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) : bytes_(bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (bytes + page - 1) / page;
    mapBytes_ = (dataPages + 1) * page;
    void* map = mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
    map_ = static_cast<unsigned char*>(map);
    if (mprotect(map_ + dataPages * page, page, PROT_NONE) != 0) {
      munmap(map_, mapBytes_);
      throw std::runtime_error("mprotect failed");
    }
    data_ = map_ + dataPages * page - bytes;
  }
  ~GuardedBuffer() { munmap(map_, mapBytes_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  unsigned char* data() { return data_; }
  size_t size() const { return bytes_; }
  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(data_);
  }

 private:
  size_t bytes_;
  size_t mapBytes_ = 0;
  unsigned char* map_ = nullptr;
  unsigned char* data_ = nullptr;
};

}  // namespace tomelet::test
