// An installed tree (cmake --install into a folder of the test's own) converts a JPEG XR
// page with the helper it finds from the program's own place; without the helper, the
// job says so once, in a text of its own, and converts the other pages.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "JobTestSupport.h"
#include "app/ConversionJob.h"
#include "app/StartChecks.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "platform/Text.h"
#include "tests/imaging/formats/DngWriter.h"

namespace tomelet::test {
namespace {

namespace fs = std::filesystem;

// A program's exit status and what it printed.
struct SRun {
  int status = -1;
  std::string out;
};

SRun RunProgram(const std::vector<std::string>& args) {
  SRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  if (spawned == 0) waitpid(pid, &run.status, 0);
  return run;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class InstalledTree : public ::testing::Test, public CJobFixture {
 protected:
  void Picture(CPicloImage* image) {
    ASSERT_TRUE(image->Create(40, 30, 24, 0, nullptr));
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) image->GetPixelAddress(x, y)[0] = static_cast<uint8_t>(x * 6);
  }
  fs::path JpegPage(const std::string& name) {
    CPicloImage image;
    Picture(&image);
    EXPECT_TRUE(PicloSaveJpeg(in() / name, &image, 90));
    return in() / name;
  }
  fs::path JpegXRPage(const std::string& name) {
    CPicloImage image;
    Picture(&image);
    FileHandle file = FileHandle::Open(in() / name, FileMode::CreateAlways);
    EXPECT_TRUE(PicloSaveJpegXR(40, &image, file));
    EXPECT_TRUE(file.Close());
    return in() / name;
  }
  // Installs the build tree into a prefix of the test's own, with a program of the tree
  // (the job runner) in its bin folder.
  void Install() {
    const SRun install = RunProgram({TOMELET_CMAKE_COMMAND, "--install", TOMELET_BINARY_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.out;
    ASSERT_TRUE(fs::exists(helper));
    fs::create_directories(runner.parent_path());
    fs::copy_file(TOMELET_JOB_RUNNER, runner, fs::copy_options::overwrite_existing);
  }
  // Converts the pages into a folder of dest(), through a shell that first sets the
  // ulimit options when given.
  SRun Convert(const std::string& into, const std::vector<fs::path>& pages, const std::string& ulimit = "") {
    fs::create_directories(dest() / into);
    std::vector<std::string> args;
    if (!ulimit.empty()) args = {"/bin/bash", "-c", "ulimit $0 && exec \"$@\"", ulimit};
    for (const std::string& a : {runner.string(), (dest() / into).string(), work().string()}) args.push_back(a);
    for (const fs::path& p : pages) args.push_back(p.string());
    return RunProgram(args);
  }
  const fs::path prefix = tmp.path() / "prefix";
  const fs::path helper = prefix / "libexec" / "tomelet" / "tomelet-decode";
  const fs::path runner = prefix / "bin" / "tomelet-job-runner";
};

TEST_F(InstalledTree, FindsItsHelperAndTellsOnceWhenItCannotRun) {
  ASSERT_NO_FATAL_FAILURE(Install());
  const std::vector<fs::path> pages = {JpegPage("a.jpg"), JpegXRPage("b.hdp"), JpegPage("c.jpg"), JpegXRPage("d.wdp")};
  const SRun found = Convert("found", pages);
  EXPECT_EQ(found.status, 0) << found.out;
  for (const char* out : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) EXPECT_TRUE(fs::exists(dest() / "found" / out)) << out;
  EXPECT_EQ(Count(found.out, "[ERR]"), 0u) << found.out;

  // Gone, or unable to load one of its libraries (the dynamic loader ends it before it
  // starts): either way no page of its formats is at fault.
  std::ifstream in(helper, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string library = "libraw_r.so";
  const auto at = std::search(bytes.begin(), bytes.end(), library.begin(), library.end());
  ASSERT_NE(at, bytes.end());
  at[6] = 'Q';
  for (const char* how : {"gone", "broken"}) {
    fs::remove(helper);
    if (std::string(how) == "broken") {
      std::ofstream(helper, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      fs::permissions(helper, fs::perms::owner_all);
    }
    const SRun missing = Convert(how, pages);
    EXPECT_EQ(missing.status, 0) << how << missing.out;
    EXPECT_EQ(Count(missing.out, Utf16ToUtf8(kStatusHelperMissing) + "\n"), 1u) << how << missing.out;
    EXPECT_EQ(Count(missing.out, "[ERR]"), 1u) << how << missing.out;
    EXPECT_TRUE(fs::exists(dest() / how / "a.jpg")) << how;
    EXPECT_TRUE(fs::exists(dest() / how / "c.jpg")) << how;
    EXPECT_FALSE(fs::exists(dest() / how / "b.jpg")) << how;
    EXPECT_FALSE(fs::exists(dest() / how / "d.jpg")) << how;
  }
}

// A user's hard limit below what the helper asks for: the page that needs more is told
// as beyond the limits (not as damaged), and the other pages convert.
TEST_F(InstalledTree, APageBeyondTheUsersLimitsIsToldAsSuch) {
  ASSERT_NO_FATAL_FAILURE(Install());
  DngRecipe large;
  large.width = 6000, large.height = 4000;  // a few seconds of CPU, some 420 MB to develop
  ASSERT_TRUE(WriteDng(in() / "big.dng", large));
  const std::vector<fs::path> pages = {JpegPage("a.jpg"), in() / "big.dng", JpegPage("c.jpg")};
  std::vector<std::string> limits = {"-t 1"};
#if !defined(__SANITIZE_ADDRESS__)
  // (The sanitizer's shadow memory needs an address space without limit.)
  limits.push_back("-v 250000");
#endif
  const std::string told = Utf16ToUtf8(FormatText(kStatusBeyondUserLimits, u"big.dng"));
  for (const std::string& limit : limits) {
    const std::string into = "limit" + std::to_string(&limit - limits.data());
    const SRun run = Convert(into, pages, limit);
    EXPECT_EQ(run.status, 0) << limit << run.out;
    EXPECT_EQ(Count(run.out, told + "\n"), 1u) << limit << run.out;
    EXPECT_EQ(Count(run.out, "[ERR]"), 1u) << limit << run.out;
    EXPECT_TRUE(fs::exists(dest() / into / "a.jpg")) << limit;
    EXPECT_TRUE(fs::exists(dest() / into / "c.jpg")) << limit;
    EXPECT_FALSE(fs::exists(dest() / into / "big.jpg")) << limit;
  }
}

}  // namespace
}  // namespace tomelet::test
