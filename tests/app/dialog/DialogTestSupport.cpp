/*
 * Supports the dialog tests. A global gtest environment makes one QApplication for each repeat of
 * the tests. It first points HOME and XDG_CONFIG_HOME at a folder of its own and, on the offscreen
 * platform, hands it a screen file built from TestScreen(). Each DialogTest gets its own random
 * folder with a private temporary folder inside, and settings loaded from its store. Dialog()
 * builds a CTomeletDlg from those and replaces any earlier one. DropPaths and ListNames act on
 * that dialog, so Dialog() must come first.
 */
#include "tests/app/dialog/DialogTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QRegularExpression>
#include <QThread>
#include <QTreeWidget>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <random>

namespace {

// An environment variable as it was, put back when the tests end.
class CSavedVariable {
 public:
  // The value and whether it was set at all are both taken here, so that a variable that was unset
  // can be told apart from one set to an empty value.
  explicit CSavedVariable(const char* name) : name_(name), was_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
  void Restore() const {
    // An unset variable is removed again rather than set empty, so it reads exactly as before.
    if (was_) qputenv(name_, value_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  bool was_;
  QByteArray value_;
};

// A folder of its own under the temporary directory.
std::filesystem::path MakeOwnFolder(const std::string& prefix) {
  // mkdtemp fills in the trailing six X's in place; an empty path on failure is what SetUp asserts
  // against.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// One QApplication for the whole program (made anew for every repeat of the tests), on
// the offscreen platform unless the environment asks for another one. The offscreen
// platform's one screen is TestScreen(). The user's home and configuration stay
// untouched: Qt's file dialogs keep their state there.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = MakeOwnFolder("tomelet-test-home-");
    ASSERT_FALSE(home_.empty());
    qputenv("HOME", QByteArray::fromStdString(home_.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home_ / ".config").string()));
    std::filesystem::path config;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Only the offscreen platform without a configfile of its own gets the test screen. For
    // example, "offscreen" becomes "offscreen:configfile=<home>/screen.json", and "xcb" is left
    // alone.
    if (platform.isEmpty() || (platform.startsWith("offscreen") && !platform.contains("configfile="))) {
      const STestScreen screen = TestScreen();
      config = home_ / "screen.json";
      std::ofstream(config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": "
                            << screen.size.width() << ", \"height\": " << screen.size.height()
                            << ", \"logicalDpi\": " << screen.dpi << "}]}";
      qputenv("QT_QPA_PLATFORM", (platform.isEmpty() ? QByteArray("offscreen") : platform) +
                                     ":configfile=" + QByteArray::fromStdString(config.string()));
    }
    // These are static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "tomelet";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    // The platform has read it.
    if (!config.empty()) std::filesystem::remove(config);
  }
  void TearDown() override {
    // The application goes before the variables are put back and its home folder is removed.
    delete app_;
    app_ = nullptr;
    for (const CSavedVariable& v : saved_) v.Restore();
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
  }

 private:
  // These are made with the environment object at static initialisation, so they hold the values
  // from before any SetUp changed them.
  const CSavedVariable saved_[3] = {CSavedVariable("QT_QPA_PLATFORM"), CSavedVariable("HOME"),
                                    CSavedVariable("XDG_CONFIG_HOME")};
  QApplication* app_ = nullptr;
  std::filesystem::path home_;
};

}  // namespace

bool OnTestScreen() { return QGuiApplication::platformName() == QStringLiteral("offscreen"); }

namespace {

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

STestScreen TestScreen() {
  STestScreen screen;
  const QString asked = qEnvironmentVariable("TOMELET_TEST_SCREEN");
  // For example, "1366x768@144" gives a size of 1366x768 and a DPI of 144. An unset variable keeps
  // 1920x1080@96; any other text fails the running test and also keeps the defaults.
  static const QRegularExpression pattern(QStringLiteral("^([0-9]+)x([0-9]+)@([0-9]+)$"));
  const QRegularExpressionMatch m = pattern.match(asked);
  if (m.hasMatch()) {
    screen.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    screen.dpi = m.captured(3).toInt();
  } else if (!asked.isEmpty()) {
    ADD_FAILURE() << "TOMELET_TEST_SCREEN is WIDTHxHEIGHT@DPI, not " << asked.toStdString();
  }
  return screen;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
QString QPathOf(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

void DialogTest::SetUp() {
  std::random_device rd;
  // Two draws from random_device name the folder, so runs side by side do not share one.
  root_ = std::filesystem::temp_directory_path() /
          ("tomelet-dialog-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(root_);
  tempRoot_ = root_ / "private";
  std::filesystem::create_directories(tempRoot_);
  // Starting from a fresh SAppSettings, so that nothing carries over from an earlier test's
  // values.
  settings_ = SAppSettings();
  settings_.Load(store_);
}

void DialogTest::TearDown() {
  // The dialog goes first, while the folders it may use still exist.
  dlg_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

CTomeletDlg& DialogTest::Dialog(bool takeEvents) {
  // The earlier dialog is destroyed before the new one is built, so the two never hold the
  // fixture's settings and store at once.
  dlg_.reset();
  SDialogContext ctx;
  ctx.settings = &settings_;
  ctx.store = &store_;
  ctx.prompts = &prompts_;
  ctx.tempRoot = tempRoot_;
  ctx.jobBackends = backends_;
  dlg_ = std::make_unique<CTomeletDlg>(ctx);
  dlg_->show();
  if (takeEvents) ProcessEvents();
  return *dlg_;
}

void DialogTest::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

// The predicate is checked before any events are taken, so one that already holds returns at once.
// Between checks, events are processed for at most 10 ms and the loop sleeps 1 ms.
bool DialogTest::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

std::filesystem::path DialogTest::MakeFile(const std::string& relative, const std::string& bytes) {
  const auto path = root_ / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::filesystem::path DialogTest::MakeFolder(const std::string& relative) {
  const auto path = root_ / relative;
  std::filesystem::create_directories(path);
  return path;
}

void DialogTest::DropPaths(const std::vector<std::filesystem::path>& paths, QWidget* onto) {
  QWidget* target = onto ? onto : dlg_.get();
  // sendEvent delivers both events before returning, so the data outlives them and is deleted
  // here.
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(QPathOf(p));
  mime->setUrls(urls);
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  delete mime;
}

QStringList DialogTest::ListNames() {
  auto* list = qobject_cast<QTreeWidget*>(dlg_->Control(IDC_PAGE_LIST));
  QStringList names;
  // Reads column 0 of each top-level item, in the list's order.
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  return names;
}
