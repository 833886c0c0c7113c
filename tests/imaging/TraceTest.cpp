#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "imaging/PicloTrace.h"

namespace {

// Binds the receiver's name for the length of a test. Another test process may hold it
// for a moment, so binding is retried for a few seconds.
class Receiver {
 public:
  Receiver() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, kPicloTraceReceiver, sizeof kPicloTraceReceiver - 1);
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof kPicloTraceReceiver);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0) {
        bound_ = true;
        break;
      }
      if (errno != EADDRINUSE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Receiver() { close(fd_); }
  bool bound() const { return bound_; }
  // The next datagram of this test. Other test programs running beside this one may
  // trace too (the page list does); their texts carry none of our markers.
  std::string Next() {
    for (;;) {
      char buf[8192];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < 0) return "<nothing>";
      std::string got(buf, static_cast<size_t>(n));
      if (got.rfind("AddFolder-", 0) == 0 && got != std::string("AddFolder-153ms\0", 16)) continue;
      return got;
    }
  }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(Trace, WithoutAReceiverNothingIsSent) {
  // Only meaningful while nobody holds the name; a developer's receiver may.
  int sent = TraceToReceiver("AddFolder-%dms", 153);
  if (sent != 0) GTEST_SKIP() << "a receiver is running";
  EXPECT_EQ(sent, 0);
}

TEST(Trace, ReceiverGetsTheTextWithItsTerminator) {
  Receiver receiver;
  ASSERT_TRUE(receiver.bound());
  EXPECT_EQ(TraceToReceiver("AddFolder-%dms", 153), 16);
  std::string got = receiver.Next();
  EXPECT_EQ(got, std::string("AddFolder-153ms\0", 16));

  // Text beyond the limit is cut, and never inside a character.
  std::string longText(kPicloTraceMaxText - 2, 'a');
  longText += "\xED\x95\x9C";  // a Korean syllable straddling the limit
  EXPECT_EQ(TraceToReceiver("%s", longText.c_str()), static_cast<int>(kPicloTraceMaxText - 1));
  got = receiver.Next();
  ASSERT_EQ(got.size(), kPicloTraceMaxText - 1);
  EXPECT_EQ(got.back(), '\0');
  EXPECT_EQ(got[got.size() - 2], 'a');

  EXPECT_EQ(TraceToReceiver("%s", "\xED\x8E\x98\xEC\x9D\xB4\xEC\xA7\x80"), 10);  // UTF-8 as is
  EXPECT_EQ(receiver.Next(), std::string("\xED\x8E\x98\xEC\x9D\xB4\xEC\xA7\x80\0", 10));
}

}  // namespace
