#pragma once
// The decode helper seen from outside, for tests that act on one at work: found among
// this process's children once it has boxed itself in, and told ended.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tomelet::test {

// The words after name on the line of /proc/<pid>/status or /proc/<pid>/limits that
// starts with it, or "?".
inline std::string ProcField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream rest(line.substr(name.size()));
    std::string word, words;
    while (rest >> word) words += (words.empty() ? "" : " ") + word;
    return words;
  }
  return "?";
}

// A child of this process that has loaded a seccomp filter (the helper, boxed in); 0
// when none turns up within a minute or so.
inline pid_t BoxedChild() {
  const std::string parent = std::to_string(getpid());
  for (int tries = 0; tries < 6000; ++tries) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "status");
      std::stringstream status;
      status << in.rdbuf();
      if (ProcField(status.str(), "PPid:") == parent && ProcField(status.str(), "Seccomp:") == "2")
        return std::stoi(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// True when the child has ended: a zombie not yet reaped, or reaped already.
inline bool ChildEnded(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child;
}

}  // namespace tomelet::test
