// The dialog's fixed frame on the screens people have, and the status line that keeps
// its texts whole in it.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "app/ConversionJob.h"
#include "app/PageList.h"
#include "app/StartChecks.h"
#include "app/dialog/StatusLine.h"
#include "app/dialog/WindowFit.h"
#include "tests/app/dialog/DialogTestSupport.h"

namespace {

// 1920 x 1080 at 150% gives Qt 1280 x 720 logical pixels, less than 1366 x 768 at 100%
// either way. A window manager adds a title bar and borders around the dialog.
constexpr QSize kSmallestScreen(1280, 720);
constexpr QSize kDecoration(16, 48);

// Fonts a desktop may hand the program: the frame must fit with each of them.
struct DesktopFont {
  const char* what;
  QString family;  // empty: the application's default
  double points;   // 0: the default size
};

// Whether the text of a control is shown whole in the room the frame gives it.
void ExpectTextWhole(QWidget* w) {
  const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
  SCOPED_TRACE(name.toStdString());
  const QFontMetrics fm = w->fontMetrics();
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    const QSize text = fm.size(Qt::TextShowMnemonic, b->text());
    EXPECT_GE(b->width(), text.width() + 6) << b->text().toStdString();
    EXPECT_GE(b->height(), fm.height() + 4) << b->text().toStdString();
    return;
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    EXPECT_GE(g->width(), g->minimumSizeHint().width()) << g->title().toStdString();
    return;
  }
  // Labels, check boxes and combo boxes (the longest entry) ask for what they need.
  EXPECT_GE(w->width(), w->sizeHint().width());
  EXPECT_GE(w->height(), std::min(w->sizeHint().height(), fm.height() + 4));
}

// Whether a number field shows its widest number whole: painted with the cursor at
// the number's start and then at its end, the cursor travels the number's whole width
// (a field too narrow scrolls its start out of view instead).
void ExpectNumberWhole(QLineEdit* e, const QString& widest) {
  SCOPED_TRACE(e->objectName().toStdString() + " showing " + widest.toStdString());
  const QString kept = e->text();
  e->setText(widest);
  QPixmap canvas(e->size());
  auto cursorAt = [&](int position) {
    e->setCursorPosition(position);
    e->render(&canvas);  // the edit scrolls its text as it paints
    return e->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  };
  const int start = cursorAt(0);
  const int end = cursorAt(int(widest.size()));
  EXPECT_GE(end - start, e->fontMetrics().horizontalAdvance(widest) - 1) << "width " << e->width();
  e->setText(kept);
}

// Every text of the dialog but the status line's (which shortens its own) is whole,
// and so is every number field's widest number.
void ExpectEveryTextWhole(CTomeletDlg& d) {
  for (QWidget* w : d.findChildren<QWidget*>()) {
    if (w == d.Control(IDC_STATUS) || !w->isVisible()) continue;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QGroupBox*>(w))
      ExpectTextWhole(w);
  }
  // Qualities run to 100; a box side is made for six digits.
  const std::pair<int, const char*> numbers[] = {
      {IDC_QUALITY_HDP, "100"}, {IDC_QUALITY_JPG, "100"}, {IDC_RESIZE_W, "999999"}, {IDC_RESIZE_H, "999999"}};
  for (const auto& [id, widest] : numbers) ExpectNumberWhole(qobject_cast<QLineEdit*>(d.Control(id)), widest);
}

std::vector<DesktopFont> DesktopFonts() {
  std::vector<DesktopFont> fonts = {{"default", QString(), 0}, {"large desktop font", QString(), 13}};
  // A Korean desktop's font has taller lines than the Latin default.
  if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK KR")))
    fonts.push_back({"Korean desktop font", QStringLiteral("Noto Sans CJK KR"), 10});
  return fonts;
}

void UseDesktopFont(const QFont& appFont, const DesktopFont& desktop) {
  QFont f = appFont;
  if (!desktop.family.isEmpty()) f.setFamily(desktop.family);
  if (desktop.points > 0) f.setPointSizeF(desktop.points);
  QApplication::setFont(f);
}

// Generous: it only decides how long a window system that never gets there is waited for.
constexpr int kWindowSystemMs = 60000;

bool UnderWindowManager() {
  return !qEnvironmentVariable("TOMELET_WM_CONFIG").isEmpty() &&
         QGuiApplication::platformName() == QStringLiteral("xcb");
}

// The window's frame, the window inside it, the sides of the frame the window system
// announces, the screen and its free area, in device pixels.
struct SDeviceFrame {
  QRect frame, inside;
  QMargins sides;
  QRect screen, area;
  bool Inside() const { return area.contains(frame); }
  // The frame stands around the window as announced: the window system is done with it.
  bool Whole() const { return frame == inside.marginsAdded(sides); }
};

std::ostream& operator<<(std::ostream& out, const QRect& r) {
  return out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
std::ostream& operator<<(std::ostream& out, const SDeviceFrame& f) {
  return out << "frame " << f.frame << " around " << f.inside << " in " << f.area << " of " << f.screen;
}

// 32-bit values of a window's property, none when it has none.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, const char* name) {
  std::vector<uint32_t> values;
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
  if (atom && atom->atom != XCB_ATOM_NONE) {
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 64), nullptr);
    if (p && p->format == 32) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
      values.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    std::free(p);
  }
  std::free(atom);
  return values;
}

// A window's place on the screen and its size, its border included.
QRect OnTheScreen(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
  QRect r;
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t* place =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  if (size && place) {
    r = QRect(place->dst_x, place->dst_y, size->width, size->height);
    r = r.marginsAdded(QMargins(size->border_width, size->border_width, size->border_width, size->border_width));
  }
  std::free(size);
  std::free(place);
  return r;
}

// As the X server holds them: the window manager's frame (the window's ancestor just
// below the root window; the window itself before it is framed), the sides it
// announces for it, and the free area it announces (the whole screen where none is).
SDeviceFrame DeviceFrameOnTheXServer(xcb_connection_t* c, const QWindow* window) {
  const auto w = xcb_window_t(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_window_t frame = w;
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr);
    const xcb_window_t parent = tree ? tree->parent : root;
    std::free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) break;
    frame = parent;
  }
  SDeviceFrame f;
  f.inside = OnTheScreen(c, w, root);
  f.frame = OnTheScreen(c, frame, root);
  f.screen = f.area = OnTheScreen(c, root, root);
  const std::vector<uint32_t> sides = Cardinals(c, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  if (sides.size() == 4) f.sides = QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
  const std::vector<uint32_t> area = Cardinals(c, root, "_NET_WORKAREA");  // x, y, width, height per desktop
  if (area.size() >= 4) f.area = QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
  return f;
}

// Waits until the window manager has dealt with every request made before: it answers
// a request for the frame sides of a window of the test's own, which comes after them.
bool WindowManagerCaughtUp() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const char name[] = "_NET_REQUEST_FRAME_EXTENTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr);
  bool answered = false;
  if (atom) {
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = atom->atom;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
    // Without taking the program's events.
    QElapsedTimer waited;
    waited.start();
    while (!(answered = Cardinals(c, probe, "_NET_FRAME_EXTENTS").size() == 4) && waited.elapsed() < kWindowSystemMs)
      QThread::msleep(1);
  }
  std::free(atom);
  xcb_destroy_window(c, probe);
  xcb_disconnect(c);
  return answered;
}

// From the X server where the program runs on one. On the offscreen platform, as Qt
// rounds the window's logical place (from the screen's corner) and size to device
// pixels, each on its own; its screen, the one the tests asked for, has no panels and
// its windows no frame.
SDeviceFrame DeviceFrame(const CTomeletDlg& d) {
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      return DeviceFrameOnTheXServer(x11->connection(), d.windowHandle());
  }
  const QScreen* screen = d.screen();
  const qreal s = screen->devicePixelRatio();
  const QPoint o = screen->geometry().topLeft();
  auto pixels = [&](const QRect& r) { return QRect(o + (r.topLeft() - o) * s, r.size() * s); };
  const QRect frame = pixels(d.frameGeometry()), inside = pixels(d.geometry());
  const QMargins sides(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                       frame.bottom() - inside.bottom());
  const QRect screenPixels(o, TestScreen().size);
  return {frame, inside, sides, screenPixels, screenPixels};
}

// The window has been fitted to the window system's frame, and the window system has
// taken the last place and size asked for: under a window manager, the frame it put
// around the window (as Qt rounds its device pixels); elsewhere none (which the dialog
// takes for known only after a while).
bool Settled(const CTomeletDlg& d, const SDeviceFrame& device) {
  QMargins frame = d.windowHandle()->frameMargins();
  if (UnderWindowManager()) {
    const qreal s = d.screen()->devicePixelRatio();
    frame = QMargins(qRound(device.sides.left() / s), qRound(device.sides.top() / s),
                     qRound(device.sides.right() / s), qRound(device.sides.bottom() / s));
    if (frame.isNull()) return false;
  }
  return d.FittedFrame() == frame && device.Whole() && device.Inside();
}

// Waits until the window is settled; false when it never is. The device frame last seen.
bool WaitUntilSettled(const CTomeletDlg& d, SDeviceFrame& device) {
  return DialogTest::WaitFor([&] { return Settled(d, device = DeviceFrame(d)); }, kWindowSystemMs);
}

std::string Describe(const CTomeletDlg& d, const SDeviceFrame& device) {
  std::ostringstream out;
  out << device << ", fitted to a frame of " << d.FittedFrame().top() << " above";
  return out.str();
}

}  // namespace

TEST_F(DialogTest, WholeFrameFitsSmallScreensWithEveryTextWhole) {
  if (!OnTestScreen())
    GTEST_SKIP() << "needs a screen larger than the frame, which only the offscreen platform is given, not "
                 << QGuiApplication::platformName().toStdString();
  const QFont appFont = QApplication::font();
  for (const DesktopFont& desktop : DesktopFonts()) {
    SCOPED_TRACE(desktop.what);
    UseDesktopFont(appFont, desktop);
    CTomeletDlg& d = Dialog();
    // The dialog's own 9-point font, whatever the desktop's size.
    EXPECT_EQ(d.font().pointSizeF(), CTomeletDlg::kDialogFontPoints);
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_LE(d.width() + kDecoration.width(), kSmallestScreen.width()) << d.width();
    EXPECT_LE(d.height() + kDecoration.height(), kSmallestScreen.height()) << d.height();

    const QRect inside = d.rect();
    for (int id = IDC_PAGE_LIST; id <= IDC_QUALITY_JPG; ++id) {
      QWidget* w = d.Control(id);
      if (!w) continue;
      EXPECT_TRUE(w->isVisible()) << id;
      EXPECT_TRUE(inside.contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) << id;
    }
    ExpectEveryTextWhole(d);
    DestroyDialog();
  }
  QApplication::setFont(appFont);
}

// The window on the test program's screen (the dialog's ctest runs give it small
// laptop screens at a desktop's larger text sizes): its frame lies inside the screen's
// free area; where the controls fit, the window is the size they ask for and nothing
// scrolls; where they do not, every control, Start and the status line among them, is
// scrolled into view on request, and only the side that is too short scrolls.
TEST_F(DialogTest, WindowLiesOnTheScreenAndEveryControlScrollsIntoView) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (qEnvironmentVariableIsSet("TOMELET_TEST_SCREEN")) {
    if (!OnTestScreen())
      GTEST_SKIP() << "TOMELET_TEST_SCREEN is given only on the offscreen platform, not on "
                   << QGuiApplication::platformName().toStdString();
    // The platform took the screen asked for, scaled by Qt or not.
    const STestScreen asked = TestScreen();
    const qreal scale = screen->devicePixelRatio();
    const QSize pixels = (QSizeF(screen->geometry().size()) * scale).toSize();
    EXPECT_NEAR(pixels.width(), asked.size.width(), 1);
    EXPECT_NEAR(pixels.height(), asked.size.height(), 1);
    EXPECT_EQ(qRound(screen->logicalDotsPerInch() * scale), asked.dpi);
  }
  const QRect area = screen->availableGeometry();

  const QFont appFont = QApplication::font();
  for (const DesktopFont& desktop : DesktopFonts()) {
    SCOPED_TRACE(desktop.what);
    UseDesktopFont(appFont, desktop);
    CTomeletDlg& d = Dialog();
    // The scroll area shows or hides its bars a turn of the event loop after the fit.
    SDeviceFrame device;
    ASSERT_TRUE(WaitUntilSettled(d, device)) << Describe(d, device);
    ProcessEvents();
    const QRect outer = d.frameGeometry();
    EXPECT_EQ(d.minimumSize(), d.maximumSize());

    auto* scroll = d.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QSize natural = scroll->widget()->sizeHint();
    const QSize room = area.size() - (outer.size() - d.size());
    const bool bars[] = {scroll->horizontalScrollBar()->isVisible(), scroll->verticalScrollBar()->isVisible()};
    if (natural.width() <= room.width() && natural.height() <= room.height()) {
      EXPECT_EQ(d.size(), natural);
      EXPECT_FALSE(bars[0]);
      EXPECT_FALSE(bars[1]);
    } else {
      EXPECT_EQ(d.size(), d.size().boundedTo(room));
      // A scroll bar down the side takes width; across the bottom, height.
      const int barWidth = scroll->verticalScrollBar()->sizeHint().width();
      const int barHeight = scroll->horizontalScrollBar()->sizeHint().height();
      if (natural.width() + barWidth <= room.width()) {
        EXPECT_FALSE(bars[0]);
      }
      if (natural.height() + barHeight <= room.height()) {
        EXPECT_FALSE(bars[1]);
      }
    }

    const QRect viewport = scroll->viewport()->rect();
    for (int id = IDC_PAGE_LIST; id <= IDC_QUALITY_JPG; ++id) {
      QWidget* w = d.Control(id);
      if (!w) continue;
      const QRect place(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
      scroll->ensureVisible(place.center().x(), place.center().y(), w->width() / 2 + 1, w->height() / 2 + 1);
      const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
      if (w->width() <= viewport.width() && w->height() <= viewport.height())
        EXPECT_TRUE(viewport.contains(shown)) << id;
      else
        EXPECT_TRUE(viewport.intersects(shown)) << id;
    }
    // Texts stay whole where the controls scroll.
    ExpectEveryTextWhole(d);
    DestroyDialog();
  }
  QApplication::setFont(appFont);
}

// Under a real window manager (tests/app/dialog/under_window_manager.sh): a panel that
// grows while the window is open takes room from the window, which is fitted again
// so that its whole frame stays in the free area. The run names the edge the panel
// grows on and, in device pixels, its height (TOMELET_WM_GROW, "bottom" or "top:80");
// without a height it covers half the window.
TEST_F(DialogTest, WindowFollowsTheFreeAreaOfItsScreen) {
  if (!UnderWindowManager()) GTEST_SKIP() << "needs the window manager of under_window_manager.sh";
  const QStringList grow = qEnvironmentVariable("TOMELET_WM_GROW", QStringLiteral("bottom")).split(u':');
  const QString edge = grow[0];
  ASSERT_TRUE(edge == QStringLiteral("top") || edge == QStringLiteral("bottom")) << edge.toStdString();
  CTomeletDlg& d = Dialog();
  SDeviceFrame before;
  ASSERT_TRUE(WaitUntilSettled(d, before)) << Describe(d, before);

  // In device pixels, as the window manager counts its margins.
  const int panel = grow.size() > 1 ? grow[1].toInt() : before.frame.height() / 2;
  const QString config = qEnvironmentVariable("TOMELET_WM_CONFIG");
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray original = file.readAll();
  file.close();
  QString rc = QString::fromUtf8(original);
  // The margins go back as they were, so that the next round grows the panel again.
  struct SPutBack {
    QFile& file;
    const QByteArray& rc;
    std::function<bool()> areaBack;
    ~SPutBack() {
      EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(rc) == rc.size());
      file.close();
      EXPECT_EQ(QProcess::execute(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}), 0);
      EXPECT_TRUE(DialogTest::WaitFor(areaBack, kWindowSystemMs));
    }
  } putBack{file, original, [&] { return DeviceFrame(d).area == before.area; }};
  const QRegularExpression margin(QStringLiteral("<%1>[0-9]+</%1>").arg(edge));
  ASSERT_TRUE(rc.contains(margin));
  rc.replace(margin, QStringLiteral("<%1>%2</%1>").arg(edge).arg(panel));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(rc.toUtf8()), rc.toUtf8().size());
  file.close();
  ASSERT_EQ(QProcess::execute(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}), 0);

  ASSERT_TRUE(WaitFor([&] { return DeviceFrame(d).area != before.area; }, kWindowSystemMs));
  SDeviceFrame after;
  EXPECT_TRUE(WaitUntilSettled(d, after)) << Describe(d, after);
  if (edge == QStringLiteral("top")) {
    EXPECT_EQ(after.area.top(), after.screen.top() + panel);
  } else {
    EXPECT_EQ(after.area.bottom(), after.screen.bottom() - panel);
  }
  EXPECT_EQ(d.minimumSize(), d.maximumSize());
}

// The window manager and the dialog out of step, as on a loaded machine: the window
// manager held up while the window opens (past the while after which the dialog takes
// no frame for none, and fits itself so), or the dialog's thread held up as long while
// the window manager frames the window. Either way the title bar is on the screen
// before the dialog can learn of the frame, and the window ends fitted to the frame,
// inside the free area, once the window manager has dealt with all the dialog asked.
// Last, the dialog held up inside each fit, after it has asked for its size and before
// it asks for its place, until the window manager has dealt with the size, while it
// fits itself twice before it takes the window manager's answer: the size of the
// second fit carries the place last asked for the frame as the inside's, which a
// window manager that takes the size alone follows, and the same place asked for the
// frame again is nothing new to it.
TEST_F(DialogTest, TitleBarStaysOnTheScreenWhenTheWindowManagerOrTheDialogLags) {
  const auto wm = pid_t(qEnvironmentVariableIntValue("TOMELET_WM_PID"));
  if (!UnderWindowManager() || wm <= 0) GTEST_SKIP() << "needs the window manager of under_window_manager.sh";
  enum class Lag { WindowManager, Dialog, DialogBetweenSizeAndPlace };
  for (const Lag lag : {Lag::WindowManager, Lag::Dialog, Lag::DialogBetweenSizeAndPlace}) {
    SCOPED_TRACE(lag == Lag::WindowManager ? "window manager held up"
                 : lag == Lag::Dialog      ? "dialog held up"
                                           : "dialog held up between its size and its place");
    CTomeletDlg* d = nullptr;
    if (lag == Lag::WindowManager) {
      ASSERT_EQ(kill(wm, SIGSTOP), 0);
      struct SGoOn {
        pid_t wm;
        ~SGoOn() { kill(wm, SIGCONT); }
      } goOn{wm};
      d = &Dialog();
      ASSERT_TRUE(WaitFor([&] { return d->FittedFrame().isNull(); }, kWindowSystemMs));
    } else {
      d = &Dialog(false);
    }
    // The dialog's thread takes no events here, so it cannot learn of the frame.
    ASSERT_TRUE(WindowManagerCaughtUp());
    const SDeviceFrame placed = DeviceFrame(*d);
    EXPECT_NE(placed.frame, placed.inside) << placed;
    EXPECT_GE(placed.frame.top(), placed.area.top()) << placed;
    if (lag == Lag::Dialog) QThread::msleep(CTomeletDlg::kFrameWaitMs);
    if (lag == Lag::DialogBetweenSizeAndPlace) {
      SDeviceFrame first;
      ASSERT_TRUE(WaitUntilSettled(*d, first)) << Describe(*d, first);
      int held = 0;
      d->SetBetweenSizeAndPlaceForTest([&held] {
        ++held;
        EXPECT_TRUE(WindowManagerCaughtUp());
      });
      // Two readings before the dialog takes the window manager's answer to the first
      // fit: the frame it guessed before it knew one, then the frame it has.
      d->TakeFrameReadingForTest(CTomeletDlg::kFrameGuess);
      d->TakeFrameReadingForTest(d->windowHandle()->frameMargins());
      ASSERT_EQ(held, 2);
    }
    SDeviceFrame settled;
    ASSERT_TRUE(WaitUntilSettled(*d, settled)) << Describe(*d, settled);
    ASSERT_TRUE(WindowManagerCaughtUp());
    ProcessEvents();
    EXPECT_TRUE(Settled(*d, settled = DeviceFrame(*d))) << Describe(*d, settled);
    DestroyDialog();
  }
}

// While a window manager puts its frame around the window, the frame can read as a
// frame not yet grown less the window, with a side below 0: such a reading is no frame
// and changes nothing, and the next reading of a real frame is fitted to.
TEST_F(DialogTest, AFrameReadWithASideBelowZeroIsWaitedOut) {
  CTomeletDlg& d = Dialog();
  const QMargins thin(1, 20, 1, 1), titleBar54(4, 54, 4, 4);
  const QMargins belowZero[] = {{-1, 20, 1, 1}, {1, -20, 1, 1}, {1, 20, -1, 1}, {1, 20, 1, -1}, {0, 0, -14, -21}};
  for (const QMargins& reading : belowZero) {
    SCOPED_TRACE(testing::Message() << "read " << reading.left() << "," << reading.top() << ","
                                    << reading.right() << "," << reading.bottom());
    d.TakeFrameReadingForTest(thin);
    ASSERT_EQ(d.FittedFrame(), thin);
    const QSize fitted = d.size();
    d.TakeFrameReadingForTest(reading);
    EXPECT_EQ(d.FittedFrame(), thin);
    EXPECT_EQ(d.size(), fitted);
    d.TakeFrameReadingForTest(titleBar54);
    EXPECT_EQ(d.FittedFrame(), titleBar54);
  }
}

// The fit on screens with panels and frames of every kind: the window is the size
// the controls ask for where that fits inside the frame, squeezed where they allow,
// and scrolled (widened or heightened by the bar) where they do not; the whole frame
// lies in the free area.
TEST(WindowFit, FollowsTheFrameAndTheFreeArea) {
  const QSize natural(1001, 635), least(700, 400), bars(14, 14);
  const QMargins none, titleBar54(4, 54, 4, 4), guess = CTomeletDlg::kFrameGuess, thin(1, 20, 1, 1);
  struct Case {
    const char* what;
    QRect area;
    QMargins frame;
    QPoint from;
    QSize size;
    QPoint to;
  };
  const Case cases[] = {
      {"no frame, 48-pixel panel below", {0, 0, 1280, 672}, none, {140, 60}, natural, {140, 37}},
      {"54-pixel title bar, 48-pixel panel below", {0, 0, 1280, 672}, titleBar54, {140, 60}, {1001, 614}, {140, 0}},
      {"the guessed frame", {0, 0, 1280, 672}, guess, {140, 60}, {1001, 624}, {140, 0}},
      {"thin frame, 40-pixel panel below", {0, 0, 1280, 680}, thin, {128, 0}, natural, {128, 0}},
      {"48-pixel panel above", {0, 48, 1280, 672}, thin, {140, 10}, natural, {140, 48}},
      {"panel on the left", {60, 0, 1220, 720}, titleBar54, {0, 0}, natural, {60, 0}},
      {"too low for the controls: a bar down the side", {0, 0, 1024, 400}, titleBar54, {0, 0}, {1015, 342}, {0, 0}},
      {"too narrow as well: a bar across too", {0, 0, 640, 700}, none, {0, 0}, {640, 649}, {0, 0}},
      {"room for nothing", {0, 0, 5, 30}, titleBar54, {0, 0}, {1, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SWindowFitInput in;
    in.natural = natural;
    in.least = least;
    in.bars = bars;
    in.area = c.area;
    in.frame = c.frame;
    in.frameTopLeft = c.from;
    const SWindowFit fit = FitWindow(in);
    EXPECT_EQ(fit.size, c.size);
    EXPECT_EQ(fit.frameTopLeft, c.to);
    if (c.size.width() > 1) {
      EXPECT_TRUE(c.area.contains(QRect(fit.frameTopLeft, fit.size.grownBy(c.frame))));
    }
  }
}

// At a fractional scale Qt hands the program logical values rounded from device pixels,
// each offset from the screen's corner and each length on its own (1366 pixels at 150%
// are 911 logical ones, which stand for 1366 or 1367): the frame lies inside the free
// area in device pixels, whichever device pixels the window system has, and fills the
// area where the controls ask for more, short of a few device pixels.
TEST(WindowFit, KeepsTheFrameInsideTheFreeAreaInDevicePixels) {
  struct Screen {
    const char* what;
    double scale;
    QRect screen, area;  // device pixels
    QMargins frame;      // device pixels
  };
  const Screen screens[] = {
      {"1366 x 768 at 150%, no frame", 1.5, {0, 0, 1366, 768}, {0, 0, 1366, 768}, {}},
      {"1024 x 768 at 150%, no frame", 1.5, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {}},
      {"1366 x 768 at 150%, a frame, a 48-pixel panel below", 1.5, {0, 0, 1366, 768}, {0, 0, 1366, 720}, {1, 28, 1, 1}},
      {"1024 x 768 at 150%, a frame, an 80-pixel panel above", 1.5, {0, 0, 1024, 768}, {0, 80, 1024, 688}, {1, 28, 1, 1}},
      {"second screen at 150%, panels on both sides", 1.5, {1366, 0, 1366, 768}, {1433, 0, 1229, 768}, {3, 31, 3, 3}},
      {"1280 x 720 at 125%, a 25-pixel panel above", 1.25, {0, 0, 1280, 720}, {0, 25, 1280, 695}, {1, 23, 1, 1}},
      {"1366 x 768 at 175%, a 37-pixel panel below", 1.75, {0, 0, 1366, 768}, {0, 0, 1366, 731}, {2, 37, 2, 2}},
      {"2560 x 1440 at 200%, a 25-pixel panel below", 2.0, {0, 0, 2560, 1440}, {0, 0, 2560, 1415}, {1, 41, 1, 1}},
  };
  // What Qt makes of a device value: its logical offset from the screen's corner, or length.
  auto logical = [](int device, double scale) { return qRound(device / scale); };
  // A device pixel for each rounded value the fit rests on: the area's two edges, the
  // frame's two sides and the window's own length.
  constexpr int kMostWasted = 5;
  const QSize least(300, 200), bars(14, 14);
  for (const Screen& sc : screens) {
    SCOPED_TRACE(sc.what);
    const double s = sc.scale;
    const QPoint o = sc.screen.topLeft();
    SWindowFitInput in;
    in.least = least;
    in.bars = bars;
    in.scale = s;
    in.origin = o;
    in.area = QRect(o + QPoint(logical(sc.area.x() - o.x(), s), logical(sc.area.y() - o.y(), s)),
                    QSize(logical(sc.area.width(), s), logical(sc.area.height(), s)));
    in.frame = QMargins(logical(sc.frame.left(), s), logical(sc.frame.top(), s), logical(sc.frame.right(), s),
                        logical(sc.frame.bottom(), s));
    for (const QSize natural : {QSize(2000, 1500), QSize(600, 300), QSize(600, 420)}) {
      for (const QPoint from : {o, o + QPoint(5000, 5000), in.area.topLeft() + QPoint(7, 9)}) {
        SCOPED_TRACE(testing::Message() << "controls " << natural.width() << "x" << natural.height() << " from "
                                        << from.x() << "," << from.y());
        in.natural = natural;
        in.frameTopLeft = from;
        const SWindowFit fit = FitWindow(in);
        // Where the window system puts the window: the frame's corner by its logical
        // place, the frame's sides around the window's inside by its logical size.
        const QRect outer(o + (fit.frameTopLeft - o) * s, (fit.size * s).grownBy(sc.frame));
        EXPECT_TRUE(sc.area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                             << outer.height();
        const QSize wanted = (natural * s).grownBy(sc.frame);
        if (wanted.width() <= sc.area.width() - kMostWasted) {
          EXPECT_EQ(fit.size.width(), natural.width());
        } else {
          EXPECT_GE(outer.width(), sc.area.width() - kMostWasted);
        }
        if (wanted.height() <= sc.area.height() - kMostWasted) {
          EXPECT_EQ(fit.size.height(), natural.height());
        } else {
          EXPECT_GE(outer.height(), sc.area.height() - kMostWasted);
        }
      }
    }
  }
}

TEST(StatusText, LongTextsGiveWayInTheirPathNotAtTheirEnd) {
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics fm(font);
  const QString longPath = QStringLiteral("/home/사용자/문서/만화책 모음/원피스/원피스 제 100권 (완전판).zbk");
  auto fmt = [](const char16_t* format, const QString& arg) {
    return QString::fromStdU16String(tomelet::FormatText(format, arg.toStdU16String()));
  };
  const QString lastPage = QStringLiteral("원피스 제 100권\\아주 긴 이름의 페이지 0042.jpg");
  const QString leftOut = QString::fromStdU16String(tomelet::CompletionText(
      true, longPath.toStdU16String(), 12.34, 2, lastPage.toStdU16String()));
  struct Case {
    const char* what;
    QString text;
    QString start, end;  // what the shortened text keeps
  };
  const Case cases[] = {
      {"target", fmt(tomelet::kStatusTargetFailed, longPath), QStringLiteral("대상 파일(/home/"),
       QStringLiteral(".zbk)을 만들 수 없습니다. 다시 지정해 보세요")},
      {"page", QStringLiteral("영상 변환: 원피스 제 100권\\아주 긴 이름의 페이지 파일 0001.jpg [12/340]"),
       QStringLiteral("영상 변환: 원피스"), QStringLiteral("0001.jpg [12/340]")},
      {"failed page", fmt(tomelet::kStatusOpenFailed, QStringLiteral("긴 폴더 이름\\또 다른 폴더\\page 0007.png")),
       QStringLiteral("[ERR] 파일 열기 실패: 긴"), QStringLiteral(".png")},
      {"archive", fmt(tomelet::kStatusExtractNoSpace, QStringLiteral("만화책 모음 2권부터 10권까지 합본.zip")),
       QStringLiteral("임시 폴더에"), QStringLiteral("합본.zip) 풀기를 멈췄습니다.")},
      {"done", QStringLiteral("변환 완료: %1 (12.3sec)").arg(longPath), QStringLiteral("변환 완료: /home/"),
       QStringLiteral("(완전판).zbk (12.3sec)")},
      {"book changed", fmt(tomelet::kStatusPageChanged, QStringLiteral("원피스 제 100권\\아주 긴 이름의 페이지 0042.jpg")),
       QStringLiteral("[ERR] 책을 쓰는 동안 파일이 바뀌었습니다: 원"), QStringLiteral(".jpg")},
      {"done, pages left out", leftOut, QStringLiteral("변환 완료: /home/"),
       QStringLiteral("0042.jpg)")},
      {"unknown text", QStringLiteral("처음 보는 아주 긴 상태 문장이 여기에 있고 그 끝은 마지막 말입니다"),
       QStringLiteral("처음"), QStringLiteral("마지막 말입니다")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int width = fm.horizontalAdvance(c.text) * 2 / 3;
    const QString shown = ElideStatusText(c.text, fm, width);
    EXPECT_LE(fm.horizontalAdvance(shown), width) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.end)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    // With room enough the text is left alone.
    EXPECT_EQ(ElideStatusText(c.text, fm, fm.horizontalAdvance(c.text)), c.text);
  }
  // Room for the fixed words only: the whole text gives way, still keeping its last words.
  const QString target = fmt(tomelet::kStatusTargetFailed, longPath);
  const int narrow = fm.horizontalAdvance(QStringLiteral("대상 파일()을 만들 수 없습니다. 다시 지정해 보세요"));
  const QString shown = ElideStatusText(target, fm, narrow);
  EXPECT_LE(fm.horizontalAdvance(shown), narrow);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("보세요"))) << shown.toStdString();

  // With two names in it, both give way alike when the book's path alone is not enough;
  // the words between them stay whole.
  const QString fixedWords = QStringLiteral("변환 완료:  (12.3sec) - 빠진 페이지 2개 (마지막: )");
  const int room = fm.horizontalAdvance(fixedWords) + 2 * fm.horizontalAdvance(QStringLiteral("원피스 제 1…페이지 0042.jpg"));
  const QString both = ElideStatusText(leftOut, fm, room);
  EXPECT_LE(fm.horizontalAdvance(both), room);
  EXPECT_TRUE(both.startsWith(QStringLiteral("변환 완료: /home"))) << both.toStdString();
  EXPECT_TRUE(both.contains(QStringLiteral(".zbk (12.3sec) - 빠진 페이지 2개 (마지막: 원피스"))) << both.toStdString();
  EXPECT_TRUE(both.endsWith(QStringLiteral("0042.jpg)"))) << both.toStdString();
  EXPECT_EQ(both.count(u'…'), 2) << both.toStdString();
}

TEST_F(DialogTest, StatusLineShowsTheEndOfItsTextAndAllOfItAsTooltip) {
  CTomeletDlg& d = Dialog();
  auto* line = qobject_cast<QLabel*>(d.Control(IDC_STATUS));
  const QString text = QString::fromStdU16String(
      tomelet::FormatText(tomelet::kStatusTargetFailed, u"/home/사용자/문서/만화책 모음/원피스 제 100권.zbk"));
  d.SetStatusText(text);
  EXPECT_EQ(d.StatusText(), text);
  EXPECT_EQ(line->toolTip(), text);
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("다시 지정해 보세요"))) << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
  // A result that stays on the line is shortened and explained the same way.
  const QString lasting = QString::fromStdU16String(tomelet::CompletionText(
      true, "/home/사용자/문서/만화책 모음/원피스/원피스 제 100권 (완전판) 두 번째 묶음.zbk", 8.0, 3,
      u"원피스 제 100권\\아주 긴 이름의 페이지 0042.jpg"));
  d.SetLastingStatusText(lasting);
  EXPECT_EQ(line->toolTip(), lasting);
  EXPECT_NE(line->text(), lasting);
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("변환 완료: /home/"))) << line->text().toStdString();
  EXPECT_TRUE(line->text().contains(QStringLiteral(".zbk (8.0sec) - 빠진 페이지 3개 (마지막: 원피스")))
      << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(QStringLiteral(".jpg)"))) << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
  EXPECT_FALSE(d.IsStatusTimerActive());
  d.SetStatusText(QString());
  EXPECT_TRUE(line->text().isEmpty());
  EXPECT_TRUE(line->toolTip().isEmpty());
}

// Tab goes through the controls in the order the dialog lists them, group by group.
TEST_F(DialogTest, TabOrderFollowsTheControlsOrder) {
  const std::vector<int> order = {
      IDC_DEST_FOLDER, IDC_BROWSE_DEST, IDC_OPEN_DEST, IDC_ARCHIVE, IDC_DEST_FILE, IDC_TITLE_PAGE,
      IDC_TITLE_PAGE_PATH, IDC_TITLE_PAGE_BROWSE, IDC_LAST_PAGE, IDC_LAST_PAGE_PATH, IDC_LAST_PAGE_BROWSE,
      IDC_CONVERT, IDC_QUALITY_HDP, IDC_QUALITY_JPG, IDC_RESIZE, IDC_RESIZE_W, IDC_RESIZE_H, IDC_SIZE_PRESETS,
      IDC_RESIZE_FILTER, IDC_LOAD_INI, IDC_SAVE_INI, IDC_DIRECTION, IDC_INFO_TITLE, IDC_INFO_ISBN,
      IDC_INFO_WRITER, IDC_INFO_PUBLISHER, IDC_INFO_DATE, IDC_INFO_GENRE, IDC_CLEAR_BOOK_FIELDS,
      IDC_INFO_COPYRIGHT, IDC_INFO_LINK, IDC_INFO_MAKER, IDC_INFO_COMMENT, IDC_CLEAR_EXTRA_FIELDS, IDC_HOME_PAGE,
      IDC_ADD_FILES, IDC_CLEAR_LIST, IDC_DELETE_SELECTED, IDC_AUTO_FILE_NAME, IDC_AUTO_FOLDER, IDC_CLEAR_ON_DROP,
      IDC_PAGE_LIST, IDC_ENCRYPT, IDC_START_STOP};
  CTomeletDlg& d = Dialog();
  std::map<QWidget*, int> ids;
  for (int id : order) ids[d.Control(id)] = id;
  std::vector<int> chain;
  QWidget* w = d.Control(order.front());
  do {
    if (ids.count(w)) chain.push_back(ids[w]);
    w = w->nextInFocusChain();
  } while (w != d.Control(order.front()));
  EXPECT_EQ(chain, order);
}
