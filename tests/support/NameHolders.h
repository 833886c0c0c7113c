#pragma once
// What besides a file can hold a file's name: a folder (with something in it), a named
// pipe, a socket. Tests put one where an output is to go.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tomelet::test {

enum class NameHolder { Folder, Pipe, Socket };
inline constexpr NameHolder kNameHolders[] = {NameHolder::Folder, NameHolder::Pipe, NameHolder::Socket};

inline const char* NameHolderText(NameHolder holder) {
  switch (holder) {
    case NameHolder::Folder: return "folder";
    case NameHolder::Pipe: return "named pipe";
    case NameHolder::Socket: return "socket";
  }
  return "";
}

// A bound Unix socket; its name stays when the socket is closed.
inline bool MakeSocketAt(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

inline bool MakeNameHolder(NameHolder holder, const std::filesystem::path& path) {
  switch (holder) {
    case NameHolder::Folder:
      std::filesystem::create_directory(path);
      std::ofstream(path / "inside") << "inside";
      return std::filesystem::exists(path / "inside");
    case NameHolder::Pipe: return ::mkfifo(path.c_str(), 0600) == 0;
    case NameHolder::Socket: return MakeSocketAt(path);
  }
  return false;
}

// Whether what MakeNameHolder put at path is still there as it was.
inline bool NameHolderStands(NameHolder holder, const std::filesystem::path& path) {
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(path, ec).type();
  switch (holder) {
    case NameHolder::Folder: {
      std::ifstream in(path / "inside");
      std::string text;
      in >> text;
      return type == std::filesystem::file_type::directory && text == "inside";
    }
    case NameHolder::Pipe: return type == std::filesystem::file_type::fifo;
    case NameHolder::Socket: return type == std::filesystem::file_type::socket;
  }
  return false;
}

}  // namespace tomelet::test
