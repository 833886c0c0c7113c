#pragma once
// Memory of this process and of every process below it (decode helpers included),
// sampled from /proc while something runs: private and file-backed resident pages
// summed over the tree, and the pages of the memory files the tree holds, once each.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tomelet::bench {

// Private and file-backed resident bytes of one process (its shared memory is counted
// by the memory files that hold it, below); 0 when it is gone.
inline uint64_t ResidentBytes(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  uint64_t bytes = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "RssAnon: %llu", &kib) == 1 || std::sscanf(line, "RssFile: %llu", &kib) == 1)
      bytes += kib * 1024;
  }
  std::fclose(f);
  return bytes;
}

// The memory files (memfd) pid holds open, with the bytes each holds, keyed by inode:
// their pages count once however many processes map them, mapped or not.
inline void AddMemoryFiles(int pid, std::map<uint64_t, uint64_t>& files) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/fd", pid);
  DIR* fds = opendir(path);
  if (fds == nullptr) return;
  while (dirent* fd = readdir(fds)) {
    if (fd->d_name[0] == '.') continue;
    std::string link = std::string(path) + "/" + fd->d_name;
    char target[256];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    struct stat st;
    if (std::strncmp(target, "/memfd:", 7) == 0 && stat(link.c_str(), &st) == 0)
      files[st.st_ino] = static_cast<uint64_t>(st.st_blocks) * 512;
  }
  closedir(fds);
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

// Resident bytes of pid and all its descendants, with the memory files they hold.
inline uint64_t TreeResidentBytes(int pid, std::map<uint64_t, uint64_t>& files) {
  uint64_t bytes = ResidentBytes(pid);
  AddMemoryFiles(pid, files);
  for (int child : Children(pid)) bytes += TreeResidentBytes(child, files);
  return bytes;
}
inline uint64_t TreeResidentBytes(int pid = getpid()) {
  std::map<uint64_t, uint64_t> files;
  uint64_t bytes = TreeResidentBytes(pid, files);
  for (const auto& [inode, held] : files) bytes += held;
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
