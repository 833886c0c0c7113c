// The real prompts: message boxes, the popup menu and a file dialog, answered by a
// timer that finds the open window, as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tests/app/dialog/DialogTestSupport.h"

namespace {

// Calls answer with the first modal window (or popup) that opens.
void AnswerNext(std::function<bool(QWidget*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (w && answer(w)) timer->deleteLater(), timer->stop();
  });
  timer->start();
}

}  // namespace

TEST_F(DialogTest, RealMessageBoxesShowCaptionTextAndButtons) {
  CQtDialogPrompts prompts;
  QString caption, text;
  int buttons = 0;
  bool yesIsDefault = false;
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

  for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
    AnswerNext([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return false;
      buttons = int(box->standardButtons());
      yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
      box->button(answer)->click();
      return true;
    });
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
    menu->setActiveAction(menu->actions().at(2));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
    return true;
  });
  EXPECT_EQ(prompts.ChooseFromMenu(nullptr, items, QPoint(10, 10)), 2);
  AnswerNext([&](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu) return false;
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
    dlg->setDirectory(QPathOf(root_));
    dlg->selectFile("meta");
    QMetaObject::invokeMethod(dlg, "accept");
    return true;
  });
  const QString chosen = prompts.ChooseSaveFile(nullptr, "Ini file (*.ini)", "ini");
  EXPECT_EQ(chosen, QPathOf(root_ / "meta.ini"));
  EXPECT_EQ(filters, QStringList({"Ini file (*.ini)"}));
}
