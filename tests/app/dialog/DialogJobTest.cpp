// Jobs driven through the dialog: Start, Stop, the busy state, the status texts and
// responsiveness. The libraries below the job are stand-ins here, so these tests show
// what the dialog does with a job whatever the libraries do.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "app/JobBackend.h"
#include "tests/app/core/ZbkReader.h"
#include "tests/app/dialog/DialogTestSupport.h"
#include "platform/StopSignals.h"
#include "tests/support/Bounded.h"
#include "tests/support/SyncHook.h"
#include "tests/support/Tools.h"

namespace {

// What the stand-in libraries saw, shared with the test thread.
struct FakeLibrary {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::u16string> storedNames;
  int pagesAdded = 0;
  int holdAfter = -1;   // AddPage waits while this many pages were added, until released
  int pageDelayMs = 0;  // time each page takes
  std::function<void()> eachPage;  // runs on the worker at the start of each page
  bool writeFails = false;
  bool held = false;

  void Release() {
    std::lock_guard lock(m);
    holdAfter = -1;
    cv.notify_all();
  }
  int Added() {
    std::lock_guard lock(m);
    return pagesAdded;
  }
  // Called inside AddPage: takes the page's time and waits at the hold point.
  void Gate() {
    if (eachPage) eachPage();
    if (pageDelayMs > 0) QThread::msleep(pageDelayMs);
    std::unique_lock lock(m);
    held = holdAfter >= 0 && pagesAdded >= holdAfter;
    cv.wait(lock, [&] { return holdAfter < 0 || pagesAdded < holdAfter; });
    held = false;
  }
  // True while a page waits at the hold point.
  bool Held() {
    std::lock_guard lock(m);
    return held;
  }
  void Count() {
    std::lock_guard lock(m);
    ++pagesAdded;
  }
};

// A book that writes one line per page, its stored name, beside the target first and
// in the target's place when committed.
class FakeBook : public tomelet::IBookBuilder {
 public:
  explicit FakeBook(FakeLibrary& lib) : lib_(lib) {}
  ~FakeBook() override { Rollback(); }
  bool Open(const std::filesystem::path& target) override {
    target_ = target;
    temp_ = target;
    temp_ += ".part";
    return bool(std::ofstream(temp_, std::ios::binary));
  }
  bool Begin(const tomelet::SBookSetup&) override { return true; }
  bool AddPage(const std::filesystem::path& file, std::u16string_view storedName) override {
    lib_.Gate();
    if (!std::filesystem::exists(file)) return false;
    names_.emplace_back(storedName);
    lib_.Count();
    return true;
  }
  uint64_t PlannedSize() const override { return 16 * names_.size(); }
  bool Commit() override {
    if (lib_.writeFails) {
      Rollback();
      return false;
    }
    {
      std::ofstream out(temp_, std::ios::binary);
      for (const auto& n : names_) out << QString::fromStdU16String(n).toStdString() << '\n';
    }
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    temp_.clear();
    return !ec;
  }
  void Rollback() override {
    std::error_code ec;
    if (!temp_.empty()) std::filesystem::remove(temp_, ec);
    temp_.clear();
  }

 private:
  FakeLibrary& lib_;
  std::filesystem::path target_, temp_;
  std::vector<std::u16string> names_;
};

// The program's own book writer, held at the same points as FakeBook.
class GatedBook : public tomelet::IBookBuilder {
 public:
  GatedBook(std::unique_ptr<tomelet::IBookBuilder> inner, FakeLibrary& lib) : inner_(std::move(inner)), lib_(lib) {}
  bool Open(const std::filesystem::path& target) override { return inner_->Open(target); }
  bool Begin(const tomelet::SBookSetup& setup) override { return inner_->Begin(setup); }
  bool AddPage(const std::filesystem::path& file, std::u16string_view storedName) override {
    lib_.Gate();
    const bool added = inner_->AddPage(file, storedName);
    if (added) lib_.Count();
    return added;
  }
  uint64_t PlannedSize() const override { return inner_->PlannedSize(); }
  bool Commit() override { return inner_->Commit(); }
  void Rollback() override { inner_->Rollback(); }

 private:
  std::unique_ptr<tomelet::IBookBuilder> inner_;
  FakeLibrary& lib_;
};

// Copies the page; a page whose bytes are "bad" cannot be decoded.
class FakeConverter : public tomelet::IPageConverter {
 public:
  tomelet::PageOutcome Convert(const std::filesystem::path& source, const std::filesystem::path& output,
                               const tomelet::SConvertParams&) override {
    std::ifstream in(source, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str() == "bad") return tomelet::PageOutcome::OpenFailed;
    std::ofstream(output, std::ios::binary) << bytes.str();
    return tomelet::PageOutcome::Done;
  }
};

class DialogJobTest : public DialogTest {
 protected:
  // How long a wait for a job's end after a stop signal may take before it fails.
  static constexpr int kFailureBoundMs = std::chrono::milliseconds(tomelet::test::kFailureBound).count();

  // A test that failed while its job waited at the hold point lets it go on: the
  // dialog stops the job and waits for it as it goes.
  void TearDown() override {
    lib_.Release();
    DialogTest::TearDown();
  }

  enum class Book { Fake, None, Real };
  // Book::None: no book writer can be made, as when the target cannot be created.
  // Book::Real: the program's own libraries, held at the same points as the fake.
  CTomeletDlg& JobDialog(Book kind = Book::Fake) {
    backends_ = [this, kind] {
      tomelet::SJobBackends b;
      if (kind == Book::Real) {
        b = tomelet::MakeDefaultBackends();
        b.book = std::make_unique<GatedBook>(std::move(b.book), lib_);
        return b;
      }
      if (kind == Book::Fake) b.book = std::make_unique<FakeBook>(lib_);
      b.converter = std::make_unique<FakeConverter>();
      return b;
    };
    CTomeletDlg& d = Dialog();
    QObject::connect(&d, &CTomeletDlg::statusTextSet, [this](const QString& t) {
      if (!t.isEmpty()) statusTexts_ << t;
    });
    QObject::connect(&d, &CTomeletDlg::jobFinished, [this](bool ok) {
      finished_ = true;
      success_ = ok;
    });
    return d;
  }
  // Pages out of the fixture folder, through the add-files chooser.
  void AddPages(CTomeletDlg& d, int count, const std::string& prefix = "page") {
    QStringList files;
    for (int i = 1; i <= count; ++i) files << QPathOf(MakeFile("in/" + prefix + std::to_string(i) + ".jpg", "img"));
    prompts_.openFiles.push_back(files);
    d.OnAddFiles();
  }
  void SetDest(CTomeletDlg& d, const std::string& file) {
    qobject_cast<QLineEdit*>(d.Control(IDC_DEST_FOLDER))->setText(QPathOf(MakeFolder("out")));
    qobject_cast<QLineEdit*>(d.Control(IDC_DEST_FILE))->setText(QString::fromStdString(file));
  }
  std::vector<std::string> BookLines(const std::filesystem::path& book) {
    std::ifstream in(book);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  QPushButton* StartButton(CTomeletDlg& d) { return qobject_cast<QPushButton*>(d.Control(IDC_START_STOP)); }

  FakeLibrary lib_;
  QStringList statusTexts_;
  bool finished_ = false;
  bool success_ = false;
};

}  // namespace

TEST_F(DialogJobTest, BindOnlyJobRunsAndTheDialogComesBack) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 3);
  SetDest(d, "book");
  lib_.holdAfter = 1;  // the job waits inside its second page until released
  StartButton(d)->click();
  EXPECT_TRUE(d.IsBusy());
  EXPECT_EQ(StartButton(d)->text(), "변환 중지");
  ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }));
  ProcessEvents();
  EXPECT_FALSE(d.Control(IDC_CONVERT)->isEnabled());
  // While it runs: controls off, Start/Stop, open-folder, home page and list on.
  for (int id : {IDC_DEST_FOLDER, IDC_DEST_FILE, IDC_ADD_FILES, IDC_INFO_TITLE, IDC_ARCHIVE, IDC_RESIZE})
    EXPECT_FALSE(d.Control(id)->isEnabled()) << id;
  for (int id : {IDC_START_STOP, IDC_OPEN_DEST, IDC_HOME_PAGE, IDC_PAGE_LIST})
    EXPECT_TRUE(d.Control(id)->isEnabled()) << id;
  // Escape, the close box and drops do nothing now.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&d, &esc);
  d.close();
  d.reject();
  ProcessEvents();
  EXPECT_TRUE(d.isVisible());
  d.OnDropFiles({QPathOf(MakeFile("late.jpg"))});
  EXPECT_EQ(d.Pages().size(), 3u);

  lib_.Release();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_);
  EXPECT_FALSE(d.IsBusy());
  EXPECT_EQ(StartButton(d)->text(), "변환 시작");
  const auto book = root_ / "out" / "book.zbk";
  EXPECT_EQ(BookLines(book), (std::vector<std::string>{"page1.jpg", "page2.jpg", "page3.jpg"}));
  const QString prefix = QStringLiteral("변환 완료: %1 (").arg(QPathOf(book));
  EXPECT_TRUE(d.StatusText().startsWith(prefix) && d.StatusText().endsWith("sec)")) << d.StatusText().toStdString();
  EXPECT_TRUE(d.IsStatusTimerActive());
  for (int id : {IDC_CONVERT, IDC_DEST_FOLDER, IDC_DEST_FILE, IDC_ADD_FILES, IDC_INFO_TITLE, IDC_ARCHIVE})
    EXPECT_TRUE(d.Control(id)->isEnabled()) << id;
  EXPECT_FALSE(d.Control(IDC_RESIZE)->isEnabled());  // no conversion chosen
  EXPECT_EQ(statusTexts_.front(), QStringLiteral("변환(%1)을 시작합니다.").arg(QPathOf(book)));

  // Closing works again once the job is over.
  d.close();
  ProcessEvents();
  EXPECT_FALSE(d.isVisible());
}

// On a screen too small for the controls the window scrolls; a job started from its
// top (Start reached by Tab or Alt+S) brings Stop and the status line into view, and
// they stay there when the job is over.
TEST_F(DialogJobTest, StartingAJobOnAScrolledDialogShowsStopAndTheStatusLine) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 3);
  SetDest(d, "book");
  d.setFixedSize(420, 300);
  auto* scroll = d.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ProcessEvents();
  scroll->horizontalScrollBar()->setValue(0);
  scroll->verticalScrollBar()->setValue(0);
  QWidget* stop = d.Control(IDC_START_STOP);
  QWidget* status = d.Control(IDC_STATUS);
  const QRect viewport = scroll->viewport()->rect();
  auto shown = [&](QWidget* w) { return QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()); };
  ASSERT_FALSE(viewport.intersects(shown(stop)));
  ASSERT_FALSE(viewport.intersects(shown(status)));

  lib_.holdAfter = 1;
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }));
  ProcessEvents();
  auto expectInView = [&] {
    EXPECT_TRUE(viewport.contains(shown(stop)));
    // The line may be wider than the window: its height is in view, and its start
    // or its end.
    const QRect line = shown(status);
    EXPECT_TRUE(line.top() >= viewport.top() && line.bottom() <= viewport.bottom());
    EXPECT_TRUE(viewport.intersects(line));
  };
  expectInView();
  lib_.Release();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  ProcessEvents();
  expectInView();
}

TEST_F(DialogJobTest, StatusTextsArriveInOrder) {
  CTomeletDlg& d = JobDialog();
  d.SetErrorHoldMsForTest(60000);
  AddPages(d, 2);
  MakeFile("in/page3.jpg", "bad");
  prompts_.openFiles.push_back({QPathOf(root_ / "in" / "page3.jpg")});
  d.OnAddFiles();
  SetDest(d, "conv.zbk");
  qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(2);
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_);
  const QString book = QPathOf(root_ / "out" / "conv.zbk");
  ASSERT_EQ(statusTexts_.size(), 6) << statusTexts_.join(" | ").toStdString();
  EXPECT_EQ(statusTexts_[0], QStringLiteral("변환(%1)을 시작합니다.").arg(book));
  EXPECT_EQ(statusTexts_[1], "영상 변환: page1.jpg [1/3]");
  EXPECT_EQ(statusTexts_[2], "영상 변환: page2.jpg [2/3]");
  EXPECT_EQ(statusTexts_[3], "영상 변환: page3.jpg [3/3]");
  EXPECT_EQ(statusTexts_[4], "[ERR] 파일 열기 실패: page3.jpg");
  // "파일 처리중..." came while the error held the line; the job's end replaced it.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^변환 완료: %1 \\(\\d+\\.\\dsec\\) - 빠진 페이지 1개 \\(마지막: page3.jpg\\)$")
                                     .arg(QRegularExpression::escape(book)))
                  .match(statusTexts_[5])
                  .hasMatch())
      << statusTexts_[5].toStdString();
  EXPECT_EQ(BookLines(root_ / "out" / "conv.zbk"), (std::vector<std::string>{"page1.jpg", "page2.jpg"}));
}

// Records the texts a label shows when it is painted.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint) texts << label_->text();
    return false;
  }
  QStringList texts;

 private:
  QLabel* label_;
};

TEST_F(DialogJobTest, PageLeftOutIsShownAndStaysInTheLastText) {
  CTomeletDlg& d = JobDialog();
  constexpr int kHoldMs = 300;
  d.SetErrorHoldMsForTest(kHoldMs);
  d.SetStatusClearMsForTest(50);
  AddPages(d, 3);
  MakeFile("in/page2.jpg", "bad");
  SetDest(d, "left.zbk");
  qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(1);
  // The error must be painted before the next page's text replaces it, and that
  // text waits behind it for a while.
  const QString error = QStringLiteral("[ERR] 파일 열기 실패: page2.jpg");
  const QString next = QStringLiteral("영상 변환: page3.jpg [3/3]");
  PaintedTexts painted(qobject_cast<QLabel*>(d.Control(IDC_STATUS)));
  QElapsedTimer sinceError;
  qint64 heldMs = -1;
  bool paintedBeforeNext = false;
  QObject::connect(&d, &CTomeletDlg::statusTextSet, [&](const QString& t) {
    if (t == error) sinceError.start();
    if (t == next && sinceError.isValid()) {
      heldMs = sinceError.elapsed();
      paintedBeforeNext = painted.texts.contains(error);
    }
  });
  lib_.holdAfter = 1;  // the job waits inside the third page until released
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return lib_.Held() && heldMs >= 0; }));
  EXPECT_GE(heldMs, kHoldMs - 2);
  EXPECT_TRUE(paintedBeforeNext) << painted.texts.join(" | ").toStdString();

  lib_.Release();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_);
  const QString last = d.StatusText();
  EXPECT_TRUE(last.endsWith(QStringLiteral(" - 빠진 페이지 1개 (마지막: page2.jpg)"))) << last.toStdString();
  // Not cleared with the other texts: it stays until another text takes its place.
  EXPECT_FALSE(d.IsStatusTimerActive());
  QThread::msleep(200);
  ProcessEvents();
  EXPECT_EQ(d.StatusText(), last);
  EXPECT_EQ(BookLines(root_ / "out" / "left.zbk"), (std::vector<std::string>{"page1.hdp", "page3.hdp"}));
}

TEST_F(DialogJobTest, ConvertOnlyShowsTheElapsedTimeAlone) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 2);
  SetDest(d, "unused");
  qobject_cast<QCheckBox*>(d.Control(IDC_ARCHIVE))->setChecked(false);
  qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(1);
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(QRegularExpression("^변환 완료: \\d+\\.\\dsec$").match(d.StatusText()).hasMatch())
      << d.StatusText().toStdString();
  EXPECT_TRUE(std::filesystem::exists(root_ / "out" / "page1.hdp"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "out" / "page2.hdp"));
}

TEST_F(DialogJobTest, StopEndsAFiftyPageJobWithThePagesDone) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 50);
  SetDest(d, "stopped");
  lib_.pageDelayMs = 5;
  lib_.holdAfter = 3;
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }));
  EXPECT_EQ(lib_.Added(), 3);
  StartButton(d)->click();  // Stop
  EXPECT_TRUE(d.IsBusy());  // the page under way is finished first
  lib_.Release();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_);  // a stopped job counts as completed
  const auto lines = BookLines(root_ / "out" / "stopped.zbk");
  EXPECT_EQ(int(lines.size()), lib_.Added());
  // The page held when Stop came is finished; no page after it is started.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_TRUE(d.StatusText().startsWith("변환 완료: "));
  EXPECT_EQ(StartButton(d)->text(), "변환 시작");

  // The next Start runs a whole job again.
  finished_ = false;
  prompts_.yesNo.push_back(true);  // replace the stopped book
  StartButton(d)->click();
  ASSERT_EQ(prompts_.questions.size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_EQ(BookLines(root_ / "out" / "stopped.zbk").size(), 50u);
}

TEST_F(DialogJobTest, FailedJobKeepsItsErrorAndShowsNoCompletion) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 2);
  SetDest(d, "fails");
  lib_.writeFails = true;
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_FALSE(success_);
  EXPECT_EQ(d.StatusText(), QStringLiteral("[ERR] 파일 저장 실패: %1").arg(QPathOf(root_ / "out" / "fails.zbk")));
  EXPECT_FALSE(d.IsStatusTimerActive());  // a failure stays on the line
  EXPECT_FALSE(std::filesystem::exists(root_ / "out" / "fails.zbk"));
  EXPECT_EQ(StartButton(d)->text(), "변환 시작");
  EXPECT_TRUE(d.Control(IDC_ADD_FILES)->isEnabled());
}

TEST_F(DialogJobTest, TargetThatCannotBeCreatedEndsAtOnce) {
  CTomeletDlg& d = JobDialog(Book::None);
  AddPages(d, 1);
  SetDest(d, "nowhere");
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_FALSE(success_);
  EXPECT_EQ(d.StatusText(),
            QStringLiteral("대상 파일(%1)을 만들 수 없습니다. 다시 지정해 보세요").arg(QPathOf(root_ / "out" / "nowhere.zbk")));
  EXPECT_EQ(StartButton(d)->text(), "변환 시작");
  EXPECT_TRUE(d.Control(IDC_CONVERT)->isEnabled());
}

// The dialog's thread never waits for the worker: at every page of a running job the
// worker has the dialog repaint itself and waits until it has, and the job still runs
// to its end; while a page is held up, a click is answered. How soon the dialog answers
// is measured by bench/bench_dialog.cpp.
TEST_F(DialogJobTest, DialogStaysResponsiveDuringAJob) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 40);
  SetDest(d, "responsive");
  std::atomic<int> repainted{0}, unanswered{0};
  lib_.eachPage = [&] {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> answered = done->get_future();
    QMetaObject::invokeMethod(&d, [&d, &repainted, done] {
      d.repaint();
      ++repainted;
      done->set_value();
    }, Qt::QueuedConnection);
    // Generous: it only decides how long a dialog that never answers is waited for.
    if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) ++unanswered;
  };
  lib_.holdAfter = 20;
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }));
  EXPECT_TRUE(d.IsBusy());
  qobject_cast<QPushButton*>(d.Control(IDC_OPEN_DEST))->click();
  EXPECT_EQ(prompts_.openedUrls.size(), 1u);
  lib_.Release();
  ASSERT_TRUE(WaitFor([&] { return finished_; }, 120000));
  EXPECT_TRUE(success_);
  EXPECT_EQ(repainted, 40);
  EXPECT_EQ(unanswered, 0);
}

// ---------------------------------------------------------------------------
// With the program's own book writer, when it is built in: the book is read back
// by the tests' own reader.

namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class DialogBookTest : public DialogJobTest {
 protected:
  void SetUp() override {
    TOMELET_REQUIRE_TOOLS("convert");
    DialogJobTest::SetUp();
  }

  // Real JPEG pages made by ImageMagick, named page1.jpg .. pageN.jpg.
  std::vector<std::filesystem::path> MakeJpegPages(int count) {
    const auto first = root_ / "in" / "page1.jpg";
    std::filesystem::create_directories(first.parent_path());
    const std::string cmd = "convert -size 40x29 gradient:red-blue '" + first.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::filesystem::path> pages{first};
    for (int i = 2; i <= count; ++i) {
      pages.push_back(root_ / "in" / ("page" + std::to_string(i) + ".jpg"));
      std::filesystem::copy_file(first, pages.back());
    }
    return pages;
  }
  void AddByChooser(CTomeletDlg& d, const std::vector<std::filesystem::path>& files) {
    QStringList list;
    for (const auto& f : files) list << QPathOf(f);
    prompts_.openFiles.push_back(list);
    d.OnAddFiles();
  }
  std::optional<tomelet::test::SZbkBook> ReadBook(const std::filesystem::path& file) {
    tomelet::test::CZbkReader reader;
    auto book = reader.Read(ReadBytes(file));
    EXPECT_TRUE(book.has_value()) << reader.error();
    return book;
  }
};

TEST_F(DialogBookTest, BindOnlyBookValidates) {
  CTomeletDlg& d = JobDialog(Book::Real);
  const auto pages = MakeJpegPages(3);
  AddByChooser(d, {pages[2], pages[0], pages[1]});
  SetDest(d, "real");
  qobject_cast<QLineEdit*>(d.Control(IDC_INFO_TITLE))->setText("  진짜 책 ");
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_);
  const auto book = ReadBook(root_ / "out" / "real.zbk");
  ASSERT_TRUE(book);
  ASSERT_EQ(book->pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Q(book->pages[i].name), QStringLiteral("page%1.jpg").arg(i + 1));
    EXPECT_EQ(book->pages[i].bytes, ReadBytes(pages[i])) << i;
  }
  EXPECT_EQ(StartButton(d)->text(), "변환 시작");
  EXPECT_TRUE(d.StatusText().startsWith(QStringLiteral("변환 완료: %1 (").arg(QPathOf(root_ / "out" / "real.zbk"))));
  EXPECT_TRUE(d.Control(IDC_ADD_FILES)->isEnabled());
  EXPECT_TRUE(d.Control(IDC_DEST_FILE)->isEnabled());
}

TEST_F(DialogBookTest, StopDuringAFiftyPageJobKeepsThePagesDone) {
  CTomeletDlg& d = JobDialog(Book::Real);
  const auto pages = MakeJpegPages(50);
  AddByChooser(d, pages);
  SetDest(d, "stopped");
  lib_.holdAfter = 3;
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }));
  StartButton(d)->click();  // Stop
  lib_.Release();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_);
  const auto book = ReadBook(root_ / "out" / "stopped.zbk");
  ASSERT_TRUE(book);
  ASSERT_EQ(book->pages.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(book->pages[i].bytes, ReadBytes(pages[i]));
  EXPECT_TRUE(d.StatusText().startsWith("변환 완료: "));
}

TEST_F(DialogBookTest, ConvertAndBindBookValidates) {
  CTomeletDlg& d = JobDialog(Book::Real);
  AddByChooser(d, MakeJpegPages(2));
  SetDest(d, "converted");
  qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(2);
  qobject_cast<QCheckBox*>(d.Control(IDC_RESIZE))->setChecked(true);
  qobject_cast<QLineEdit*>(d.Control(IDC_RESIZE_W))->setText("80");
  qobject_cast<QLineEdit*>(d.Control(IDC_RESIZE_H))->setText("80");
  qobject_cast<QComboBox*>(d.Control(IDC_RESIZE_FILTER))->setCurrentIndex(0);
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  EXPECT_TRUE(success_) << d.StatusText().toStdString();
  const auto book = ReadBook(root_ / "out" / "converted.zbk");
  ASSERT_TRUE(book);
  ASSERT_EQ(book->pages.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Q(book->pages[i].name), QStringLiteral("page%1.jpg").arg(i + 1));
    EXPECT_EQ(book->pages[i].bytes.substr(0, 2), "\xFF\xD8");
  }
  EXPECT_TRUE(statusTexts_.contains("영상 변환: page2.jpg [2/2]"));
  EXPECT_TRUE(d.StatusText().startsWith("변환 완료: "));
}

// Alt and a letter is a mnemonic: with "(&S)" on Start it starts; once a job has taken
// the "(&S)" away, it must neither type into a field nor pick from a list.
TEST_F(DialogJobTest, AltLetterWithoutItsMnemonicChangesNoField) {
  CTomeletDlg& d = JobDialog();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  auto* isbn = qobject_cast<QLineEdit*>(d.Control(IDC_INFO_ISBN));
  isbn->setText("978-89-12345-67-8");
  isbn->setFocus();
  QTest::keyClick(isbn, Qt::Key_S, Qt::AltModifier);
  // A mnemonic presses its button with a short animation.
  ASSERT_TRUE(WaitFor([&] { return prompts_.messages.size() == 1; }, 2000));  // Start: the list is empty
  EXPECT_EQ(isbn->text(), "978-89-12345-67-8");

  AddPages(d, 2);
  SetDest(d, "first");
  StartButton(d)->click();
  ASSERT_TRUE(WaitFor([&] { return finished_; }));
  ASSERT_EQ(StartButton(d)->text(), "변환 시작");
  finished_ = false;

  // Every field keeps its text, and every list its choice.
  std::map<QWidget*, std::string> before;
  auto state = [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return std::to_string(c->currentIndex());
    return std::string();
  };
  const auto edits = d.findChildren<QLineEdit*>();
  const auto combos = d.findChildren<QComboBox*>();
  std::vector<QWidget*> fields(edits.begin(), edits.end());
  fields.insert(fields.end(), combos.begin(), combos.end());
  qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(2);
  d.UpdateControlStates(false);
  for (QWidget* w : fields) before[w] = state(w);
  for (QWidget* w : fields) {
    if (!w->isEnabled()) continue;
    w->setFocus();
    for (Qt::Key key : {Qt::Key_S, Qt::Key_J, Qt::Key_1, Qt::Key_B})
      QTest::keyClick(w, key, Qt::AltModifier);
  }
  QTest::qWait(300);  // long enough for a button that a mnemonic would press
  for (QWidget* w : fields) EXPECT_EQ(state(w), before[w]) << w->objectName().toStdString();
  // Typing itself still works, and so does Start by its button.
  isbn->setFocus();
  QTest::keyClicks(isbn, "0");
  EXPECT_EQ(isbn->text(), "978-89-12345-67-80");
  EXPECT_FALSE(finished_);
  EXPECT_EQ(prompts_.messages.size(), 1u);
}

// While a job runs the keyboard is on Stop, wherever it was when the job started: a
// field that goes off does not hand it on to the next button that is on (the one that
// opens the destination folder), so Space stops the job; when the job ends it goes
// back where it was. Started with Alt+S from the destination folder, and by the button
// with the page list focused, which stays on during a job.
TEST_F(DialogJobTest, KeyboardIsOnStopWhileAJobRunsAndGoesBackAfterIt) {
  CTomeletDlg& d = JobDialog();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  AddPages(d, 5);
  const struct {
    const char* what;
    int focused;
    bool byMnemonic;
  } cases[] = {{"destination folder, Alt+S", IDC_DEST_FOLDER, true}, {"page list, Start", IDC_PAGE_LIST, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetDest(d, c.what);
    finished_ = false;
    QWidget* focused = d.Control(c.focused);
    focused->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focused);
    lib_.Release();
    lib_.holdAfter = lib_.Added() + 2;  // the job waits inside its third page
    if (c.byMnemonic) QTest::keyClick(focused, Qt::Key_S, Qt::AltModifier);
    else StartButton(d)->click();
    ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }));
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == StartButton(d); }, 5000))
        << QApplication::focusWidget()->objectName().toStdString();
    // Space goes to what has the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    lib_.Release();
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    EXPECT_TRUE(prompts_.openedUrls.empty());
    // Stopped: the page under way is finished, no page after it is started.
    EXPECT_EQ(BookLines(root_ / "out" / (std::string(c.what) + ".zbk")).size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), focused);
  }
}

namespace {

// The stand-in converter, a page taking its time.
class SlowConverter : public FakeConverter {
 public:
  tomelet::PageOutcome Convert(const std::filesystem::path& source, const std::filesystem::path& output,
                               const tomelet::SConvertParams& params) override {
    QThread::msleep(200);
    return FakeConverter::Convert(source, output, params);
  }
};

}  // namespace

// A TERM (or INT, HUP) during a job ends it as a Stop and a close would: the job stops,
// and neither its private folder nor a temporary file of the book or of a page placed
// ahead is left; the earlier book stays.
TEST_F(DialogJobTest, AStopSignalEndsTheJobAndLeavesNothingOfIt) {
  for (bool binding : {true, false}) {
    std::filesystem::remove_all(root_ / "out");
    backends_ = [] {
      tomelet::SJobBackends b = tomelet::MakeDefaultBackends();
      b.converter = std::make_unique<SlowConverter>();
      return b;
    };
    CTomeletDlg& d = Dialog();
    AddPages(d, 40);
    SetDest(d, "book");
    qobject_cast<QCheckBox*>(d.Control(IDC_ARCHIVE))->setChecked(binding);
    qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(2);
    const auto out = root_ / "out";
    std::ofstream(out / "book.zbk") << "earlier book";
    std::ofstream(out / "page1.jpg") << "earlier page";
    tomelet::CStopSignals stopSignals;
    ASSERT_TRUE(stopSignals.Install());
    d.CloseOnStopSignals(stopSignals);
    prompts_.yesNo.push_back(true);  // replace the earlier book
    StartButton(d)->click();
    ASSERT_TRUE(d.IsBusy());
    // Under way, with pages converted ahead of their turn.
    QObject::connect(&d, &CTomeletDlg::statusTextSet, [](const QString& t) {
      if (t.contains("[3/40]")) raise(SIGTERM);
    });
    ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }, kFailureBoundMs));
    EXPECT_FALSE(d.IsBusy());
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(out)) left.insert(e.path().filename());
    if (binding) {
      EXPECT_EQ(left, (std::set<std::string>{"book.zbk", "page1.jpg"}));
    } else {
      EXPECT_TRUE(left.count("book.zbk") && left.count("page1.jpg"));
      for (const auto& name : left) EXPECT_NE(name.front(), '.') << name;
    }
    std::ifstream earlier(out / "book.zbk");
    std::string book;
    std::getline(earlier, book);
    EXPECT_EQ(book, "earlier book");
    // The private folder holds nothing of the job.
    for (const auto& e : std::filesystem::directory_iterator(tempRoot_))
      EXPECT_NE(e.path().filename().string().rfind("job-", 0), 0u) << e.path();
    DestroyDialog();
  }
}

// A stop signal that comes while the overwrite question is open ends the program even
// when Yes is the answer: nothing starts, the earlier book stays, and a handler run
// afterwards asks nothing.
TEST_F(DialogJobTest, AfterAStopSignalNothingStartsAndNothingIsAsked) {
  CTomeletDlg& d = JobDialog();
  AddPages(d, 3);
  SetDest(d, "book");
  std::ofstream(root_ / "out" / "book.zbk") << "earlier book";
  prompts_.yesNo.push_back(true);
  prompts_.whileAsked = [&d] { d.EndOnStopSignal(); };
  StartButton(d)->click();
  ProcessEvents();
  EXPECT_EQ(prompts_.questions.size(), 1u);
  EXPECT_FALSE(d.IsBusy());
  EXPECT_EQ(lib_.Added(), 0);
  for (const QString& t : statusTexts_) EXPECT_FALSE(t.startsWith(QStringLiteral("변환("))) << t.toStdString();
  std::ifstream earlier(root_ / "out" / "book.zbk");
  std::string book;
  std::getline(earlier, book);
  EXPECT_EQ(book, "earlier book");
  prompts_.yesNo.push_back(true);
  prompts_.openFiles.push_back({QPathOf(MakeFile("in/late.jpg"))});
  d.OnStartStop();
  d.OnAddFiles();
  d.OnSizePresets();
  EXPECT_EQ(prompts_.questions.size(), 1u);
  EXPECT_EQ(prompts_.openFiles.size(), 1u);
  EXPECT_TRUE(prompts_.lastMenu.isEmpty());
  EXPECT_FALSE(d.IsBusy());
}

namespace {

// The stand-in converter; a page whose bytes are "hold" waits in its conversion until
// the job's stop ends it, as a page in the decode helper does.
class HoldingConverter : public FakeConverter {
 public:
  explicit HoldingConverter(std::atomic<bool>& holding) : holding_(holding) {}
  tomelet::PageOutcome Convert(const std::filesystem::path& source, const std::filesystem::path& output,
                               const tomelet::SConvertParams& params) override {
    if (ReadBytes(source) != "hold") return FakeConverter::Convert(source, output, params);
    holding_ = true;
    // The deadline only ends a test whose stop never comes.
    QElapsedTimer waited;
    waited.start();
    while (!(params.stop && params.stop->load()) && waited.elapsed() < 120000) QThread::msleep(1);
    return params.stop && params.stop->load() ? tomelet::PageOutcome::Stopped : tomelet::PageOutcome::OpenFailed;
  }

 private:
  std::atomic<bool>& holding_;
};

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

}  // namespace

// Stop while the first page still converts, or every page fails to decode (junk, read
// by the real decoders): no book is written, the earlier one stays byte for byte (with
// an empty file name, itself a hidden name, nothing is created), and the status line
// says why, until another text takes its place; no completion text.
TEST_F(DialogJobTest, StopBeforeAnyPageIsBoundWritesNothingAndSaysSo) {
  for (int run = 0; run < 4; ++run) {
    const bool stopped = run < 2, earlierBook = run % 2 == 0;
    std::atomic<bool> holding{false};
    backends_ = [&holding, stopped] {
      tomelet::SJobBackends b = tomelet::MakeDefaultBackends();
      if (stopped) b.converter = std::make_unique<HoldingConverter>(holding);
      return b;
    };
    CTomeletDlg& d = Dialog();
    QObject::connect(&d, &CTomeletDlg::jobFinished, [this](bool ok) {
      finished_ = true;
      success_ = ok;
    });
    finished_ = false;
    statusTexts_.clear();
    QObject::connect(&d, &CTomeletDlg::statusTextSet, [this](const QString& t) {
      if (!t.isEmpty()) statusTexts_ << t;
    });
    prompts_.openFiles.push_back({QPathOf(MakeFile("in/1.jpg", "hold")), QPathOf(MakeFile("in/2.jpg", "two")),
                                  QPathOf(MakeFile("in/3.jpg", "three"))});
    d.OnAddFiles();
    SetDest(d, earlierBook ? "book" : "");
    qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(2);
    const auto out = root_ / "out";
    for (const auto& e : std::filesystem::directory_iterator(out)) std::filesystem::remove_all(e.path());
    const std::string earlier = "earlier book, not to be lost";
    if (earlierBook) {
      std::ofstream(out / "book.zbk", std::ios::binary) << earlier;
      prompts_.yesNo.push_back(true);
    }
    StartButton(d)->click();
    if (stopped) {
      ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
      StartButton(d)->click();  // Stop
    }
    ASSERT_TRUE(WaitFor([&] { return finished_; }));
    EXPECT_EQ(success_, stopped);
    const auto target = out / (earlierBook ? "book.zbk" : ".zbk");
    const QString why = stopped ? QStringLiteral("변환 중지: 묶은 페이지가 없어 파일(%1)을 쓰지 않았습니다")
                                : QStringLiteral("[ERR] 묶을 수 있는 페이지가 없어 파일(%1)을 쓰지 않았습니다");
    EXPECT_EQ(d.StatusText().toStdString(), why.arg(QPathOf(target)).toStdString());
    EXPECT_FALSE(d.IsStatusTimerActive());
    for (const QString& t : statusTexts_) EXPECT_FALSE(t.startsWith(QStringLiteral("변환 완료"))) << t.toStdString();
    if (earlierBook) {
      EXPECT_EQ(ReadBytes(out / "book.zbk"), earlier);
      EXPECT_EQ(NamesIn(out), std::set<std::string>{"book.zbk"});
    } else {
      EXPECT_EQ(NamesIn(out), std::set<std::string>{});
    }
    EXPECT_EQ(StartButton(d)->text(), "변환 시작");
    DestroyDialog();
  }
}

// A stop signal (sent with kill()) gives the job up from its handler while the
// dialog's thread is too busy to hear of it, until the book is in place. Coming while a
// page is bound, it keeps the earlier book, and the status line shows no completion
// text; coming after the book's rename (at the folder's sync), it finds the book in
// place, and the completion text is shown. The dialog closes once its thread comes back.
TEST_F(DialogJobTest, AStopSignalKeepsTheEarlierBookWhileTheDialogIsBusy) {
  // The job lets its book go after its last call (Finished, queued for the dialog's
  // thread).
  struct SeenBook : GatedBook {
    SeenBook(std::unique_ptr<tomelet::IBookBuilder> inner, FakeLibrary& lib, std::atomic<bool>& gone)
        : GatedBook(std::move(inner), lib), gone_(gone) {}
    ~SeenBook() override { gone_ = true; }
    std::atomic<bool>& gone_;
  };
  // Runs when a case ends, however it ends.
  struct SAtEnd {
    std::function<void()> run;
    ~SAtEnd() { run(); }
  };
  for (bool afterTheRename : {false, true}) {
    std::atomic<bool> bookGone{false};
    backends_ = [this, &bookGone] {
      tomelet::SJobBackends b = tomelet::MakeDefaultBackends();
      b.book = std::make_unique<SeenBook>(std::move(b.book), lib_, bookGone);
      b.converter = std::make_unique<FakeConverter>();
      return b;
    };
    CTomeletDlg& d = Dialog();
    QStringList texts;
    QObject::connect(&d, &CTomeletDlg::statusTextSet, [&texts](const QString& t) {
      if (!t.isEmpty()) texts << t;
    });
    tomelet::CStopSignals stopSignals;
    ASSERT_TRUE(stopSignals.Install());
    d.CloseOnStopSignals(stopSignals);
    AddPages(d, 3);
    SetDest(d, "book");
    const auto out = root_ / "out";
    const auto target = out / "book.zbk";
    const std::string earlier = "earlier book, not to be lost";
    std::ofstream(target, std::ios::binary) << earlier;
    prompts_.yesNo.push_back(true);
    std::atomic<bool> signalled{false};
    auto signal = [&] {
      signalled = true;
      ASSERT_EQ(kill(getpid(), SIGTERM), 0);
      // Whichever thread takes it, its handler has run once the descriptor is readable.
      ASSERT_TRUE(tomelet::test::ReadableWithin(stopSignals.Fd()));
    };
    const std::filesystem::path folder = std::filesystem::canonical(out);
    const tomelet::test::CSyncHook hook([&](int fd) {
      if (afterTheRename && !signalled && tomelet::test::PathOfDescriptor(fd) == folder) signal();
    });
    // The dialog's job, also one that a failed check left running, goes before what it uses.
    const SAtEnd dialogGoes{[this] {
      lib_.Release();
      DestroyDialog();
    }};
    lib_.holdAfter = afterTheRename ? -1 : 1;  // the job waits inside its second page
    StartButton(d)->click();
    ASSERT_TRUE(d.IsBusy());
    if (!afterTheRename) {
      ASSERT_TRUE(WaitFor([&] { return lib_.Held(); }, kFailureBoundMs));
      // From here this thread, the dialog's, serves no event until the job has ended.
      signal();
      lib_.Release();
    }
    ASSERT_TRUE(tomelet::test::WaitUntil([&] { return bookGone.load(); })) << afterTheRename;
    EXPECT_TRUE(signalled) << afterTheRename;
    if (afterTheRename) {
      tomelet::test::CZbkReader reader;
      const auto book = reader.Read(ReadBytes(target));
      ASSERT_TRUE(book) << reader.error();
      EXPECT_EQ(book->pages.size(), 3u);
    } else {
      EXPECT_EQ(ReadBytes(target), earlier);
    }

    ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }, kFailureBoundMs)) << afterTheRename;
    EXPECT_FALSE(d.IsBusy());
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"book.zbk"});
    const QString completion = QStringLiteral("변환 완료: %1 (").arg(QPathOf(target));
    EXPECT_EQ(d.StatusText().startsWith(completion), afterTheRename) << d.StatusText().toStdString();
    if (!afterTheRename) {
      for (const QString& t : texts) EXPECT_FALSE(t.startsWith(QStringLiteral("변환 완료"))) << t.toStdString();
    }
    EXPECT_EQ(stopSignals.Take(), SIGTERM);
  }
}

// After a stop signal no message box opens: not for Start with an empty list, nor for
// a metadata file that cannot be read or written, chosen just as the signal came.
TEST_F(DialogJobTest, AfterAStopSignalNoMessageBoxOpens) {
  const QString missing = QPathOf(root_ / "no such folder" / "info.ini");
  struct Case {
    const char* what;
    bool inChooser;  // the signal comes while a file chooser is open
    std::function<void(CTomeletDlg&)> act;
  };
  const Case cases[] = {
      {"start with an empty list", false, [](CTomeletDlg& d) { d.OnStartStop(); }},
      {"a metadata file that cannot be read", true,
       [&](CTomeletDlg& d) {
         prompts_.openFile.push_back(missing);
         d.OnLoadIni();
       }},
      {"a metadata file that cannot be written", true,
       [&](CTomeletDlg& d) {
         prompts_.saveFile.push_back(missing);
         d.OnSaveIni();
       }},
  };
  for (const Case& c : cases) {
    CTomeletDlg& d = Dialog();
    // Before any signal the box opens.
    prompts_.messages.clear();
    c.act(d);
    EXPECT_EQ(prompts_.messages.size(), 1u) << c.what;
    prompts_.messages.clear();
    if (c.inChooser) prompts_.whileChoosing = [&d] { d.EndOnStopSignal(); };
    else d.EndOnStopSignal();
    c.act(d);
    prompts_.whileChoosing = nullptr;
    for (const auto& shown : prompts_.messages) ADD_FAILURE() << c.what << ": " << shown.text.toStdString();
    EXPECT_FALSE(d.isVisible()) << c.what;
    DestroyDialog();
  }
}
