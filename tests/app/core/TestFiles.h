#pragma once
// File helpers shared by the app core tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tomelet::test {

inline const std::filesystem::path kAppData = std::filesystem::path(TOMELET_TEST_DATA) / "app";

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace tomelet::test
