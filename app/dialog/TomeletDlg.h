#pragma once
// The main dialog: page list, conversion options, book metadata, status line, and
// the Start/Stop button that drives one conversion job on a worker thread.

#include <QDialog>
#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/AppSettings.h"
#include "app/ConversionJob.h"
#include "app/PageList.h"
#include "app/dialog/AlignMan.h"
#include "app/dialog/DialogPrompts.h"

class CStatusLine;
struct SControlEntry;
namespace tomelet {
class CStopSignals;
}
class QCheckBox;
class QComboBox;
class QHelpEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QScrollArea;
class QTreeWidget;

// Control ids of the dialog, as its resource numbers them.
enum ControlId {
  IDC_PAGE_LIST = 1000,
  IDC_START_STOP = 1001,
  IDC_DEST_FOLDER = 1002,
  IDC_BROWSE_DEST = 1003,
  IDC_OPEN_DEST = 1004,
  IDC_DEST_FILE = 1005,
  IDC_CLEAR_LIST = 1006,
  IDC_DELETE_SELECTED = 1007,
  IDC_ADD_FILES = 1008,
  IDC_STATUS = 1009,
  IDC_RESIZE_W = 1011,
  IDC_RESIZE_H = 1012,
  IDC_RESIZE = 1013,
  IDC_QUALITY_HDP = 1014,
  IDC_RESIZE_FILTER = 1015,
  IDC_HOME_PAGE = 1016,
  IDC_ENCRYPT = 1017,
  IDC_DIRECTION = 1018,
  IDC_INFO_COPYRIGHT = 1019,
  IDC_INFO_LINK = 1020,
  IDC_TITLE_PAGE_PATH = 1021,
  IDC_TITLE_PAGE_BROWSE = 1022,
  IDC_TITLE_PAGE = 1023,
  IDC_LAST_PAGE_PATH = 1024,
  IDC_LAST_PAGE_BROWSE = 1025,
  IDC_LAST_PAGE = 1026,
  IDC_INFO_TITLE = 1027,
  IDC_INFO_ISBN = 1028,
  IDC_INFO_WRITER = 1029,
  IDC_INFO_PUBLISHER = 1030,
  IDC_INFO_MAKER = 1031,
  IDC_INFO_GENRE = 1032,
  IDC_INFO_COMMENT = 1033,
  IDC_INFO_DATE = 1034,
  IDC_AUTO_FILE_NAME = 1035,
  IDC_CLEAR_BOOK_FIELDS = 1036,
  IDC_CLEAR_EXTRA_FIELDS = 1037,
  IDC_LOAD_INI = 1038,
  IDC_SAVE_INI = 1039,
  IDC_CLEAR_ON_DROP = 1040,
  IDC_ARCHIVE = 1041,
  IDC_SIZE_PRESETS = 1042,
  IDC_AUTO_FOLDER = 1043,
  IDC_CONVERT = 1044,
  IDC_QUALITY_JPG = 1045,
};

// Where the dialog keeps and puts things outside itself.
struct SDialogContext {
  SAppSettings* settings = nullptr;           // shared record; the dialog writes it back
  tomelet::ISettingsStore* store = nullptr;   // saved to when the dialog closes (may be null)
  IDialogPrompts* prompts = nullptr;          // questions, choosers, URL opener
  std::filesystem::path tempRoot;             // private folder: archive entries, job folders
  std::function<tomelet::SJobBackends()> jobBackends;  // empty: the libraries' own
};

class CTomeletDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kStatusClearMs = 5000;
  // How long an error of a running job holds the status line against its progress.
  static constexpr int kErrorHoldMs = 1500;
  // The dialog font of the original frame, and the room around and between its rows.
  static constexpr double kDialogFontPoints = 9.0;
  static constexpr int kGroupMargin = 6;
  static constexpr int kGroupSpacing = 4;
  static constexpr int kRowSpacing = 2;
  // The frame a window system puts around the dialog, guessed until it is shown.
  static constexpr QMargins kFrameGuess{8, 40, 8, 8};
  // After the window is shown, how long a window system may take to put its frame
  // around it (until then no frame means none yet), and how long it is watched for.
  static constexpr int kFrameWaitMs = 1000;
  static constexpr int kFrameWatchMs = 3000;
  static const char* const kHomePageUrl;
  // Room a tooltip takes around its text, and keeps from the screen's edges.
  static constexpr int kToolTipFrame = 24;

  explicit CTomeletDlg(const SDialogContext& context, QWidget* parent = nullptr);
  ~CTomeletDlg() override;

  QWidget* Control(int id) const;
  bool IsBusy() const { return busy_; }
  const tomelet::CPageList& Pages() const { return pages_; }
  // The whole status text (the line itself may show it shortened).
  QString StatusText() const;
  bool IsStatusTimerActive() const { return statusTimer_.isActive(); }
  int StatusTimerRemainingMs() const { return statusTimer_.remainingTime(); }
  void SetStatusClearMsForTest(int ms) { statusClearMs_ = ms; }
  void SetErrorHoldMsForTest(int ms) { errorHoldMs_ = ms; }
  const GAlignMan& AlignMan() const { return alignMan_; }
  // The window system's frame the window was last fitted to the screen with.
  QMargins FittedFrame() const { return fittedFrame_; }
  // Runs in every fit of the shown window between the request for its size and the
  // requests for its place, as a dialog held up there would.
  void SetBetweenSizeAndPlaceForTest(std::function<void()> hook) { betweenSizeAndPlace_ = std::move(hook); }
  // Takes a reading of the window system's frame as the frame watch takes one.
  void TakeFrameReadingForTest(const QMargins& frame) { TakeFrameReading(frame); }

  // Closes the dialog as closing it after a Stop does, once one of the stop signals
  // has come, whatever window is open: see EndOnStopSignal. A running job is given up
  // by the signal itself, before this thread hears of it.
  void CloseOnStopSignals(tomelet::CStopSignals& stopSignals);
  // Ends the dialog for a program that is being ended: every modal window and menu
  // that is open returns as a Cancel would, nothing is asked or started afterwards, a
  // running job stops and is waited for, but puts no book in place (an earlier book
  // stays); the settings are saved and the temporary files removed.
  void EndOnStopSignal();
  void CloseAbandoningJob();

  // Routines the handlers share.
  void SetStatusText(const QString& text);
  // A text that is not cleared after a while: it stays until another replaces it.
  void SetLastingStatusText(const QString& text);
  void UpdateControlStates(bool busy);
  void SetBusyState(bool enable);
  void ControlsToSettings();
  void ConversionToSettings();
  void BookInfoToControls();
  void SetDestFileName(const QString& text);
  void RefreshPageList();

  // Handlers.
  void OnStartStop();
  void OnAddFiles();
  void OnClearList();
  void OnDeleteSelected();
  void OnDropFiles(const QStringList& paths);
  void OnBrowseDestFolder();
  void OnOpenDestFolder();
  void OnHomePage();
  void OnTitlePageBrowse();
  void OnLastPageBrowse();
  void OnSizePresets();
  void OnLoadIni();
  void OnSaveIni();
  void OnClearBookFields();
  void OnClearExtraFields();

 signals:
  // After a job has ended and the dialog is idle again.
  void jobFinished(bool success);
  // Every text put on the status line, the empty one that clears it included.
  void statusTextSet(const QString& text);

 public slots:
  void done(int result) override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class CReporter;

  void BuildControls();
  QWidget* MakeControl(const SControlEntry& entry, int rowHeight);
  void InitListColumns();
  void InitLayout();
  void FitToScreen();
  void FollowFrame();
  void TakeFrameReading(const QMargins& frame);
  void FollowScreen(QScreen* screen);
  void SettingsToControls();
  void OnDestroy();
  void OnJobStatus(quint64 jobId, const QString& text);
  void OnJobControls(quint64 jobId, bool enabled);
  void OnJobFinished(quint64 jobId, const tomelet::SJobOutcome& outcome);
  void ShowJobControls();
  bool ShowToolTip(QWidget* widget, QHelpEvent* help);
  QString ChooseImageFile();

  QLineEdit* Edit(int id) const;
  QCheckBox* Check(int id) const;
  QComboBox* Combo(int id) const;
  QPushButton* Button(int id) const;
  bool IsChecked(int id) const;
  int ReadNumber(int id) const;
  void SetNumber(int id, int value);

  SDialogContext ctx_;
  SAppSettings& settings_;
  CClosablePrompts closablePrompts_;
  IDialogPrompts& prompts_;
  GAlignMan alignMan_;
  tomelet::CPageList pages_;
  std::map<int, QWidget*> controls_;
  QTreeWidget* list_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QMargins fittedFrame_ = kFrameGuess;
  bool frameKnown_ = false;
  std::function<void()> betweenSizeAndPlace_;
  QTimer frameWatch_;
  QElapsedTimer sinceShown_;
  QMetaObject::Connection screenMoved_, screenAreaChanged_;
  CStatusLine* status_ = nullptr;
  QTimer statusTimer_;
  int statusClearMs_ = kStatusClearMs;
  QTimer errorHold_;
  int errorHoldMs_ = kErrorHoldMs;
  QString heldBack_;  // the job's latest text while an error holds the line

  bool busy_ = false;
  QPointer<QWidget> focusBeforeJob_;
  bool destroyed_ = false;
  bool jobBinding_ = false;
  std::filesystem::path target_;
  QElapsedTimer elapsed_;
  quint64 jobId_ = 0;
  std::unique_ptr<CReporter> reporter_;
  std::unique_ptr<tomelet::CConversionJob> job_;
};
