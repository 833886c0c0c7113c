#pragma once
// Memory of this process and of every process below it (decode helpers included),
// sampled from /proc while something runs: resident pages, summed over the tree.

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tomelet::bench {

// Resident bytes of one process; 0 when it is gone.
inline uint64_t ResidentBytes(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", pid);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int got = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The children of every thread of pid.
inline std::vector<int> Children(int pid) {
  std::vector<int> children;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", pid);
  DIR* tasks = opendir(path);
  if (tasks == nullptr) return children;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::string file = std::string(path) + "/" + task->d_name + "/children";
    if (FILE* f = std::fopen(file.c_str(), "r")) {
      int child;
      while (std::fscanf(f, "%d", &child) == 1) children.push_back(child);
      std::fclose(f);
    }
  }
  closedir(tasks);
  return children;
}

// Resident bytes of pid and all its descendants. Pages a helper shares with its
// parent (none are shared while a helper runs here) would count twice.
inline uint64_t TreeResidentBytes(int pid = getpid()) {
  uint64_t bytes = ResidentBytes(pid);
  for (int child : Children(pid)) bytes += TreeResidentBytes(child);
  return bytes;
}

// Samples TreeResidentBytes every period from construction to Stop; keeps the peak.
class CTreeMemorySampler {
 public:
  explicit CTreeMemorySampler(std::chrono::microseconds period = std::chrono::milliseconds(2))
      : start_(TreeResidentBytes()), peak_(start_), thread_([this, period] {
          while (!stop_.load()) {
            Note(TreeResidentBytes());
            std::this_thread::sleep_for(period);
          }
        }) {}
  ~CTreeMemorySampler() { Stop(); }

  void Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
    Note(TreeResidentBytes());
  }
  uint64_t StartBytes() const { return start_; }
  uint64_t PeakBytes() const { return peak_.load(); }
  // The peak above what the tree held when sampling began.
  uint64_t PeakGrowth() const { return PeakBytes() > start_ ? PeakBytes() - start_ : 0; }

 private:
  void Note(uint64_t bytes) {
    uint64_t seen = peak_.load();
    while (bytes > seen && !peak_.compare_exchange_weak(seen, bytes)) {
    }
  }

  uint64_t start_;
  std::atomic<uint64_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline double MiB(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace tomelet::bench
