// Stop signals reach the program's own loop as a readable descriptor, and end the
// process by the same signal once the program has cleaned up.
#include "platform/StopSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "tests/support/Bounded.h"

namespace tomelet {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(StopSignals, EachSignalBecomesReadableAndTheFirstIsKept) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    CStopSignals signals;
    ASSERT_TRUE(signals.Install());
    CStopSignals second;
    EXPECT_FALSE(second.Install());  // one holder per process
    EXPECT_FALSE(Readable(signals.Fd()));
    EXPECT_EQ(signals.Take(), 0);
    ASSERT_EQ(raise(sig), 0);  // handled: the test goes on
    EXPECT_TRUE(Readable(signals.Fd()));
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(signals.Take(), sig);
    EXPECT_FALSE(Readable(signals.Fd()));
    EXPECT_EQ(signals.Take(), sig);
  }
  // Nothing of it stays once uninstalled.
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(StopSignals, TheProcessEndsByTheSignalThatCame) {
  for (int sig : {0, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    if (child == 0) {
      CStopSignals signals;
      if (!signals.Install() || (sig && raise(sig) != 0)) _exit(2);
      signals.EndBySignal();
      _exit(0);
    }
    ASSERT_GT(child, 0) << sig;
    int status = 0;
    ASSERT_TRUE(test::ReapWithin(child, status)) << sig;
    if (sig == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    }
  }
}

// The handler itself sets the flags it was given, so that whoever reads them hears of a
// signal without the loop that watches the descriptor. Flags given after a signal came
// are set at once; forgotten ones are left alone, and a new holder starts afresh.
TEST(StopSignals, TheHandlerSetsTheFlagsItWasGiven) {
  std::atomic<bool> a{false}, b{false}, c{false};
  CStopSignals signals;
  EXPECT_FALSE(signals.SetFlags({&a}));  // not installed
  ASSERT_TRUE(signals.Install());
  ASSERT_TRUE(signals.SetFlags({&a, &b}));
  EXPECT_FALSE(a || b);
  ASSERT_EQ(raise(SIGTERM), 0);  // handled on this thread before raise returns
  EXPECT_TRUE(a && b);
  EXPECT_TRUE(Readable(signals.Fd()));

  a = b = false;
  ASSERT_TRUE(signals.SetFlags({&c}));
  EXPECT_TRUE(c);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_FALSE(a || b);  // replaced

  c = false;
  CStopSignals::ForgetFlags(&a);  // not the first of those given last: no effect
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_TRUE(c);
  c = false;
  CStopSignals::ForgetFlags(&c);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_FALSE(c);

  signals.Uninstall();
  ASSERT_TRUE(signals.Install());
  ASSERT_TRUE(signals.SetFlags({&a}));
  EXPECT_FALSE(a);
  std::atomic<bool> many[CStopSignals::kMaxFlags + 1];
  EXPECT_FALSE(signals.SetFlags({&many[0], &many[1], &many[2], &many[3], &many[4]}));
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(a);  // the refused call changed nothing
}

// nohup, or a script's background job (INT), starts the program with a signal ignored:
// it must not end the program, and stays ignored after the handlers are gone.
TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    const pid_t child = fork();
    if (child == 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      CStopSignals signals;
      if (sigaction(sig, &ignore, nullptr) != 0 || !signals.Install() || raise(sig) != 0) _exit(2);
      struct sigaction now {};
      if (Readable(signals.Fd()) || signals.Take() != 0 || sigaction(sig, nullptr, &now) != 0 ||
          now.sa_handler != SIG_IGN)
        _exit(3);
      signals.Uninstall();
      if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) _exit(4);
      // The others are still watched.
      if (!signals.Install() || raise(sig == SIGTERM ? SIGHUP : SIGTERM) != 0 || signals.Take() == 0) _exit(5);
      _exit(0);
    }
    ASSERT_GT(child, 0) << sig;
    int status = 0;
    ASSERT_TRUE(test::ReapWithin(child, status)) << sig;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << " status " << status;
  }
}

}  // namespace
}  // namespace tomelet
