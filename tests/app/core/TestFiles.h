#pragma once
// File helpers shared by the app core tests.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>

namespace tomelet::test {

inline const std::filesystem::path kAppData = std::filesystem::path(TOMELET_TEST_DATA) / "app";

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A named pipe: opening it for reading waits until a writer comes.
inline bool MakeFifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }

// Runs call on a thread of its own. False when it has not come back within a few
// seconds because it waits on the named pipe fifo, which is then given a reader that
// drains it and writers until the call returns.
inline bool ReturnsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    char buffer[4096];
    while (reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0) {
    }
  }
  if (reader >= 0) ::close(reader);
  return false;
}

}  // namespace tomelet::test
