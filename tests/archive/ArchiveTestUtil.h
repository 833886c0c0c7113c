#pragma once
// Helpers shared by the archive reader's tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Path.h"

namespace tomelet::test {

inline std::filesystem::path Fixture(const std::string& relative) {
  return std::filesystem::path(TOMELET_ARCHIVE_FIXTURES) / relative;
}

inline std::u16string U16(const std::filesystem::path& path) { return Utf16FromPath(path); }

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the temporary directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// One line of a <archive>.list manifest written by make_fixtures.py from python3 zipfile.
struct ExpectedEntry {
  std::string name;  // UTF-8, "/" separators
  int64_t size = 0;
  uint32_t crc = 0;
  bool isDir = false;
};

inline std::vector<ExpectedEntry> ReadManifest(const std::filesystem::path& archive) {
  std::vector<ExpectedEntry> out;
  std::ifstream in(archive.string() + ".list");
  std::string hex;
  ExpectedEntry e;
  int dir;
  while (in >> hex >> e.size >> e.crc >> dir) {
    e.name.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2) e.name.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    e.isDir = dir != 0;
    out.push_back(e);
  }
  return out;
}

// Runs the tests under one fixed time zone, as the DOS times in the fixtures were made.
class UtcEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

}  // namespace tomelet::test
