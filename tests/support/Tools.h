#pragma once
// Outside programs that tests run to make fixtures or references. A test that needs one
// skips, naming it, when it is missing; scripts/setup.sh installs every one, so CI never
// skips for this reason.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tomelet::test {

// True when the program is on PATH.
inline bool HaveTool(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view dirs = path;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace tomelet::test

// Skips the running test unless every named program is installed. Use it in a test body
// or in SetUp (a skip in a helper function would only leave the helper).
#define TOMELET_REQUIRE_TOOLS(...)                                                   \
  do {                                                                               \
    for (std::string_view tool_ : {__VA_ARGS__})                                     \
      if (!::tomelet::test::HaveTool(tool_))                                         \
        GTEST_SKIP() << tool_ << " is not installed (scripts/setup.sh installs it)"; \
  } while (0)
