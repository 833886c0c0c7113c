#pragma once
// Waits of tests that stand on a signal, a child process or another thread. Each waits
// for the state it checks; its bound is reached only when that state never comes (a
// fault), and then fails the test instead of leaving it to hang until the test
// runner's time limit. The bound is no timing expectation: it leaves room for a loaded
// machine and the sanitizer build.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace tomelet::test {

inline constexpr std::chrono::seconds kFailureBound{120};

// True once done() holds; false when it still did not after bound.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::steady_clock::duration bound = kFailureBound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// True once fd is readable; false when it still was not after bound. A signal's
// handler may interrupt the wait on this very thread.
inline bool ReadableWithin(int fd, std::chrono::steady_clock::duration bound = kFailureBound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int ready = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready >= 0 || errno != EINTR) return ready == 1;
  }
}

// Reaps child once it has ended, with its wait status in status. A child that has not
// ended within bound is killed and reaped, and the result is false: no child outlives
// its test.
inline bool ReapWithin(pid_t child, int& status, std::chrono::steady_clock::duration bound = kFailureBound) {
  pid_t ended = 0;
  const bool inTime = WaitUntil(
      [&] {
        ended = waitpid(child, &status, WNOHANG);
        return ended != 0 && !(ended < 0 && errno == EINTR);
      },
      bound);
  if (inTime) return ended == child;
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace tomelet::test
