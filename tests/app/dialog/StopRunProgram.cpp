// The program as it runs for a user, set up to stand where a stop signal is to come:
// a message box, the overwrite question, a file chooser, the sizes menu, the book
// write (also with the dialog's thread kept busy until the book's temporary file is
// gone: "write-busy"), or idle. It writes one byte on descriptor 3 once it stands
// there. At "job" it runs the job to its end, and then writes the byte followed by the
// status line and a line end.
//
//   tomelet-stop-run <moment> <destination folder> [page file...]
//
// The book is bound as it is (no conversion) into <destination folder>/book.zbk.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "app/ConversionJob.h"
#include "app/dialog/DialogPrompts.h"
#include "app/dialog/Program.h"
#include "app/dialog/TomeletDlg.h"

namespace {

// The real prompts; the overwrite question is answered Yes, after the real box was
// shown (a user pressing Yes however it ended) or without one.
class CYesPrompts : public CClosablePrompts {
 public:
  CYesPrompts(IDialogPrompts& real, bool showBox) : CClosablePrompts(real), showBox_(showBox) {}
  bool AskYesNo(QWidget* p, const QString& c, const QString& t) override {
    if (showBox_) CClosablePrompts::AskYesNo(p, c, t);
    return true;
  }

 private:
  bool showBox_;
};

template <class T>
bool Showing() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<T*>(w) && w->isVisible()) return true;
  return false;
}

bool HoldsHiddenFile(const QString& folder) {
  return !QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\.")).isEmpty();
}

void Ready() {
  static bool told = false;
  if (!told) (void)!::write(3, "r", 1);
  told = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString moment = QString::fromLocal8Bit(argv[1]);
  const QString dest = QString::fromLocal8Bit(argv[2]);
  QStringList pages;
  for (int i = 3; i < argc; ++i) pages << QString::fromLocal8Bit(argv[i]);
  // Only the program's own arguments reach Qt.
  int qtArgc = 1;

  SProgramHooks hooks;
  if (moment == "question-yes" || moment.startsWith("write") || moment == "job")
    hooks.prompts = [showBox = moment == "question-yes"](IDialogPrompts& real) {
      return std::make_unique<CYesPrompts>(real, showBox);
    };
  hooks.beforeRun = [&](CTomeletDlg& dlg) {
    if (!pages.isEmpty()) dlg.OnDropFiles(pages);
    qobject_cast<QLineEdit*>(dlg.Control(IDC_DEST_FOLDER))->setText(dest);
    qobject_cast<QLineEdit*>(dlg.Control(IDC_DEST_FILE))->setText("book");
    qobject_cast<QCheckBox*>(dlg.Control(IDC_ARCHIVE))->setChecked(true);
    qobject_cast<QComboBox*>(dlg.Control(IDC_CONVERT))->setCurrentIndex(0);

    std::function<bool()> standing = [] { return true; };
    std::function<void()> act = [] {};
    if (moment == "message" || moment.startsWith("question")) {
      act = [&dlg] { dlg.OnStartStop(); };
      standing = &Showing<QMessageBox>;
    } else if (moment == "chooser") {
      act = [&dlg] { dlg.OnAddFiles(); };
      standing = &Showing<QFileDialog>;
    } else if (moment == "ini") {
      act = [&dlg] { dlg.OnSaveIni(); };
      standing = &Showing<QFileDialog>;
    } else if (moment == "menu") {
      act = [&dlg] { dlg.OnSizePresets(); };
      standing = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; };
    } else if (moment.startsWith("write")) {
      act = [&dlg] { dlg.OnStartStop(); };
      const bool busy = moment == "write-busy";
      QObject::connect(&dlg, &CTomeletDlg::statusTextSet, [busy, dest](const QString& text) {
        if (text != QString::fromUtf16(tomelet::kStatusWriting)) return;
        Ready();
        // The book's temporary file goes once the book is put in place or given up.
        QElapsedTimer waited;
        waited.start();
        while (busy && HoldsHiddenFile(dest) && waited.elapsed() < 120000) QThread::msleep(1);
      });
      standing = [] { return false; };
    } else if (moment == "job") {
      act = [&dlg] { dlg.OnStartStop(); };
      QObject::connect(&dlg, &CTomeletDlg::jobFinished, [&dlg] {
        Ready();
        const QByteArray line = dlg.StatusText().toUtf8() + "\n";
        (void)!::write(3, line.data(), static_cast<size_t>(line.size()));
      });
      standing = [] { return false; };
    }
    QTimer::singleShot(0, &dlg, act);
    auto* watch = new QTimer(&dlg);
    QObject::connect(watch, &QTimer::timeout, [standing, &dlg] {
      if (dlg.isVisible() && standing()) Ready();
    });
    watch->start(10);
  };
  return RunTomelet(qtArgc, argv, hooks);
}
