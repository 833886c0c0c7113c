// A stop signal sent with kill() to the running program ends it by that signal at any
// moment: with a window of its own open, or while it writes a book. The earlier book
// stays byte for byte; neither a temporary file of it nor the private folder is left;
// the settings are saved. A signal ignored when the program was started stays ignored.
// A write past the user's file-size limit fails and is told; the program goes on.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Bounded.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace test = tomelet::test;
using Clock = std::chrono::steady_clock;

// How long the program may take to end after the signal (it takes a fraction of a
// second; the rest is room for a loaded machine and the sanitizer build).
constexpr auto kEndsWithin = std::chrono::seconds(4);

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StopRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tomelet-stoprun-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home", "config", "tmp", "run", "dest", "pages"}) fs::create_directory(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) close(ready_);
    fs::remove_all(root_);
  }

  fs::path Dest() const { return root_ / "dest"; }

  // An earlier book, as a user's earlier run left it.
  void PutEarlierBook() {
    std::mt19937 random(7);
    earlier_.resize(300000);
    for (char& c : earlier_) c = static_cast<char>(random());
    std::ofstream(Dest() / "book.zbk", std::ios::binary) << earlier_;
  }

  std::vector<std::string> Pages(int count, uint64_t size) {
    std::vector<std::string> pages;
    for (int i = 0; i < count; ++i) {
      const fs::path page = root_ / "pages" / (std::to_string(100 + i) + ".jpg");
      std::ofstream(page) << "page " << i;
      // Sparse: large to write, nothing to store.
      if (size) fs::resize_file(page, size);
      pages.push_back(page.string());
    }
    return pages;
  }

  // Starts the program standing at moment; signals in ignored are ignored from its start;
  // no file it writes grows past fileSizeLimit bytes (ulimit -f).
  void Launch(const std::string& moment, const std::vector<std::string>& pages = {},
              std::vector<int> ignored = {}, rlim_t fileSizeLimit = RLIM_INFINITY) {
    std::vector<std::string> args = {TOMELET_STOP_RUN, moment, Dest().string()};
    args.insert(args.end(), pages.begin(), pages.end());
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + (root_ / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                    "TMPDIR=" + (root_ / "tmp").string(),
                                    "XDG_RUNTIME_DIR=" + (root_ / "run").string()};
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      const std::string name = var.substr(0, var.find('='));
      if (name != "QT_QPA_PLATFORM" && name != "HOME" && name != "XDG_CONFIG_HOME" && name != "TMPDIR" &&
          name != "XDG_RUNTIME_DIR" && name != "DISPLAY" && name != "WAYLAND_DISPLAY")
        env.push_back(var);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t parent = getpid();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Ended with this test program, however that ends (a test runner's time limit).
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
      // As nohup or a script's background job starts it.
      for (int sig : ignored) signal(sig, SIG_IGN);
      rlimit size{};
      getrlimit(RLIMIT_FSIZE, &size);
      size.rlim_cur = std::min(size.rlim_max, fileSizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
      if (dup2(fds[1], 3) != 3) _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    ready_ = fds[0];
  }

  // True once the program stands where it was asked to.
  bool WaitReady() {
    char c = 0;
    return test::ReadableWithin(ready_) && read(ready_, &c, 1) == 1;
  }

  // The line that follows the byte of readiness ("job").
  std::string ReadLine() {
    std::string line;
    for (char c = 0; line.empty() || line.back() != '\n';) {
      if (!test::ReadableWithin(ready_) || read(ready_, &c, 1) != 1) return line + "(no line end)";
      line += c;
    }
    line.pop_back();
    return line;
  }

  // True when the running program ignores sig (/proc's mask of ignored signals).
  bool Ignores(int sig) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
  }

  // Waits until a hidden file in the destination has grown past bytes.
  bool WaitForBookWrite(uint64_t bytes) {
    return test::WaitUntil([&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(Dest(), ec))
        if (e.path().filename().string()[0] == '.' && e.file_size(ec) > bytes) return true;
      return false;
    });
  }

  // Sends sig and checks that the program ends by it, in time, and leaves things as
  // they were.
  void KillAndCheck(int sig, const std::string& what) {
    ASSERT_EQ(kill(pid_, sig), 0) << what;
    const auto sent = Clock::now();
    int status = 0;
    const bool ended = test::ReapWithin(pid_, status);
    const auto took = Clock::now() - sent;
    pid_ = -1;
    ASSERT_TRUE(ended) << what << ": still running " << test::kFailureBound.count() << " s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << what << ": status " << status;
    EXPECT_LT(took, kEndsWithin) << what;
    if (!earlier_.empty()) {
      std::error_code ec;
      EXPECT_TRUE(fs::file_size(Dest() / "book.zbk", ec) == earlier_.size() && ReadAll(Dest() / "book.zbk") == earlier_)
          << what << ": the earlier book changed";
    }
    for (const auto& e : fs::directory_iterator(Dest()))
      EXPECT_NE(e.path().filename().string()[0], '.') << what << ": " << e.path();
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << what << ": the private folder is left";
    EXPECT_TRUE(fs::exists(root_ / "config" / "Tomelet" / "Tomelet.conf")) << what << ": no settings saved";
  }

  fs::path root_;
  pid_t pid_ = -1;
  int ready_ = -1;
  std::string earlier_;
};

// Each window the program may have open: TERM, INT and HUP close it as a Cancel
// would, and nothing starts after it; the overwrite question also when its Yes is
// pressed as the signal comes.
TEST_F(StopRunTest, AStopSignalEndsTheProgramWhateverWindowIsOpen) {
  struct Case {
    const char* moment;
    int sig;
    bool withPages;
  };
  const Case cases[] = {
      {"message", SIGTERM, false}, {"question", SIGHUP, true}, {"question-yes", SIGINT, true},
      {"question-yes", SIGTERM, true}, {"chooser", SIGTERM, true}, {"ini", SIGINT, true}, {"menu", SIGHUP, true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    PutEarlierBook();
    Launch(c.moment, c.withPages ? Pages(3, 0) : std::vector<std::string>{});
    ASSERT_TRUE(WaitReady()) << c.moment;
    KillAndCheck(c.sig, c.moment);
  }
}

// A book large enough that its write takes a while: the signal gives it up at once,
// wherever it stands.
TEST_F(StopRunTest, AStopSignalDuringTheBookWriteKeepsTheEarlierBook) {
  PutEarlierBook();
  Launch("write", Pages(3, uint64_t{1200} << 20));
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitForBookWrite(32 << 20));
  KillAndCheck(SIGTERM, "write");
}

// The same with the dialog's thread kept busy until the book is put in place or given
// up: the signal gives the book up from its handler, without that thread.
TEST_F(StopRunTest, AStopSignalKeepsTheEarlierBookWhileTheDialogIsBusy) {
  PutEarlierBook();
  Launch("write-busy", Pages(3, uint64_t{1200} << 20));
  ASSERT_TRUE(WaitReady());
  KillAndCheck(SIGTERM, "write-busy");
}

// nohup (HUP) or a script's background job (INT): the ignored signal does nothing,
// and TERM, sent right behind it, is the one that ends the program.
TEST_F(StopRunTest, ASignalIgnoredAtStartStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT}) {
    TearDown();
    SetUp();
    Launch("idle", {}, {sig});
    ASSERT_TRUE(WaitReady()) << sig;
    ASSERT_EQ(kill(pid_, sig), 0);
    KillAndCheck(SIGTERM, "ignored " + std::to_string(sig));
  }
}

// A write past the user's file-size limit (ulimit -f) would end the program by
// SIGXFSZ, leaving its temporary files behind: it is ignored from the start.
TEST_F(StopRunTest, TheFileSizeSignalIsIgnoredFromTheStart) {
  Launch("idle");
  ASSERT_TRUE(WaitReady());
  EXPECT_TRUE(Ignores(SIGXFSZ));
  KillAndCheck(SIGTERM, "idle");
}

// A book larger than the file-size limit: its write fails and the job says so, the
// program goes on, the earlier book stays and nothing of the job is left; the program
// then ends as it would.
TEST_F(StopRunTest, ABookPastTheFileSizeLimitFailsAndTheProgramGoesOn) {
  PutEarlierBook();
  Launch("job", Pages(3, 1 << 20), {}, 1000 * 1024);
  ASSERT_TRUE(WaitReady()) << "the program ended during the job";
  EXPECT_EQ(ReadLine(), "[ERR] 파일 저장 실패: " + (Dest() / "book.zbk").string());
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0);
  EXPECT_TRUE(ReadAll(Dest() / "book.zbk") == earlier_);
  for (const auto& e : fs::directory_iterator(Dest())) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  KillAndCheck(SIGTERM, "after the job");
}

}  // namespace
