#include "app/dialog/TomeletDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "app/Files.h"
#include "app/NameTexts.h"
#include "platform/Text.h"
#include "app/Ini.h"
#include "app/JobReporter.h"
#include "app/StartChecks.h"
#include "app/dialog/BuildDate.h"
#include "app/dialog/ControlTable.h"
#include "app/dialog/DialogPrompts.h"
#include "app/dialog/FileFilter.h"
#include "app/dialog/StatusLine.h"
#include "app/dialog/ToolTipText.h"
#include "app/dialog/WindowFit.h"
#include "platform/Path.h"
#include "platform/StopSignals.h"

using namespace tomelet;

const char* const CTomeletDlg::kHomePageUrl = "https://tomelet.github.io/";

namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
std::u16string U(const QString& text) { return text.toStdU16String(); }
std::filesystem::path PathOf(const QString& text) { return PathFromUtf16(U(text)); }

const char16_t kImagePatterns[] =
    u"*.jpg;*.jpe;*.jpeg;*.gif;*.png;*.dng;*.bmp;*.tif;*.tiff;*.tga;*.jp2;*.jpc;*.j2k;*.j2c;*.psd;*.wdp;*.hdp;";

QString AddFilesFilter() {
  const QString pages = Q(kImagePatterns) + QStringLiteral(";*.zip;");
  return QtFilterFromWindows({{QStringLiteral("Image Files(") + pages + u')', pages},
                              {QStringLiteral("All Files"), QStringLiteral("*.*")}});
}

QString ImageFileFilter() {
  const QString images = Q(kImagePatterns);
  return QtFilterFromWindows({{QStringLiteral("Image Files(") + images + u')', images},
                              {QStringLiteral("All Files"), QStringLiteral("*.*")}});
}

QString IniFilter() { return QtFilterFromBarList(QStringLiteral("Ini file(*.ini)|*.ini||")); }

struct SizePreset {
  int width, height;
};
constexpr SizePreset kSizePresets[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 1024},
                                       {1600, 1200}, {1920, 1440}, {2560, 1920}};

// The metadata keys of the ini file beside the settings they fill, in stored order.
const char16_t* const kInfoKeys[10] = {u"TITLE", u"ISBN",      u"WRITER", u"PUBLISHER", u"DATE",
                                       u"GENRE", u"COPYRIGHT", u"LINK",   u"MAKER",     u"COMMENT"};
const int kInfoEdits[10] = {IDC_INFO_TITLE, IDC_INFO_ISBN,      IDC_INFO_WRITER, IDC_INFO_PUBLISHER,
                            IDC_INFO_DATE,  IDC_INFO_GENRE,     IDC_INFO_COPYRIGHT, IDC_INFO_LINK,
                            IDC_INFO_MAKER, IDC_INFO_COMMENT};

// The controls a running job must not change, in the order they are switched.
const int kBusyControls[] = {IDC_CONVERT,        IDC_DEST_FOLDER,      IDC_DEST_FILE,       IDC_BROWSE_DEST,
                             IDC_ADD_FILES,      IDC_CLEAR_LIST,       IDC_DELETE_SELECTED, IDC_LOAD_INI,
                             IDC_SAVE_INI,       IDC_DIRECTION,        IDC_INFO_TITLE,      IDC_INFO_ISBN,
                             IDC_INFO_WRITER,    IDC_INFO_PUBLISHER,   IDC_INFO_DATE,       IDC_INFO_GENRE,
                             IDC_INFO_COPYRIGHT, IDC_INFO_LINK,        IDC_INFO_MAKER,      IDC_INFO_COMMENT,
                             IDC_CLEAR_BOOK_FIELDS, IDC_CLEAR_EXTRA_FIELDS, IDC_TITLE_PAGE_BROWSE,
                             IDC_LAST_PAGE_BROWSE, IDC_AUTO_FILE_NAME, IDC_AUTO_FOLDER,   IDC_CLEAR_ON_DROP,
                             IDC_ENCRYPT,        IDC_TITLE_PAGE,       IDC_LAST_PAGE,       IDC_ARCHIVE,
                             IDC_SIZE_PRESETS};

// Leading sign and digits as a signed 32-bit number (clamped); 0 when there is none.
int ParseLeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  long long value = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    value = value * 10 + (t[i].unicode() - u'0');
    if (value > INT_MAX) value = INT_MAX + 1LL;
  }
  if (negative) value = -value;
  return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// An edit for a number that never grows narrower than its widest number: a frame
// squeezed on a small screen would otherwise hide the leading digits.
class CNumberEdit : public QLineEdit {
 public:
  // The widest number the fields are made for: a box side of six digits.
  static constexpr int kDigits = 6;
  using QLineEdit::QLineEdit;

  QSize minimumSizeHint() const override {
    // The edit's own least size holds one character of the font's widest; the digits,
    // the room the edit keeps beside its text and the cursor take that one's place.
    QSize size = QLineEdit::minimumSizeHint();
    const QFontMetrics fm = fontMetrics();
    int digit = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c) digit = std::max(digit, fm.horizontalAdvance(QChar(c)));
    size.rwidth() += digit * kDigits + kTextRoom - fm.maxWidth();
    return size;
  }

 private:
  static constexpr int kTextRoom = 2 * 2 + 2;  // the edit's margin on both sides, the cursor
};

}  // namespace

// Forwards the worker's calls to the dialog thread as queued calls, tagged with the
// job they belong to so that a call from an older job is dropped.
class CTomeletDlg::CReporter : public IJobReporter {
 public:
  explicit CReporter(CTomeletDlg* dlg) : dlg_(dlg) {}
  void SetJobId(quint64 id) { id_ = id; }

  void SetStatusText(const std::u16string& text) override {
    const quint64 id = id_;
    const QString t = Q(text);
    QMetaObject::invokeMethod(dlg_, [d = dlg_, id, t] { d->OnJobStatus(id, t); }, Qt::QueuedConnection);
  }
  void SetControlsEnabled(bool enabled) override {
    const quint64 id = id_;
    QMetaObject::invokeMethod(dlg_, [d = dlg_, id, enabled] { d->OnJobControls(id, enabled); },
                              Qt::QueuedConnection);
  }
  void Finished(const SJobOutcome& outcome) override {
    const quint64 id = id_;
    QMetaObject::invokeMethod(dlg_, [d = dlg_, id, outcome] { d->OnJobFinished(id, outcome); },
                              Qt::QueuedConnection);
  }

 private:
  CTomeletDlg* dlg_;
  std::atomic<quint64> id_{0};
};

CTomeletDlg::CTomeletDlg(const SDialogContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(context),
      settings_(*context.settings),
      closablePrompts_(*context.prompts),
      prompts_(closablePrompts_),
      pages_(context.tempRoot / "tomelet"),
      reporter_(std::make_unique<CReporter>(this)),
      job_(std::make_unique<CConversionJob>(*reporter_)) {
  pages_.onMessage = [this](const std::u16string& text) { prompts_.Message(this, Q(kAppCaption), Q(text)); };
  pages_.onStatus = [this](const std::u16string& text) { SetStatusText(Q(text)); };
  statusTimer_.setSingleShot(true);
  statusTimer_.setTimerType(Qt::PreciseTimer);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { SetStatusText(QString()); });
  frameWatch_.setInterval(50);
  connect(&frameWatch_, &QTimer::timeout, this, &CTomeletDlg::FollowFrame);
  errorHold_.setSingleShot(true);
  errorHold_.setTimerType(Qt::PreciseTimer);
  connect(&errorHold_, &QTimer::timeout, this, [this] {
    if (busy_ && !heldBack_.isEmpty()) SetStatusText(heldBack_);
    heldBack_.clear();
  });

  BuildControls();
  setWindowTitle(QStringLiteral("Tomelet (베타) - %1").arg(FormatBuildDate()));
  setAcceptDrops(true);
  InitListColumns();
  SettingsToControls();
  UpdateControlStates(false);
  InitLayout();
}

CTomeletDlg::~CTomeletDlg() {
  // The worker must be gone before the reporter it calls and the widgets its calls reach.
  // A dialog that goes while its job runs is a program being ended: no book is put
  // in place.
  if (job_) {
    job_->Abandon();
    job_->Wait();
  }
  job_.reset();
}

// ---------------------------------------------------------------------------
// Controls

QWidget* CTomeletDlg::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}
QLineEdit* CTomeletDlg::Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }
QCheckBox* CTomeletDlg::Check(int id) const { return qobject_cast<QCheckBox*>(Control(id)); }
QComboBox* CTomeletDlg::Combo(int id) const { return qobject_cast<QComboBox*>(Control(id)); }
QPushButton* CTomeletDlg::Button(int id) const { return qobject_cast<QPushButton*>(Control(id)); }
bool CTomeletDlg::IsChecked(int id) const { return Check(id)->isChecked(); }
int CTomeletDlg::ReadNumber(int id) const { return ParseLeadingNumber(Edit(id)->text()); }
void CTomeletDlg::SetNumber(int id, int value) { Edit(id)->setText(QString::number(value)); }
QString CTomeletDlg::StatusText() const { return status_->FullText(); }

void CTomeletDlg::BuildControls() {
  // The 9-point dialog font, whatever size the desktop uses: the frame is measured for it.
  QFont dialogFont = font();
  dialogFont.setPointSizeF(kDialogFontPoints);
  setFont(dialogFont);
  // One row of a group is as tall as a line edit; buttons in such rows keep to it.
  const int rowHeight = QLineEdit(this).sizeHint().height();
  // Made first, inside the window, so that the controls keep their order as they move in.
  auto* content = new QWidget(this);

  const std::span<const SControlGroup> groups = ControlGroups();
  std::vector<QGridLayout*> grids(groups.size(), nullptr);
  std::vector<QGroupBox*> frames(groups.size(), nullptr);
  // A group's grid and frame are made when its first control comes, so that every
  // widget is made in the table's order.
  auto gridOf = [&](int group) {
    if (grids[group]) return grids[group];
    const SControlGroup& g = groups[group];
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(g.columnSpacing);
    if (g.title) {
      // Little room around the rows, so the frame fits a small screen.
      frames[group] = new QGroupBox(Q(g.title), this);
      frames[group]->setLayout(grid);
      grid->setContentsMargins(kGroupMargin, 0, kGroupMargin, kGroupMargin / 2);
      grid->setVerticalSpacing(kRowSpacing);
    } else {
      grid->setVerticalSpacing(kGroupSpacing);
    }
    grids[group] = grid;
    return grid;
  };

  // Controls that share a cell stand on one line in it.
  using Cell = std::tuple<int, int, int>;
  std::map<Cell, int> sharing;
  for (const SControlEntry& c : ControlEntries()) ++sharing[{c.group, c.row, c.column}];
  std::map<Cell, QHBoxLayout*> lines;
  std::set<QHBoxLayout*> widened;
  for (const SControlEntry& c : ControlEntries()) {
    QGridLayout* grid = gridOf(c.group);
    QWidget* w = MakeControl(c, rowHeight);
    const Cell cell{c.group, c.row, c.column};
    const bool wide = (c.fit & kFitWide) != 0;
    if (sharing[cell] == 1) {
      grid->addWidget(w, c.row, c.column, c.rows, c.columns);
      if (wide) grid->setColumnStretch(c.column, 1);
      if (c.kind == ControlKind::List) grid->setRowStretch(c.row, 1);
      continue;
    }
    QHBoxLayout*& line = lines[cell];
    if (!line) {
      line = new QHBoxLayout;
      line->setSpacing(groups[c.group].columnSpacing);
      grid->addLayout(line, c.row, c.column, c.rows, c.columns);
    }
    if (c.fit & kFitGap) line->addSpacing(kGroupMargin * 2);
    line->addWidget(w, wide ? 1 : 0);
    if (wide) widened.insert(line);
  }
  // A line with nothing to widen keeps its controls at its start.
  for (const auto& [cell, line] : lines)
    if (!widened.count(line)) line->addStretch(1);

  // The groups stacked on the two sides; a side whose groups take no free height keeps
  // them at its top.
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  for (QVBoxLayout* side : {left, right}) {
    const bool rightSide = side == right;
    side->setSpacing(kGroupSpacing);
    bool stretches = false;
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].rightSide != rightSide || !grids[i]) continue;
      if (frames[i]) side->addWidget(frames[i], groups[i].stretch);
      else side->addLayout(grids[i], groups[i].stretch);
      stretches = stretches || groups[i].stretch > 0;
    }
    if (!stretches) side->addStretch(1);
  }
  auto* top = new QHBoxLayout(content);
  top->setContentsMargins(kGroupSpacing, kGroupSpacing, kGroupSpacing, kGroupSpacing);
  top->setSpacing(kGroupMargin);
  top->addLayout(left, 0);
  top->addLayout(right, 1);
  // On a screen too small for them the controls scroll inside the window; where they
  // fit, the area shows neither frame nor bars.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(content);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(scroll_);

  // Drops anywhere on the dialog are page drops: no child takes them for itself.
  // Alt with a character key is watched for on every child (see eventFilter).
  for (QWidget* w : findChildren<QWidget*>()) {
    w->setAcceptDrops(false);
    w->installEventFilter(this);
  }

  connect(Button(IDC_START_STOP), &QPushButton::clicked, this, &CTomeletDlg::OnStartStop);
  connect(Button(IDC_ADD_FILES), &QPushButton::clicked, this, &CTomeletDlg::OnAddFiles);
  connect(Button(IDC_CLEAR_LIST), &QPushButton::clicked, this, &CTomeletDlg::OnClearList);
  connect(Button(IDC_DELETE_SELECTED), &QPushButton::clicked, this, &CTomeletDlg::OnDeleteSelected);
  connect(Button(IDC_BROWSE_DEST), &QPushButton::clicked, this, &CTomeletDlg::OnBrowseDestFolder);
  connect(Button(IDC_OPEN_DEST), &QPushButton::clicked, this, &CTomeletDlg::OnOpenDestFolder);
  connect(Button(IDC_HOME_PAGE), &QPushButton::clicked, this, &CTomeletDlg::OnHomePage);
  connect(Button(IDC_TITLE_PAGE_BROWSE), &QPushButton::clicked, this, &CTomeletDlg::OnTitlePageBrowse);
  connect(Button(IDC_LAST_PAGE_BROWSE), &QPushButton::clicked, this, &CTomeletDlg::OnLastPageBrowse);
  connect(Button(IDC_SIZE_PRESETS), &QPushButton::clicked, this, &CTomeletDlg::OnSizePresets);
  connect(Button(IDC_LOAD_INI), &QPushButton::clicked, this, &CTomeletDlg::OnLoadIni);
  connect(Button(IDC_SAVE_INI), &QPushButton::clicked, this, &CTomeletDlg::OnSaveIni);
  connect(Button(IDC_CLEAR_BOOK_FIELDS), &QPushButton::clicked, this, &CTomeletDlg::OnClearBookFields);
  connect(Button(IDC_CLEAR_EXTRA_FIELDS), &QPushButton::clicked, this, &CTomeletDlg::OnClearExtraFields);

  // Option controls: their setting follows at once.
  connect(Check(IDC_RESIZE), &QCheckBox::clicked, this, [this](bool on) {
    settings_.bImageResize = on;
    UpdateControlStates(false);
  });
  connect(Combo(IDC_RESIZE_FILTER), &QComboBox::activated, this, [this](int index) {
    settings_.nImageResizeFilter = ComboOrDefault(index, kFilterBicubic, IsValidFilter);
  });
  connect(Check(IDC_TITLE_PAGE), &QCheckBox::clicked, this, [this](bool on) {
    settings_.bInsertTitlePage = on;
    UpdateControlStates(false);
  });
  connect(Check(IDC_LAST_PAGE), &QCheckBox::clicked, this, [this](bool on) {
    settings_.bInsertLastPage = on;
    UpdateControlStates(false);
  });
  connect(Check(IDC_ENCRYPT), &QCheckBox::clicked, this, [this](bool on) { settings_.bEncryptFile = on; });
  for (int id : {IDC_CLEAR_ON_DROP, IDC_AUTO_FILE_NAME, IDC_AUTO_FOLDER})
    connect(Check(id), &QCheckBox::clicked, this, [this] { ControlsToSettings(); });
  connect(Check(IDC_ARCHIVE), &QCheckBox::clicked, this, [this](bool on) {
    settings_.bArchiveZBK = on;
    UpdateControlStates(false);
  });
  connect(Combo(IDC_CONVERT), &QComboBox::activated, this, [this] {
    ControlsToSettings();
    UpdateControlStates(false);
  });
}

QWidget* CTomeletDlg::MakeControl(const SControlEntry& entry, int rowHeight) {
  QWidget* w = nullptr;
  switch (entry.kind) {
    case ControlKind::Static:
      return new QLabel(Q(entry.text), this);
    case ControlKind::Edit:
    case ControlKind::Digits: {
      QLineEdit* e = entry.kind == ControlKind::Digits ? new CNumberEdit(this) : new QLineEdit(this);
      if (entry.kind == ControlKind::Digits) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setMaximumWidth(std::max(fontMetrics().horizontalAdvance(u'0') * CNumberEdit::kDigits + 12,
                                    e->minimumSizeHint().width()));
      }
      w = e;
      break;
    }
    case ControlKind::Button: {
      auto* b = new QPushButton(Q(entry.text), this);
      // Enter must never press a button: no button becomes the dialog's default.
      b->setAutoDefault(false);
      b->setDefault(false);
      b->setMaximumHeight(rowHeight);
      w = b;
      break;
    }
    case ControlKind::Check:
      w = new QCheckBox(Q(entry.text), this);
      break;
    case ControlKind::Combo: {
      auto* c = new QComboBox(this);
      for (const SComboItems& combo : ComboItems())
        if (combo.id == entry.id)
          for (const char16_t* item : combo.items) c->addItem(Q(item));
      w = c;
      break;
    }
    case ControlKind::List:
      w = list_ = new QTreeWidget(this);
      break;
    case ControlKind::Status:
      w = status_ = new CStatusLine(this);
      status_->setMinimumWidth(200);
      status_->setFrameShape(QFrame::StyledPanel);
      break;
  }
  w->setObjectName(QStringLiteral("ctl%1").arg(entry.id));
  controls_[entry.id] = w;
  if (entry.fit & kFitNarrow) w->setMaximumWidth(rowHeight + 8);
  if (entry.fit & kFitTall) {
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    w->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  if (entry.fit & kFitLarge) {
    w->setMaximumHeight(QWIDGETSIZE_MAX);
    w->setMinimumHeight(rowHeight * 3 / 2);
  }
  return w;
}

void CTomeletDlg::InitListColumns() {
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("파일명"), QStringLiteral("크기")});
  list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 200);
  list_->setColumnWidth(1, 100);
  // The name takes the width the size leaves. Names that share a long folder differ at
  // their end, so a long one gives way in its middle; its row's tooltip is all of it.
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSortingEnabled(false);
  list_->setMinimumSize(340, 200);
}

void CTomeletDlg::InitLayout() {
  FitToScreen();
  scroll_->widget()->layout()->activate();
  alignMan_.window = this;
  alignMan_.isRoot = true;
  GAlignMan::AddItem(&alignMan_, nullptr, 1, list_->mapTo(this, QPoint(0, 0)).y(), 10, 0);
  GAlignMan::AddItem(&alignMan_, list_, 4, 0, 0, 10);
}

// A fixed frame: the size the controls ask for, as far as the screen's free area takes
// it with the window system's frame around it; the frame lies inside that area.
void CTomeletDlg::FitToScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QWidget* content = scroll_->widget();
  SWindowFitInput in;
  in.natural = content->sizeHint();
  in.least = content->minimumSizeHint().expandedTo(content->minimumSize());
  in.bars = QSize(scroll_->verticalScrollBar()->sizeHint().width(),
                  scroll_->horizontalScrollBar()->sizeHint().height());
  in.area = screen->availableGeometry();
  in.frame = fittedFrame_;
  in.frameTopLeft = pos();
  in.scale = screen->devicePixelRatio();
  in.origin = screen->geometry().topLeft();
  const SWindowFit fit = FitWindow(in);
  if (fit.size != size() || minimumSize() != maximumSize()) setFixedSize(fit.size);
  if (!isVisible()) return;
  if (betweenSizeAndPlace_) betweenSizeAndPlace_();
  // A new size goes out with the window's last known place as its inside's, and that
  // may be a place asked for the frame before the window system answered: a window
  // manager that takes it alone puts the inside there and the title bar above it, and
  // takes the same place asked for the frame again for no move. So the inside's place
  // within the frame is asked for first, then the frame's, which a window manager keeps
  // whatever it knows of the frame; the two differ wherever there is a frame, so the
  // last one stays however the window manager took the ones before.
  const QPoint inside = fit.frameTopLeft + QPoint(fittedFrame_.left(), fittedFrame_.top());
  windowHandle()->setGeometry(QRect(inside, fit.size));
  windowHandle()->setFramePosition(fit.frameTopLeft);
}

// Fits the window again when the window system's frame differs from the one it was
// fitted with. A window system puts its frame around the window a while after it is
// shown, and tells of it by no event of its own: until then the window has none, and
// only after a while does none mean that it gets none.
void CTomeletDlg::FollowFrame() {
  const QWindow* window = windowHandle();
  // The window is moved into place before it is shown.
  if (!window || !isVisible() || !sinceShown_.isValid()) return;
  TakeFrameReading(window->frameMargins());
}

void CTomeletDlg::TakeFrameReading(const QMargins& frame) {
  // While a window manager puts its frame around the window, the frame can read for a
  // moment as the difference between a frame not yet grown and the window: no frame
  // has a side below 0, so such a reading is waited out.
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return;
  const qint64 shown = sinceShown_.elapsed();
  if (frame.isNull() && shown < kFrameWaitMs) return;
  if (!frame.isNull() || shown >= kFrameWatchMs) frameWatch_.stop();
  if (frameKnown_ && frame == fittedFrame_) return;
  frameKnown_ = true;
  fittedFrame_ = frame;
  FitToScreen();
}

// Fits the window again when its screen, or the free area of it, changes.
void CTomeletDlg::FollowScreen(QScreen* screen) {
  disconnect(screenMoved_);
  disconnect(screenAreaChanged_);
  if (screen) {
    screenMoved_ = connect(screen, &QScreen::geometryChanged, this, [this] { FitToScreen(); });
    screenAreaChanged_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitToScreen(); });
  }
  FitToScreen();
}

void CTomeletDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window restored by the window system stays where the user left it.
  if (event->spontaneous()) return;
  if (!screenMoved_) {
    connect(windowHandle(), &QWindow::screenChanged, this, &CTomeletDlg::FollowScreen);
    FollowScreen(windowHandle()->screen());
  }
  sinceShown_.start();
  frameWatch_.start();
  QMetaObject::invokeMethod(this, [this] { FollowFrame(); }, Qt::QueuedConnection);
}

bool CTomeletDlg::event(QEvent* event) {
  // The window system moves the window as it puts its frame around it or changes it.
  if (event->type() == QEvent::Move || event->type() == QEvent::ActivationChange) FollowFrame();
  return QDialog::event(event);
}

void CTomeletDlg::SettingsToControls() {
  Edit(IDC_DEST_FOLDER)->setText(Q(settings_.sDestPathName));
  Edit(IDC_DEST_FILE)->setText(Q(settings_.sDestFileName));
  // An index outside the entries leaves the combo without a selection.
  auto select = [](QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1); };
  select(Combo(IDC_CONVERT), settings_.nImageConvert);
  SetNumber(IDC_QUALITY_JPG, settings_.nImageQualityJPG);
  SetNumber(IDC_QUALITY_HDP, settings_.nImageQualityHDP);
  Check(IDC_RESIZE)->setChecked(settings_.bImageResize != 0);
  SetNumber(IDC_RESIZE_W, settings_.nImageResizeW);
  SetNumber(IDC_RESIZE_H, settings_.nImageResizeH);
  select(Combo(IDC_RESIZE_FILTER), settings_.nImageResizeFilter);
  Check(IDC_AUTO_FILE_NAME)->setChecked(settings_.bAutoResultFileName != 0);
  Check(IDC_AUTO_FOLDER)->setChecked(settings_.bAutoResultFolderName != 0);
  Check(IDC_CLEAR_ON_DROP)->setChecked(settings_.bClearListWhenDropFile != 0);
  Check(IDC_ARCHIVE)->setChecked(settings_.bArchiveZBK != 0);
  BookInfoToControls();
  Check(IDC_TITLE_PAGE)->setChecked(settings_.bInsertTitlePage != 0);
  Edit(IDC_TITLE_PAGE_PATH)->setText(Q(settings_.sTitlePageImage));
  Check(IDC_LAST_PAGE)->setChecked(settings_.bInsertLastPage != 0);
  Edit(IDC_LAST_PAGE_PATH)->setText(Q(settings_.sLastPageImage));
  Check(IDC_ENCRYPT)->setChecked(settings_.bEncryptFile != 0);
}

void CTomeletDlg::BookInfoToControls() {
  QComboBox* dir = Combo(IDC_DIRECTION);
  const int d = settings_.nBookbindingDirection;
  dir->setCurrentIndex(d >= 0 && d < dir->count() ? d : -1);
  const auto texts = settings_.InfoTexts();
  for (int i = 0; i < 10; ++i) Edit(kInfoEdits[i])->setText(Q(*texts[i]));
}

void CTomeletDlg::ControlsToSettings() {
  settings_.sDestPathName = U(Edit(IDC_DEST_FOLDER)->text());
  settings_.sDestFileName = U(Edit(IDC_DEST_FILE)->text());
  settings_.nBookbindingDirection =
      ComboOrDefault(Combo(IDC_DIRECTION)->currentIndex(), kDirectionNone, IsValidDirection);
  settings_.sTitlePageImage = U(Edit(IDC_TITLE_PAGE_PATH)->text());
  settings_.sLastPageImage = U(Edit(IDC_LAST_PAGE_PATH)->text());
  settings_.bEncryptFile = IsChecked(IDC_ENCRYPT);
  const auto texts = settings_.InfoTexts();
  for (int i = 0; i < 10; ++i) *texts[i] = std::u16string(TrimWide(U(Edit(kInfoEdits[i])->text())));
  settings_.bAutoResultFileName = IsChecked(IDC_AUTO_FILE_NAME);
  settings_.bAutoResultFolderName = IsChecked(IDC_AUTO_FOLDER);
  settings_.bClearListWhenDropFile = IsChecked(IDC_CLEAR_ON_DROP);
  settings_.bArchiveZBK = IsChecked(IDC_ARCHIVE);
  ConversionToSettings();
}

void CTomeletDlg::ConversionToSettings() {
  settings_.nImageConvert = ComboOrDefault(Combo(IDC_CONVERT)->currentIndex(), kConvertNone, IsValidConvertMode);
  settings_.bImageResize = IsChecked(IDC_RESIZE);
  settings_.nImageQualityJPG = ReadNumber(IDC_QUALITY_JPG);
  settings_.nImageQualityHDP = ReadNumber(IDC_QUALITY_HDP);
  settings_.nImageResizeW = ReadNumber(IDC_RESIZE_W);
  settings_.nImageResizeH = ReadNumber(IDC_RESIZE_H);
  settings_.nImageResizeFilter =
      ComboOrDefault(Combo(IDC_RESIZE_FILTER)->currentIndex(), kFilterBicubic, IsValidFilter);
}

void CTomeletDlg::UpdateControlStates(bool busy) {
  const int mode = settings_.nImageConvert;
  const bool sizing = settings_.bImageResize && mode != kConvertNone && !busy;
  for (int id : {IDC_RESIZE_W, IDC_RESIZE_H, IDC_RESIZE_FILTER}) Control(id)->setEnabled(sizing);
  if (busy) {
    for (int id : {IDC_RESIZE, IDC_QUALITY_HDP, IDC_QUALITY_JPG, IDC_TITLE_PAGE_PATH, IDC_LAST_PAGE_PATH,
                   IDC_DEST_FILE})
      Control(id)->setEnabled(false);
    return;
  }
  if (mode == kConvertNone || mode == kConvertJpegXR || mode == kConvertJpeg) {
    Control(IDC_RESIZE)->setEnabled(mode != kConvertNone);
    Control(IDC_QUALITY_HDP)->setEnabled(mode == kConvertJpegXR);
    Control(IDC_QUALITY_JPG)->setEnabled(mode == kConvertJpeg);
  }
  Control(IDC_TITLE_PAGE_PATH)->setEnabled(settings_.bInsertTitlePage != 0);
  Control(IDC_LAST_PAGE_PATH)->setEnabled(settings_.bInsertLastPage != 0);
  Control(IDC_DEST_FILE)->setEnabled(settings_.bArchiveZBK != 0);
}

void CTomeletDlg::SetBusyState(bool enable) {
  // While a job runs the keyboard is on Stop, so that Space stops it: a control that
  // goes off would hand its focus on to the next one that is on, such as the button
  // that opens the destination folder. It goes back when the job ends, to the control
  // that had it if that is on again (else it stays on Start).
  QWidget* startStop = Control(IDC_START_STOP);
  if (!enable) {
    focusBeforeJob_ = focusWidget();
    startStop->setFocus(Qt::OtherFocusReason);
  }
  for (int id : kBusyControls) Control(id)->setEnabled(enable);
  UpdateControlStates(!enable);
  if (enable && focusBeforeJob_) {
    if (focusBeforeJob_->isEnabled() && focusWidget() == startStop) focusBeforeJob_->setFocus(Qt::OtherFocusReason);
    focusBeforeJob_.clear();
  }
}

void CTomeletDlg::SetDestFileName(const QString& text) { Edit(IDC_DEST_FILE)->setText(text); }

void CTomeletDlg::SetStatusText(const QString& text) {
  status_->SetFullText(text);
  emit statusTextSet(text);
  // Every non-empty text is cleared a while after the last one was set.
  if (!text.isEmpty()) statusTimer_.start(statusClearMs_);
}

void CTomeletDlg::SetLastingStatusText(const QString& text) {
  SetStatusText(text);
  statusTimer_.stop();
}

// Alt with a character key is a mnemonic. One that no control carries (Start loses
// its "(&S)" after the first job) must not reach a field as typing or a list as a
// search: it only beeps. Mnemonics that exist are matched as shortcuts before this.
bool CTomeletDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && ShowToolTip(qobject_cast<QWidget*>(watched), static_cast<QHelpEvent*>(event)))
    return true;
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    if ((mods & Qt::AltModifier) && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) && !key->text().isEmpty() &&
        key->text().front().isPrint()) {
      QApplication::beep();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// A page's name or the status text as its tooltip, in lines that keep within the
// screen: a long name without spaces would run past its edge as one line.
bool CTomeletDlg::ShowToolTip(QWidget* widget, QHelpEvent* help) {
  if (!widget) return false;
  QString text;
  QRect area = widget->rect();
  if (widget == list_->viewport()) {
    QTreeWidgetItem* item = list_->itemAt(help->pos());
    if (!item) return false;
    text = item->toolTip(std::max(list_->columnAt(help->pos().x()), 0));
    area = list_->visualItemRect(item);
  } else {
    text = widget->toolTip();
  }
  if (text.isEmpty()) return false;
  const QScreen* screen = QGuiApplication::screenAt(help->globalPos());
  if (!screen) screen = widget->screen();
  const int width = screen->availableGeometry().width() - kToolTipFrame;
  QToolTip::showText(help->globalPos(), FitToolTipText(text, QToolTip::font(), width), widget, area);
  return true;
}

// ---------------------------------------------------------------------------
// Closing

void CTomeletDlg::done(int result) {
  // Escape and the close box do nothing while a job runs.
  if (busy_) return;
  if (!destroyed_) OnDestroy();
  QDialog::done(result);
}

void CTomeletDlg::CloseAbandoningJob() {
  if (busy_) {
    job_->Abandon();
    job_->Wait();
    // The job's last calls, still queued, are dropped.
    busy_ = false;
  }
  done(QDialog::Rejected);
}

void CTomeletDlg::CloseOnStopSignals(tomelet::CStopSignals& stopSignals) {
  if (stopSignals.Fd() < 0) return;
  // The job is given up by the signal's handler itself, however long this thread
  // takes to hear of it; the windows close and the settings are saved here.
  job_->AbandonOnStopSignals(stopSignals);
  auto* notifier = new QSocketNotifier(stopSignals.Fd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, notifier, &stopSignals] {
    if (stopSignals.Take() == 0) return;
    notifier->setEnabled(false);
    EndOnStopSignal();
  });
}

void CTomeletDlg::EndOnStopSignal() {
  closablePrompts_.Close();
  CancelOpenPrompts(this);
  CloseAbandoningJob();
}

void CTomeletDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CTomeletDlg::OnDestroy() {
  destroyed_ = true;
  ControlsToSettings();
  if (ctx_.store) {
    settings_.Save(*ctx_.store);
  }
  if (!ctx_.tempRoot.empty()) DeleteFolderContents(ctx_.tempRoot / "tomelet");
}

// ---------------------------------------------------------------------------
// Page list

void CTomeletDlg::RefreshPageList() {
  list_->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(qsizetype(pages_.size()));
  for (const SFileInfo& page : pages_.pages()) {
    const QString name = Q(page.sName);
    auto* item = new QTreeWidgetItem({name, Q(FormatFileSize(page.nSize))});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(0, name);
    item->setToolTip(1, name);
    rows << item;
  }
  list_->addTopLevelItems(rows);
}

void CTomeletDlg::OnAddFiles() {
  // The chooser opens where the last files were chosen, as the system's own one did.
  const QStringList chosen = prompts_.ChooseOpenFiles(this, AddFilesFilter(), Q(settings_.sRecentFolder));
  if (chosen.isEmpty()) return;
  settings_.sRecentFolder = GetParentFolderPath(U(chosen.first()));
  pages_.BeginDrop();
  for (const QString& path : chosen) pages_.AddFile(PathOf(path));
  pages_.Sort();
  RefreshPageList();
  list_->scrollToTop();
}

void CTomeletDlg::OnClearList() {
  pages_.Clear();
  RefreshPageList();
}

void CTomeletDlg::OnDeleteSelected() {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  if (rows.empty()) return;
  pages_.Remove(rows);
  RefreshPageList();
}

void CTomeletDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CTomeletDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!busy_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CTomeletDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  // The drag source waits for this event to return; a long extraction runs after it.
  if (!paths.isEmpty())
    QMetaObject::invokeMethod(this, [this, paths] { OnDropFiles(paths); }, Qt::QueuedConnection);
}

void CTomeletDlg::OnDropFiles(const QStringList& paths) {
  if (busy_ || paths.isEmpty()) return;
  std::vector<std::filesystem::path> items;
  for (const QString& p : paths) {
    // A trailing "/" would hide a folder's own name from the name rules.
    QString clean = p;
    while (clean.size() > 1 && clean.endsWith(u'/')) clean.chop(1);
    items.push_back(PathOf(clean));
  }
  if (settings_.bClearListWhenDropFile) pages_.Clear();
  if (settings_.bAutoResultFileName && pages_.size() == 0) {
    const std::u16string name = DropAutoFileName(items);
    if (!name.empty()) SetDestFileName(Q(name));
  }
  if (settings_.bAutoResultFolderName) {
    const std::u16string folder = DropAutoFolder(items);
    if (!folder.empty()) Edit(IDC_DEST_FOLDER)->setText(Q(folder));
  }
  pages_.BeginDrop();
  for (const auto& item : items) pages_.AddDropped(item);
  pages_.Sort();
  RefreshPageList();
  // The sort may have put new pages anywhere: show the book from its first page.
  list_->scrollToTop();
}

// ---------------------------------------------------------------------------
// Folders, pages, presets, metadata

void CTomeletDlg::OnBrowseDestFolder() {
  const QString folder = prompts_.ChooseFolder(this, QStringLiteral("Tomelet"), Edit(IDC_DEST_FOLDER)->text());
  if (folder.isEmpty()) return;
  Edit(IDC_DEST_FOLDER)->setText(folder);
  settings_.sDestPathName = U(folder);
}

void CTomeletDlg::OnOpenDestFolder() {
  // Only an existing folder given as an absolute path is handed to the desktop.
  const QFileInfo folder(Edit(IDC_DEST_FOLDER)->text());
  if (folder.filePath().isEmpty() || folder.isRelative() || !folder.isDir()) return;
  prompts_.OpenUrl(QUrl::fromLocalFile(folder.absoluteFilePath()));
}

void CTomeletDlg::OnHomePage() { prompts_.OpenUrl(QUrl(QString::fromLatin1(kHomePageUrl))); }

QString CTomeletDlg::ChooseImageFile() { return prompts_.ChooseOpenFile(this, ImageFileFilter(), QString()); }

void CTomeletDlg::OnTitlePageBrowse() {
  const QString path = ChooseImageFile();
  if (!path.isEmpty()) Edit(IDC_TITLE_PAGE_PATH)->setText(path);
}

void CTomeletDlg::OnLastPageBrowse() {
  const QString path = ChooseImageFile();
  if (!path.isEmpty()) Edit(IDC_LAST_PAGE_PATH)->setText(path);
}

void CTomeletDlg::OnSizePresets() {
  QStringList items;
  for (const auto& p : kSizePresets) items << QStringLiteral("%1x%2").arg(p.width).arg(p.height);
  QPushButton* b = Button(IDC_SIZE_PRESETS);
  const int chosen = prompts_.ChooseFromMenu(this, items, b->mapToGlobal(QPoint(0, b->height())));
  if (chosen < 0 || chosen >= int(std::size(kSizePresets))) return;
  SetNumber(IDC_RESIZE_W, kSizePresets[chosen].width);
  SetNumber(IDC_RESIZE_H, kSizePresets[chosen].height);
}

void CTomeletDlg::OnLoadIni() {
  const QString path = prompts_.ChooseOpenFile(this, IniFilter(), QStringLiteral("ini"));
  if (path.isEmpty()) return;
  GIni ini;
  if (!ini.Load(PathOf(path))) {
    prompts_.Message(this, QCoreApplication::applicationName(), QStringLiteral("열기 실패..."));
    return;
  }
  ControlsToSettings();
  settings_.nBookbindingDirection = ParseLeadingNumber(Q(ini.GetValue(u"DIRECTION")));
  const auto texts = settings_.InfoTexts();
  for (int i = 0; i < 10; ++i) *texts[i] = ini.GetValue(kInfoKeys[i]);
  BookInfoToControls();
}

void CTomeletDlg::OnSaveIni() {
  GIni ini;
  ControlsToSettings();
  ini.SetValue(u"DIRECTION", U(QString::number(settings_.nBookbindingDirection)));
  const auto texts = settings_.InfoTexts();
  for (int i = 0; i < 10; ++i) ini.SetValue(kInfoKeys[i], *texts[i]);
  const QString path = prompts_.ChooseSaveFile(this, IniFilter(), QStringLiteral("ini"));
  if (path.isEmpty()) return;
  if (!ini.Save(PathOf(path)))
    prompts_.Message(this, QCoreApplication::applicationName(), QStringLiteral("저장 실패..."));
}

void CTomeletDlg::OnClearBookFields() {
  Combo(IDC_DIRECTION)->setCurrentIndex(0);
  for (int id : {IDC_INFO_TITLE, IDC_INFO_ISBN, IDC_INFO_WRITER, IDC_INFO_PUBLISHER, IDC_INFO_DATE, IDC_INFO_GENRE})
    Edit(id)->clear();
}

void CTomeletDlg::OnClearExtraFields() {
  for (int id : {IDC_INFO_COPYRIGHT, IDC_INFO_LINK, IDC_INFO_MAKER, IDC_INFO_COMMENT}) Edit(id)->clear();
}

// ---------------------------------------------------------------------------
// The job

void CTomeletDlg::OnStartStop() {
  if (busy_) {
    job_->RequestStop();
    return;
  }
  const QString caption = Q(kAppCaption);
  if (pages_.size() == 0) {
    prompts_.Message(this, caption, Q(kMsgNoPages));
    return;
  }
  ControlsToSettings();
  const std::u16string folder = settings_.sDestPathName;
  const std::u16string fileName = settings_.sDestFileName;
  elapsed_.start();
  // Every refusal comes before the overwrite question, so no answer is wasted.
  const StartRefusal refusal = CheckStart(settings_, pages_.size());
  if (refusal != StartRefusal::None) {
    prompts_.Message(this, caption, Q(RefusalText(refusal)));
    return;
  }
  const bool binding = settings_.bArchiveZBK != 0;
  std::filesystem::path target;
  if (binding) {
    target = BuildTargetPath(folder, fileName);
    if (NeedsOverwriteQuestion(target) &&
        !prompts_.AskYesNo(this, caption, Q(FormatText(kMsgOverwrite, Utf16FromPath(target)))))
      return;
  }

  // The program is being ended (a stop signal came while the question was open).
  if (closablePrompts_.IsClosed()) return;

  SJobRequest request;
  request.settings = settings_;
  request.pages = pages_.pages();
  request.target = target;
  request.destFolder = PathFromUtf16(folder);
  request.direction = Combo(IDC_DIRECTION)->currentIndex();
  request.workRoot = ctx_.tempRoot;
  request.backends = ctx_.jobBackends;

  Button(IDC_START_STOP)->setText(Q(kCaptionStop));
  busy_ = true;
  jobBinding_ = binding;
  target_ = target;
  reporter_->SetJobId(++jobId_);
  if (!job_->Start(std::move(request))) {
    busy_ = false;
    Button(IDC_START_STOP)->setText(Q(kCaptionIdle));
    return;
  }
  ShowJobControls();
}

// On a screen too small for the controls, a job is seen and stopped down there: the
// status line and Stop come into view as it starts (also after the controls it turns
// off have handed their focus on) and as it ends.
void CTomeletDlg::ShowJobControls() {
  scroll_->ensureWidgetVisible(status_, 0, 0);
  scroll_->ensureWidgetVisible(Button(IDC_START_STOP), 0, 0);
}

void CTomeletDlg::OnJobStatus(quint64 jobId, const QString& text) {
  if (jobId != jobId_ || !busy_) return;
  // The worker's texts come faster than the screen is painted: an error is painted at
  // once and then holds the line a while against the progress texts behind it.
  if (text.startsWith(QStringLiteral("[ERR]"))) {
    heldBack_.clear();
    SetStatusText(text);
    status_->repaint();
    errorHold_.start(errorHoldMs_);
  } else if (errorHold_.isActive()) {
    heldBack_ = text;
  } else {
    SetStatusText(text);
  }
}

void CTomeletDlg::OnJobControls(quint64 jobId, bool enabled) {
  if (jobId != jobId_ || !busy_) return;
  SetBusyState(enabled);
  ShowJobControls();
}

void CTomeletDlg::OnJobFinished(quint64 jobId, const SJobOutcome& outcome) {
  if (jobId != jobId_ || !busy_) return;
  // Finished is the worker's last call; the thread ends right after it.
  job_->Wait();
  busy_ = false;
  errorHold_.stop();
  heldBack_.clear();
  Button(IDC_START_STOP)->setText(Q(kCaptionIdle));
  // A result that lacks pages, or a failure, stays on the line until another text
  // takes its place.
  if (outcome.abandoned) {
    // The program is being ended: nothing was put in place.
    statusTimer_.stop();
  } else if (outcome.stoppedWithoutPages) {
    SetLastingStatusText(Q(FormatText(kStatusStoppedNoPages, Utf16FromPath(target_))));
  } else if (outcome.success) {
    const double seconds = double(elapsed_.elapsed()) / 1000.0;
    const QString text =
        Q(CompletionText(jobBinding_, target_, seconds, outcome.pagesLeftOut, outcome.lastLeftOut));
    if (outcome.pagesLeftOut > 0) SetLastingStatusText(text);
    else SetStatusText(text);
  } else if (!outcome.lastError.empty()) {
    SetLastingStatusText(Q(outcome.lastError));
  } else {
    statusTimer_.stop();
  }
  SetBusyState(true);
  ShowJobControls();
  emit jobFinished(outcome.success);
}
