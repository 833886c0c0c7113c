#include "platform/StopSignals.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tomelet {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, for the handler; -1 while no object holds the handlers.
volatile sig_atomic_t gWriteFd = -1;
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];
// Which signals got the handler: one ignored when the program started (nohup, a
// background job of a script) stays ignored, as the one who started it asked.
bool gHandled[sizeof kSignals / sizeof kSignals[0]];

// Only atomics that need no lock may be touched inside the handler.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<std::atomic<bool>*>::is_always_lock_free);
// The flags the handler sets, in order; a null one ends them.
std::atomic<std::atomic<bool>*> gFlags[CStopSignals::kMaxFlags];
// A signal came since Install.
std::atomic<bool> gCame{false};
// Handlers that may be setting flags now.
std::atomic<int> gSetting{0};

// Every flag is set only after gCame: SetFlags either finds gCame set, or its flags are
// in place before the handler reads them.
void SetFlagsOnSignal() {
  gSetting.fetch_add(1);
  gCame.store(true);
  for (auto& slot : gFlags) {
    std::atomic<bool>* flag = slot.load();
    if (!flag) break;
    flag->store(true);
  }
  gSetting.fetch_sub(1);
}

void ClearFlags() {
  for (auto& slot : gFlags) slot.store(nullptr);
  // A handler on another thread may still hold one of them.
  while (gSetting.load() != 0) sched_yield();
}

void OnSignal(int sig) {
  const int saved = errno;
  SetFlagsOnSignal();
  const unsigned char byte = static_cast<unsigned char>(sig);
  // A full pipe already holds a signal: this one may go.
  (void)!::write(gWriteFd, &byte, 1);
  errno = saved;
}

}  // namespace

bool CStopSignals::Install() {
  if (gWriteFd >= 0) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readFd_ = fds[0];
  gWriteFd = fds[1];
  gCame.store(false);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    gHandled[i] = ::sigaction(kSignals[i], nullptr, &gPrevious[i]) == 0 && gPrevious[i].sa_handler != SIG_IGN &&
                  ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
  return true;
}

void CStopSignals::Uninstall() {
  if (readFd_ < 0) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    if (gHandled[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  ClearFlags();
  ::close(gWriteFd);
  gWriteFd = -1;
  ::close(readFd_);
  readFd_ = -1;
}

bool CStopSignals::SetFlags(std::initializer_list<std::atomic<bool>*> flags) {
  if (readFd_ < 0 || flags.size() > kMaxFlags) return false;
  ClearFlags();
  // Last to first: a handler that runs meanwhile sets none of them or all.
  for (size_t i = flags.size(); i-- > 0;) gFlags[i].store(flags.begin()[i]);
  if (gCame.load())
    for (std::atomic<bool>* flag : flags) flag->store(true);
  return true;
}

void CStopSignals::ForgetFlags(const std::atomic<bool>* first) {
  if (first && gFlags[0].load() == first) ClearFlags();
}

int CStopSignals::Take() {
  unsigned char bytes[16];
  for (ssize_t n; readFd_ >= 0 && (n = ::read(readFd_, bytes, sizeof bytes)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (received_ == 0) received_ = bytes[0];
  }
  return received_;
}

void CStopSignals::EndBySignal() {
  const int sig = Take();
  Uninstall();
  if (sig == 0) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

}  // namespace tomelet
