#pragma once
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of a session) made into a
// descriptor that becomes readable, so that the program ends its work from its own
// loop as a Stop and a close would. The handler itself only sets the flags it was
// given (lock-free atomics) and writes one byte into a pipe: nothing else is safe
// inside it.

#include <atomic>
#include <cstddef>
#include <initializer_list>

namespace tomelet {

class CStopSignals {
 public:
  static constexpr size_t kMaxFlags = 4;

  CStopSignals() = default;
  // Puts back the handlers that were there.
  ~CStopSignals() { Uninstall(); }
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  // One object per process holds the handlers. False when they cannot be installed
  // (another object holds them, or no pipe can be made). A signal that is ignored
  // when this runs stays ignored.
  bool Install();
  void Uninstall();
  // Readable once a signal has come; -1 when not installed.
  int Fd() const { return readFd_; }
  // The first signal that came, 0 while none has; takes what is waiting in the pipe.
  int Take();
  // Ends the process with the signal that came, as it would have ended without the
  // handler; returns when none came.
  void EndBySignal();

  // Flags that the handler itself sets, in the order given, before the descriptor
  // becomes readable: a thread that reads them hears of a signal whatever the thread
  // that watches Fd() is doing. When a signal came already they are set at once.
  // They take the place of flags given before and must stay valid until ForgetFlags
  // or Uninstall has returned. False, setting nothing, when not installed or more
  // than kMaxFlags are given.
  bool SetFlags(std::initializer_list<std::atomic<bool>*> flags);
  // Stops setting the flags when those given last begin with first; returns once no
  // handler can be setting them any more.
  static void ForgetFlags(const std::atomic<bool>* first);

 private:
  int readFd_ = -1;
  int received_ = 0;
};

}  // namespace tomelet
