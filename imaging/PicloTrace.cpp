#include "imaging/PicloTrace.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The length of text cut to at most limit bytes without splitting a UTF-8 sequence.
size_t CutAtCharacter(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

class Socket {
 public:
  Socket() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int TraceToReceiver(const char* format, ...) {
  Socket sock;
  if (sock.fd() < 0) return 0;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract namespace: a leading zero byte, and the name without a terminator.
  std::memcpy(addr.sun_path + 1, kPicloTraceReceiver, sizeof kPicloTraceReceiver - 1);
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof kPicloTraceReceiver);
  if (connect(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) return 0;

  // Room for the byte after the cut, to see whether the cut splits a character.
  char text[kPicloTraceMaxText + 4];
  va_list args;
  va_start(args, format);
  int formatted = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (formatted < 0) return 0;
  size_t bytes = CutAtCharacter(text, static_cast<size_t>(formatted), kPicloTraceMaxText - 1);
  text[bytes] = '\0';
  ssize_t sent = send(sock.fd(), text, bytes + 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  return sent == static_cast<ssize_t>(bytes + 1) ? static_cast<int>(sent) : 0;
}
