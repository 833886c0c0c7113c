// The real prompts: message boxes, the popup menu and a file dialog, answered by a
// timer that finds the open window, as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "app/dialog/QtKorean.h"
#include "tests/app/dialog/DialogTestSupport.h"

namespace {

// Calls answer with the first modal window (or popup) that opens, and again while that
// window stays open: a file dialog may keep itself open against an answer. One that
// will not close is rejected after a while, so that the test fails instead of hanging.
void AnswerNext(std::function<bool(QWidget*)> answer) {
  // yet marks that answer has taken a window. window is a QPointer, so it turns null once that
  // window is deleted. since counts the time from that first answer.
  struct SAnswered {
    bool yet = false;
    QPointer<QWidget> window;
    QElapsedTimer since;
  };
  // Owned by the application, so that one still waiting for its last tick goes too.
  auto* timer = new QTimer(QCoreApplication::instance());
  // The prompt call under test blocks in its own modal loop. This timer keeps firing inside that
  // loop every 10 ms.
  timer->setInterval(10);
  // Shared with the lambda's copies, so the state outlives AnswerNext's return and lasts as long
  // as the connection.
  auto answered = std::make_shared<SAnswered>();
  QObject::connect(timer, &QTimer::timeout, [timer, answer, answered] {
    // Stops once the answered window is deleted or hidden. deleteLater is used because the timer
    // is still inside its own timeout handler.
    if (answered->yet && (!answered->window || !answered->window->isVisible())) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    // A QMenu shows as a popup, not a modal widget, so popups are looked for first.
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    // Before the first answer, any window is tried. After it, only that window counts, and a later
    // prompt is left for the next AnswerNext.
    if (!w || (answered->yet && w != answered->window)) return;
    // Answered at 0 ms and still visible after 10000 ms: a failure is recorded and the window is
    // closed. The next tick then finds it hidden and stops.
    if (answered->yet && answered->since.elapsed() > 10000) {
      ADD_FAILURE() << "the window stayed open against its answer";
      w->close();
      return;
    }
    // answer returns false for a window of a kind it does not expect, so that window is tried
    // again on later ticks. A window that takes an answer is answered again on each tick for as
    // long as it stays open.
    if (answer(w) && !answered->yet) {
      answered->yet = true;
      answered->window = w;
      answered->since.start();
    }
  });
  timer->start();
}

// Names a file in a file dialog as a user types it. (selectFile() leaves the name
// alone while the name edit has the focus.)
void TypeFileName(QFileDialog* dlg, const QString& name) {
  if (QWidget* focus = dlg->focusWidget()) focus->clearFocus();
  dlg->selectFile(name);
}

}  // namespace

TEST_F(DialogTest, RealMessageBoxesShowCaptionTextAndButtons) {
  CQtDialogPrompts prompts;
  QString caption, text;
  int buttons = 0;
  bool yesIsDefault = false;
  // The lambda captures by reference. Message returns only after the click closes the box, so the
  // fields are filled before they are checked.
  AnswerNext([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    caption = box->windowTitle();
    text = box->text();
    buttons = int(box->standardButtons());
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  prompts.Message(nullptr, "Tomelet", "변환할 파일이 없습니다. 목록에 추가해 주셈");
  EXPECT_EQ(caption, "Tomelet");
  EXPECT_EQ(text, "변환할 파일이 없습니다. 목록에 추가해 주셈");
  EXPECT_EQ(buttons, int(QMessageBox::Ok));

  // A new AnswerNext for each answer, since each timer stops once its box has closed.
  for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
    AnswerNext([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return false;
      buttons = int(box->standardButtons());
      yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
      box->button(answer)->click();
      return true;
    });
    // AskYesNo returns true only for Yes.
    EXPECT_EQ(prompts.AskYesNo(nullptr, "Tomelet", "덮어쓸까요?"), answer == QMessageBox::Yes);
    EXPECT_EQ(buttons, int(QMessageBox::Yes | QMessageBox::No));
    EXPECT_TRUE(yesIsDefault);
  }
}

TEST_F(DialogTest, RealPresetMenuReturnsTheChosenIndex) {
  CQtDialogPrompts prompts;
  const QStringList items{"640x480", "800x600", "1024x768"};
  AnswerNext([&](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu) return false;
    // Makes the third item active, then presses Return as a user would. ChooseFromMenu counts from
    // 0, so it returns 2.
    menu->setActiveAction(menu->actions().at(2));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
    return true;
  });
  EXPECT_EQ(prompts.ChooseFromMenu(nullptr, items, QPoint(10, 10)), 2);
  AnswerNext([&](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu) return false;
    // The menu is closed with no item chosen, so the result is -1.
    menu->close();
    return true;
  });
  EXPECT_EQ(prompts.ChooseFromMenu(nullptr, items, QPoint(10, 10)), -1);
}

TEST_F(DialogTest, RealSaveDialogAddsTheDefaultSuffix) {
  CQtDialogPrompts prompts;
  QStringList filters;
  AnswerNext([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    if (!dlg) return false;
    filters = dlg->nameFilters();
    // With the folder set to root_, the bare name "meta" plus the suffix "ini" gives
    // root_/meta.ini.
    dlg->setDirectory(QPathOf(root_));
    TypeFileName(dlg, "meta");
    QMetaObject::invokeMethod(dlg, "accept");
    return true;
  });
  const QString chosen = prompts.ChooseSaveFile(nullptr, "Ini file (*.ini)", "ini");
  EXPECT_EQ(chosen, QPathOf(root_ / "meta.ini"));
  EXPECT_EQ(filters, QStringList({"Ini file (*.ini)"}));
}

TEST_F(DialogTest, RealAddFilesChooserOpensInTheGivenFolder) {
  CQtDialogPrompts prompts;
  const auto folder = MakeFolder("recent");
  const QString page = QPathOf(MakeFile("recent/p1.jpg"));
  QString shownFolder;
  AnswerNext([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    if (!dlg) return false;
    // Read before the name is typed, so it records the folder the chooser opened in.
    shownFolder = dlg->directory().absolutePath();
    TypeFileName(dlg, page);
    QMetaObject::invokeMethod(dlg, "accept");
    return true;
  });
  // The folder is passed with a trailing "/". The chooser shows it without one.
  EXPECT_EQ(prompts.ChooseOpenFiles(nullptr, "Image Files (*.jpg)", QPathOf(folder) + "/"), QStringList({page}));
  EXPECT_EQ(shownFolder, QPathOf(folder));
}

// Qt's own boxes and choosers speak Korean like the dialog.
TEST_F(DialogTest, QtStandardButtonsSpeakKorean) {
  const QString catalog = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ko.qm";
  // Skipped, not failed, on systems without Qt's Korean catalogue.
  if (!QFileInfo::exists(catalog)) GTEST_SKIP() << catalog.toStdString() << " missing (qt6-translations-l10n)";
  QTranslator* korean = InstallQtKoreanTranslations(*QCoreApplication::instance());
  ASSERT_NE(korean, nullptr);
  CQtDialogPrompts prompts;
  QStringList texts;
  AnswerNext([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    texts << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();
    box->button(QMessageBox::No)->click();
    return true;
  });
  prompts.AskYesNo(nullptr, "Tomelet", "덮어쓸까요?");
  AnswerNext([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    texts << box->button(QMessageBox::Ok)->text();
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  prompts.Message(nullptr, "Tomelet", "열기 실패...");
  AnswerNext([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    if (!dlg) return false;
    auto* buttons = dlg->findChild<QDialogButtonBox*>();
    texts << buttons->button(QDialogButtonBox::Open)->text() << buttons->button(QDialogButtonBox::Cancel)->text();
    // Dismissed as Cancel; the ChooseOpenFiles result is not checked.
    dlg->reject();
    return true;
  });
  prompts.ChooseOpenFiles(nullptr, "Image Files (*.jpg)", QString());
  // Removed and deleted again, so later tests see Qt's untranslated texts.
  QCoreApplication::removeTranslator(korean);
  delete korean;
  // The texts in the order they were collected: Yes, No, Ok, Open, Cancel.
  EXPECT_EQ(texts, QStringList({"예(&Y)", "아니요(&N)", "확인", "열기(&O)", "취소"}));
}
