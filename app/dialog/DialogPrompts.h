#pragma once
// Everything the dialog asks the user or hands to the desktop goes through this
// interface, so tests can answer the questions and record what would have opened.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

class IDialogPrompts {
 public:
  virtual ~IDialogPrompts() = default;

  // An information box with an OK button.
  virtual void Message(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A Yes/No question; true only for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
  // File choosers; an empty result (or list) means cancelled. Filters are Qt filter
  // strings separated by ";;", the first one selected. The several-files chooser opens
  // in startFolder (the working folder when it is empty).
  virtual QStringList ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& startFolder) = 0;
  virtual QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) = 0;
  virtual QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) = 0;
  virtual QString ChooseFolder(QWidget* parent, const QString& caption, const QString& initial) = 0;
  // A popup menu at a global position; the index of the chosen item, or -1.
  virtual int ChooseFromMenu(QWidget* parent, const QStringList& items, const QPoint& globalPos) = 0;
  // Hands a URL (a file:// folder or the home page) to the desktop.
  virtual void OpenUrl(const QUrl& url) = 0;
};

// The real thing: message boxes, file dialogs, a popup menu, QDesktopServices.
class CQtDialogPrompts : public IDialogPrompts {
 public:
  void Message(QWidget* parent, const QString& caption, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override;
  QStringList ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& startFolder) override;
  QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString ChooseFolder(QWidget* parent, const QString& caption, const QString& initial) override;
  int ChooseFromMenu(QWidget* parent, const QStringList& items, const QPoint& globalPos) override;
  void OpenUrl(const QUrl& url) override;
};

// Forwards to other prompts until Close; from then on shows nothing and answers every
// question as a Cancel would: the program is being ended, and a window opened then
// would hold its end up.
class CClosablePrompts : public IDialogPrompts {
 public:
  explicit CClosablePrompts(IDialogPrompts& inner) : inner_(inner) {}
  void Close() { closed_ = true; }
  bool IsClosed() const { return closed_; }

  void Message(QWidget* parent, const QString& caption, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override;
  QStringList ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& startFolder) override;
  QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString ChooseFolder(QWidget* parent, const QString& caption, const QString& initial) override;
  int ChooseFromMenu(QWidget* parent, const QStringList& items, const QPoint& globalPos) override;
  void OpenUrl(const QUrl& url) override;

 private:
  IDialogPrompts& inner_;
  bool closed_ = false;
};

// Ends every modal window and popup menu that is open, other than except, as a Cancel
// would: each returns from its own event loop once control gets back to it.
void CancelOpenPrompts(const QWidget* except);
