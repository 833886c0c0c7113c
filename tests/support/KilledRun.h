#pragma once
// A run that is killed: work runs in a forked child, which is then killed with
// SIGKILL, so nothing of it is cleaned up, as when a user kills the program or the
// system ends it.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace tomelet::test {

// True when work came back true in the child before it was killed, and the child
// is gone.
inline bool RunKilled(const std::function<bool()>& work) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    if (work()) (void)!write(ready[1], "k", 1);
    raise(SIGKILL);
  }
  close(ready[1]);
  char c = 0;
  const bool worked = child > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  int status = 0;
  return worked && waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

}  // namespace tomelet::test
