#include <gtest/gtest.h>

#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "imaging/PicloTrace.h"
#include "tests/support/ChildRun.h"

namespace {

// The receiver's name is one per network namespace, and other test programs trace to it
// too (the page list does). Each check runs in a child process with a network namespace
// of its own, so nothing it sends or receives can meet another test's, and the test
// program itself stays where it was. The child reports what went wrong, or "".
struct Isolated {
  bool ran = false;
  std::string failure;
};

Isolated RunInPrivateNetworkNamespace(const std::function<std::string()>& check) {
  const std::string report = tomelet::test::InChild([&check] {
    if (unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) return "R" + check();
    return std::string("S") + std::strerror(errno);
  });
  if (report.empty()) return {true, "the checking process did not finish"};
  if (report[0] == 'S') return {false, report.substr(1)};
  if (report[0] != 'R') return {true, report};
  return {true, report.substr(1)};
}

#define EXPECT_ISOLATED(check)                                                              \
  do {                                                                                      \
    Isolated result = RunInPrivateNetworkNamespace(check);                                  \
    if (!result.ran) GTEST_SKIP() << "cannot make a private network namespace: " << result.failure; \
    EXPECT_EQ(result.failure, "");                                                          \
  } while (0)

// Binds the receiver's name (in the calling process's namespace).
class Receiver {
 public:
  Receiver() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, kPicloTraceReceiver, sizeof kPicloTraceReceiver - 1);
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof kPicloTraceReceiver);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0;
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Receiver() { close(fd_); }
  bool bound() const { return bound_; }
  std::string Next() {
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return "<nothing>";
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  int fd_;
  bool bound_ = false;
};

std::string Printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out.size() > 80 ? out.substr(0, 80) + "... (" + std::to_string(bytes.size()) + " bytes)" : out;
}

std::string Expect(int got, int expected, const char* what) {
  return got == expected ? "" : std::string(what) + ": " + std::to_string(got) + " bytes, expected " + std::to_string(expected) + "; ";
}

std::string Expect(const std::string& got, const std::string& expected, const char* what) {
  return got == expected ? "" : std::string(what) + ": got \"" + Printable(got) + "\"; ";
}

TEST(Trace, WithoutAReceiverNothingIsSent) {
  EXPECT_ISOLATED([] { return Expect(TraceToReceiver("AddFolder-%dms", 153), 0, "sent"); });
}

TEST(Trace, ReceiverGetsTheTextWithItsTerminator) {
  EXPECT_ISOLATED([] {
    Receiver receiver;
    if (!receiver.bound()) return std::string("cannot bind the receiver name");
    std::string failures;
    failures += Expect(TraceToReceiver("AddFolder-%dms", 153), 16, "short text");
    failures += Expect(receiver.Next(), std::string("AddFolder-153ms\0", 16), "short text");

    // Text beyond the limit is cut, and never inside a character.
    std::string longText(kPicloTraceMaxText - 2, 'a');
    longText += "\xED\x95\x9C";  // a Korean syllable straddling the limit
    failures += Expect(TraceToReceiver("%s", longText.c_str()), static_cast<int>(kPicloTraceMaxText - 1), "long text");
    failures += Expect(receiver.Next(), std::string(kPicloTraceMaxText - 2, 'a') + '\0', "long text");

    const char korean[] = "\xED\x8E\x98\xEC\x9D\xB4\xEC\xA7\x80";  // UTF-8 as is
    failures += Expect(TraceToReceiver("%s", korean), 10, "Korean text");
    failures += Expect(receiver.Next(), std::string(korean, sizeof korean), "Korean text");
    return failures;
  });
}

}  // namespace
