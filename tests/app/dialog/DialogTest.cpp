// The dialog's controls, rules and handlers, driven offscreen.

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>
#include <fstream>

#include "app/UserFolders.h"
#include "app/QtSettingsStore.h"
#include "tests/app/dialog/DialogTestSupport.h"

namespace {

// Each helper looks up a control by its id and casts it to one widget type; qobject_cast returns
// null when that control is of another type.
QLineEdit* EditOf(CTomeletDlg& d, int id) { return qobject_cast<QLineEdit*>(d.Control(id)); }
QCheckBox* CheckOf(CTomeletDlg& d, int id) { return qobject_cast<QCheckBox*>(d.Control(id)); }
QComboBox* ComboOf(CTomeletDlg& d, int id) { return qobject_cast<QComboBox*>(d.Control(id)); }
QPushButton* ButtonOf(CTomeletDlg& d, int id) { return qobject_cast<QPushButton*>(d.Control(id)); }

// Sends a press and then a release, both without modifiers, through sendEvent. The target handles
// each event before the call returns, so the key itself needs no run of the event loop.
void SendKey(QWidget* to, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &release);
}

}  // namespace

// Dialog() is called here with settings_ untouched, so every control shows the value the dialog
// fills in from an empty configuration.
TEST_F(DialogTest, EmptyConfigurationShowsTheDefaults) {
  CTomeletDlg& d = Dialog();
  EXPECT_EQ(EditOf(d, IDC_DEST_FOLDER)->text(), Q(tomelet::GetDefaultDocumentsFolder()));
  EXPECT_EQ(EditOf(d, IDC_DEST_FILE)->text(), "SAMPLE.ZBK");
  EXPECT_EQ(ComboOf(d, IDC_CONVERT)->currentText(), "변환 안함");
  EXPECT_EQ(EditOf(d, IDC_QUALITY_HDP)->text(), "40");
  EXPECT_EQ(EditOf(d, IDC_QUALITY_JPG)->text(), "80");
  EXPECT_FALSE(CheckOf(d, IDC_RESIZE)->isChecked());
  EXPECT_EQ(EditOf(d, IDC_RESIZE_W)->text(), "1280");
  EXPECT_EQ(EditOf(d, IDC_RESIZE_H)->text(), "960");
  EXPECT_EQ(ComboOf(d, IDC_RESIZE_FILTER)->currentText(), "Bicubic - 느림, 고품질");
  EXPECT_EQ(ComboOf(d, IDC_DIRECTION)->currentText(), "지정 안함");
  EXPECT_TRUE(CheckOf(d, IDC_ARCHIVE)->isChecked());
  EXPECT_TRUE(CheckOf(d, IDC_AUTO_FILE_NAME)->isChecked());
  EXPECT_FALSE(CheckOf(d, IDC_AUTO_FOLDER)->isChecked());
  EXPECT_TRUE(CheckOf(d, IDC_CLEAR_ON_DROP)->isChecked());
  EXPECT_FALSE(CheckOf(d, IDC_TITLE_PAGE)->isChecked());
  EXPECT_FALSE(CheckOf(d, IDC_LAST_PAGE)->isChecked());
  EXPECT_FALSE(CheckOf(d, IDC_ENCRYPT)->isChecked());
  for (int id : {IDC_INFO_TITLE, IDC_INFO_ISBN, IDC_INFO_COMMENT, IDC_TITLE_PAGE_PATH})
    EXPECT_TRUE(EditOf(d, id)->text().isEmpty()) << id;
  EXPECT_EQ(ButtonOf(d, IDC_START_STOP)->text(), "변환 시작(&S)");
  // The title's suffix is checked only by its shape: four, two and two digits separated by
  // slashes, so any value of that form passes.
  EXPECT_TRUE(QRegularExpression("^Tomelet \\(베타\\) - \\d{4}/\\d{2}/\\d{2}$").match(d.windowTitle()).hasMatch())
      << d.windowTitle().toStdString();
  EXPECT_TRUE(d.StatusText().isEmpty());
  // A fixed frame.
  EXPECT_EQ(d.minimumSize(), d.maximumSize());
}

// Buttons and check boxes show their captions here. In a Qt button text "&&" stands for one
// literal ampersand, so each of those labels shows a single "&".
TEST_F(DialogTest, ControlsShowTheirTexts) {
  CTomeletDlg& d = Dialog();
  const std::pair<int, const char*> texts[] = {
      {IDC_BROWSE_DEST, "설정"},
      {IDC_OPEN_DEST, "열기"},
      {IDC_ARCHIVE, "ZBK로 묶기-파일명:"},
      {IDC_TITLE_PAGE, "첫 페이지 이미지:"},
      {IDC_LAST_PAGE, "끝 페이지 이미지:"},
      {IDC_RESIZE, "크기 변환:"},
      {IDC_SIZE_PRESETS, "▼"},
      {IDC_LOAD_INI, "Load"},
      {IDC_SAVE_INI, "Save"},
      {IDC_CLEAR_BOOK_FIELDS, "C"},
      {IDC_HOME_PAGE, "프로그램 홈페이지 열기"},
      {IDC_ADD_FILES, "파일 추가"},
      {IDC_CLEAR_LIST, "전부 삭제"},
      {IDC_DELETE_SELECTED, "선택목록 삭제"},
      {IDC_AUTO_FILE_NAME, "폴더를 드래그&&드롭할 경우 \"파일명\" 에 자동으로 폴더명이 입력"},
      {IDC_AUTO_FOLDER, "드래그&&드롭으로 파일을 추가할때 \"대상 폴더\"를 원본폴더와 같은 위치로 입력"},
      {IDC_CLEAR_ON_DROP, "드래그&&드롭으로 파일을 추가할때 기존 파일 목록 삭제"},
      {IDC_ENCRYPT, "파일을 암호화 시켜 Lumo로 볼 수만 있고 원본 추출이 불가능하게 만들기"},
  };
  for (const auto& [id, text] : texts) {
    // QAbstractButton is the base of both push buttons and check boxes, so one loop checks both
    // kinds. The ASSERT ends the test as soon as an id maps to something that is not a button.
    auto* b = qobject_cast<QAbstractButton*>(d.Control(id));
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(b->text(), QString::fromUtf8(text)) << id;
  }
  // The order of items matters as well as their texts: the convert index is used as 0 for no
  // conversion, 1 for JPEG XR and 2 for JPEG in EnablingRules, OptionControlsDriveTheRules and
  // StartRefusals.
  const QStringList expectedCombos[] = {
      {"변환 안함", "JPEG XR(HD Phot)로 변환", "JPEG으로 변환"},
      {"Bilinear - 빠름, 저품질", "Bicubic - 느림, 고품질", "Lanczos - 느림, 고품질"},
      {"지정 안함", "왼쪽->오른쪽", "왼쪽<-오른쪽"}};
  const int comboIds[] = {IDC_CONVERT, IDC_RESIZE_FILTER, IDC_DIRECTION};
  // Each combo's item texts are collected in index order and compared as a whole list, so an
  // extra, missing or reordered item fails.
  for (int c = 0; c < 3; ++c) {
    QStringList items;
    for (int i = 0; i < ComboOf(d, comboIds[c])->count(); ++i) items << ComboOf(d, comboIds[c])->itemText(i);
    EXPECT_EQ(items, expectedCombos[c]);
  }
  auto* list = qobject_cast<QTreeWidget*>(d.Control(IDC_PAGE_LIST));
  EXPECT_EQ(list->headerItem()->text(0), "파일명");
  EXPECT_EQ(list->headerItem()->text(1), "크기");
  // The size column keeps a fixed width of 100 pixels, and the check below ties the name column to
  // whatever room the viewport has left.
  EXPECT_EQ(list->columnWidth(1), 100);
  // The name takes the width the size leaves, no less than the 200 pixels it began with.
  EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
  EXPECT_GE(list->columnWidth(0), 200);
  // Static texts: every label the dialog shows.
  QStringList labels;
  // findChildren finds labels at any depth. Each expected text only has to appear somewhere, so
  // labels beyond this list do not fail the test.
  for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
  for (const char* text : {"대상 폴더:", "이미지 변환:", "JpegXR 화질:", "Jpeg 화질:", "크기 변환 방법:", "제본 방식:",
                           "제목:", "ISBN:", "작가 이름:", "출판사:", "출판일:", "장르:", "저작권 정보:",
                           "관련 링크(홈페이지):", "ZBK 변환 작업자:", "작업자 코멘트:", "x",
                           "(1:최고화질~100:최저화질, 40 적당히 고화질, 50 중화질)",
                           "(1:최저화질~100:최고화질, 80 적당한 고화질)",
                           "(첫/끝 페이지 이미지를 지정하면 ZBK파일의 맨 앞/뒤에 자동으로 삽입됩니다.)",
                           "※ ZIP파일의 압축을 풀지 않고 드래그&드롭으로 추가 가능합니다."})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  // Two layout records under the dialog's root, the second one for the list.
  ASSERT_EQ(d.AlignMan().children.size(), 2u);
  // The record at index 1 must point at the page list widget itself, so the layout manager treats
  // the list as its own child record.
  EXPECT_EQ(d.AlignMan().children[1]->window, list);
}

// The enabling rules: one row per case, expected state of each rule-driven control.
TEST_F(DialogTest, EnablingRules) {
  // The first six fields are inputs: convert index, the four option flags and busy. The rest are
  // the expected enabled states, and box covers width, height and filter together.
  struct Case {
    int convert;
    bool resize, titlePage, lastPage, archive, busy;
    // 1011/1012/1015, 1013, 1014, 1045, 1021, 1024, 1005
    bool box, resizeCheck, hdp, jpg, titlePath, lastPath, fileName;
  };
  // Read together, the rows require these rules. The size box needs a conversion, resize on and
  // not busy. The resize check needs a conversion only. HDP quality needs convert 1 and JPEG
  // quality needs convert 2. Each page path needs its own flag, and the file name needs archive.
  // The seventh row shows that busy turns every one of them off.
  const Case cases[] = {
      {0, false, false, false, true, false, false, false, false, false, false, false, true},
      {0, true, false, false, true, false, false, false, false, false, false, false, true},
      {1, false, false, false, true, false, false, true, true, false, false, false, true},
      {1, true, false, false, true, false, true, true, true, false, false, false, true},
      {2, true, false, false, false, false, true, true, false, true, false, false, false},
      {2, false, true, true, true, false, false, true, false, true, true, true, true},
      {1, true, true, true, true, true, false, false, false, false, false, false, false},
      {2, false, false, true, false, false, false, true, false, true, false, true, false},
  };
  CTomeletDlg& d = Dialog();
  // The rules are driven by the settings_ fields, not by control values, so each row writes all
  // five inputs and then asks for the states. Because each row sets every input, a row never
  // depends on the one before it on the same dialog.
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the row's inputs to any failure message inside the loop, so a failing row
    // can be told apart from the others.
    SCOPED_TRACE(testing::Message() << "convert " << c.convert << " resize " << c.resize << " busy " << c.busy);
    settings_.nImageConvert = c.convert;
    settings_.bImageResize = c.resize;
    settings_.bInsertTitlePage = c.titlePage;
    settings_.bInsertLastPage = c.lastPage;
    settings_.bArchiveZBK = c.archive;
    // The busy argument is passed straight from the row. The seventh row, with true, expects every
    // checked control to be disabled whatever the options say.
    d.UpdateControlStates(c.busy);
    EXPECT_EQ(d.Control(IDC_RESIZE_W)->isEnabled(), c.box);
    EXPECT_EQ(d.Control(IDC_RESIZE_H)->isEnabled(), c.box);
    EXPECT_EQ(d.Control(IDC_RESIZE_FILTER)->isEnabled(), c.box);
    EXPECT_EQ(d.Control(IDC_RESIZE)->isEnabled(), c.resizeCheck);
    EXPECT_EQ(d.Control(IDC_QUALITY_HDP)->isEnabled(), c.hdp);
    EXPECT_EQ(d.Control(IDC_QUALITY_JPG)->isEnabled(), c.jpg);
    EXPECT_EQ(d.Control(IDC_TITLE_PAGE_PATH)->isEnabled(), c.titlePath);
    EXPECT_EQ(d.Control(IDC_LAST_PAGE_PATH)->isEnabled(), c.lastPath);
    EXPECT_EQ(d.Control(IDC_DEST_FILE)->isEnabled(), c.fileName);
  }
}

// Unlike EnablingRules, this test changes real controls and checks that their handlers copy the
// values into settings_ and rerun the rules.
TEST_F(DialogTest, OptionControlsDriveTheRules) {
  CTomeletDlg& d = Dialog();
  // Choosing JPEG XR enables the resize check and its quality only.
  ComboOf(d, IDC_CONVERT)->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, because Qt emits that signal only for user choices.
  // The test therefore emits it by hand so that the handler runs.
  emit ComboOf(d, IDC_CONVERT)->activated(1);
  EXPECT_EQ(settings_.nImageConvert, 1);
  EXPECT_TRUE(d.Control(IDC_RESIZE)->isEnabled());
  EXPECT_TRUE(d.Control(IDC_QUALITY_HDP)->isEnabled());
  EXPECT_FALSE(d.Control(IDC_QUALITY_JPG)->isEnabled());
  EXPECT_FALSE(d.Control(IDC_RESIZE_W)->isEnabled());
  // click() toggles the check and emits clicked. The handler stores the new state in settings_ as
  // the integer 1 or 0 and enables the size box that depends on it.
  CheckOf(d, IDC_RESIZE)->click();
  EXPECT_EQ(settings_.bImageResize, 1);
  EXPECT_TRUE(d.Control(IDC_RESIZE_W)->isEnabled());
  EXPECT_TRUE(d.Control(IDC_RESIZE_FILTER)->isEnabled());
  // Archive starts checked, as EmptyConfigurationShowsTheDefaults shows, so one click unchecks it.
  // That stores 0 and disables the file name.
  CheckOf(d, IDC_ARCHIVE)->click();
  EXPECT_EQ(settings_.bArchiveZBK, 0);
  EXPECT_FALSE(d.Control(IDC_DEST_FILE)->isEnabled());
  CheckOf(d, IDC_TITLE_PAGE)->click();
  EXPECT_EQ(settings_.bInsertTitlePage, 1);
  EXPECT_TRUE(d.Control(IDC_TITLE_PAGE_PATH)->isEnabled());
}

// SetBusyState(false) disables every control that changes the job. Start/stop, open folder, home
// page and the list stay enabled.
TEST_F(DialogTest, BusyStateSwitchesTheJobControls) {
  CTomeletDlg& d = Dialog();
  d.SetBusyState(false);
  for (int id : {IDC_CONVERT, IDC_DEST_FOLDER, IDC_DEST_FILE, IDC_BROWSE_DEST, IDC_ADD_FILES, IDC_CLEAR_LIST,
                 IDC_DELETE_SELECTED, IDC_LOAD_INI, IDC_SAVE_INI, IDC_DIRECTION, IDC_INFO_TITLE, IDC_INFO_COMMENT,
                 IDC_CLEAR_BOOK_FIELDS, IDC_CLEAR_EXTRA_FIELDS, IDC_TITLE_PAGE_BROWSE, IDC_LAST_PAGE_BROWSE,
                 IDC_AUTO_FILE_NAME, IDC_AUTO_FOLDER, IDC_CLEAR_ON_DROP, IDC_ENCRYPT, IDC_TITLE_PAGE,
                 IDC_LAST_PAGE, IDC_ARCHIVE, IDC_SIZE_PRESETS, IDC_RESIZE, IDC_QUALITY_HDP, IDC_QUALITY_JPG})
    EXPECT_FALSE(d.Control(id)->isEnabled()) << id;
  for (int id : {IDC_START_STOP, IDC_OPEN_DEST, IDC_HOME_PAGE, IDC_PAGE_LIST})
    EXPECT_TRUE(d.Control(id)->isEnabled()) << id;
  // Passing true enables the job controls again. Only a sample of them is checked here.
  d.SetBusyState(true);
  for (int id : {IDC_CONVERT, IDC_DEST_FOLDER, IDC_DEST_FILE, IDC_ADD_FILES, IDC_ARCHIVE, IDC_SIZE_PRESETS})
    EXPECT_TRUE(d.Control(id)->isEnabled()) << id;
}

// ControlsToSettings reads every control back into settings_. Titles and comments are trimmed of
// spaces, tabs and the ideographic space U+3000, and an empty number box reads as 0.
TEST_F(DialogTest, ControlsToSettingsTrimsTextsAndReadsNumbers) {
  CTomeletDlg& d = Dialog();
  EditOf(d, IDC_INFO_TITLE)->setText("  제목 하나 \t");
  EditOf(d, IDC_INFO_COMMENT)->setText("\u3000comment\u3000");
  EditOf(d, IDC_RESIZE_W)->setText("");
  EditOf(d, IDC_QUALITY_JPG)->setText("75");
  // An index of -1 clears the selection. The expectations below show that such a combo is stored
  // as index 0, not as -1.
  ComboOf(d, IDC_DIRECTION)->setCurrentIndex(-1);
  ComboOf(d, IDC_CONVERT)->setCurrentIndex(-1);
  d.ControlsToSettings();
  EXPECT_EQ(Q(settings_.sInfoTitle), "제목 하나");
  EXPECT_EQ(Q(settings_.sInfoComment), "comment");
  EXPECT_EQ(settings_.nImageResizeW, 0);
  EXPECT_EQ(settings_.nImageQualityJPG, 75);
  // An unselected combo reads as its default.
  EXPECT_EQ(settings_.nBookbindingDirection, 0);
  EXPECT_EQ(settings_.nImageConvert, 0);
}

// settings_ is changed before the first Dialog() call, so the dialog fills its combos from these
// values. Index 7 lies past the three items and -3 is negative, and both leave the combo with no
// selection rather than a clamped one.
TEST_F(DialogTest, OutOfRangeSelectionLeavesComboEmpty) {
  settings_.nImageConvert = 7;
  settings_.nBookbindingDirection = -3;
  CTomeletDlg& d = Dialog();
  EXPECT_EQ(ComboOf(d, IDC_CONVERT)->currentIndex(), -1);
  EXPECT_EQ(ComboOf(d, IDC_DIRECTION)->currentIndex(), -1);
}

// Each non-empty status text arms a single clear after kStatusClearMs. After the 50 ms sleep, a
// timer that was not restarted would have at most kStatusClearMs - 50 left. Expecting more than
// kStatusClearMs - 40 therefore proves the second text restarted it.
TEST_F(DialogTest, StatusLineClearsAfterTheLastText) {
  CTomeletDlg& d = Dialog();
  d.SetStatusText("첫째");
  EXPECT_TRUE(d.IsStatusTimerActive());
  QThread::msleep(50);
  d.SetStatusText("둘째");
  // Arming again restarts the whole period.
  EXPECT_GT(d.StatusTimerRemainingMs(), CTomeletDlg::kStatusClearMs - 40);
  d.SetStatusText(QString());
  EXPECT_TRUE(d.IsStatusTimerActive());  // an empty text does not re-arm or stop it
  d.SetStatusText("셋째");
  // The period is shortened after the third text, so the fourth text is what arms the 30 ms wait.
  // WaitFor polls for up to 5000 ms until the line is empty, and afterwards the timer must no
  // longer be active.
  d.SetStatusClearMsForTest(30);
  d.SetStatusText("넷째");
  EXPECT_TRUE(WaitFor([&] { return d.StatusText().isEmpty(); }, 5000));
  EXPECT_FALSE(d.IsStatusTimerActive());
}

// None of these buttons is an autoDefault button. Return or Enter on a focused button, or in a
// line edit, must therefore trigger no handler, and the empty prompt records below show that none
// ran.
TEST_F(DialogTest, EnterStartsNothingAndEscapeCloses) {
  CTomeletDlg& d = Dialog();
  for (int id : {IDC_START_STOP, IDC_ADD_FILES, IDC_HOME_PAGE}) {
    auto* b = ButtonOf(d, id);
    EXPECT_FALSE(b->autoDefault()) << id;
    b->setFocus();
    SendKey(b, Qt::Key_Return);
    SendKey(b, Qt::Key_Enter);
  }
  SendKey(EditOf(d, IDC_INFO_TITLE), Qt::Key_Return);
  ProcessEvents();
  EXPECT_TRUE(prompts_.messages.empty());  // Start would have said the list is empty
  EXPECT_TRUE(prompts_.filters.empty());  // no file chooser was opened
  EXPECT_TRUE(prompts_.openedUrls.empty());
  EXPECT_TRUE(d.isVisible());

  EditOf(d, IDC_INFO_TITLE)->setText("escaped");
  // Escape in a QDialog calls reject(), which hides the dialog with the Rejected result. The same
  // close path writes the controls back and saves them to store_.
  SendKey(EditOf(d, IDC_INFO_TITLE), Qt::Key_Escape);
  ProcessEvents();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);
  // Closing wrote the controls back and saved them.
  auto* saved = store_.Find("sInfoTitle");
  // Find returns null for a key that was never written, so the ASSERT first proves the save
  // happened before the value is read.
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(Q(saved->text), "escaped");
}

// Unlike the other tests, this one builds its own context with a file-backed settings store under
// root_. That lets it read the file back with a fresh store after the dialog is gone.
TEST_F(DialogTest, ClosingSavesTheSettingsFileAndEmptiesTheTemporaryFolder) {
  const auto file = root_ / "config" / "Tomelet.conf";
  {
    tomelet::CQtSettingsStore store(file);
    // The context holds pointers to settings, store and prompts, so each of these must outlive the
    // dialog. d is declared after store, so it is destroyed first when the block ends.
    SDialogContext ctx;
    ctx.settings = &settings_;
    ctx.store = &store;
    ctx.prompts = &prompts_;
    ctx.tempRoot = tempRoot_;
    // A file is left in the temporary folder before the dialog exists. Closing must delete that
    // file and keep the folder itself, as the two checks after close() show.
    const auto leftover = tempRoot_ / "tomelet" / "0123.jpg";
    std::filesystem::create_directories(leftover.parent_path());
    std::ofstream(leftover) << "x";
    CTomeletDlg d(ctx);
    d.show();
    qobject_cast<QLineEdit*>(d.Control(IDC_DEST_FILE))->setText("책.zbk");
    qobject_cast<QLineEdit*>(d.Control(IDC_INFO_WRITER))->setText("작가");
    qobject_cast<QComboBox*>(d.Control(IDC_CONVERT))->setCurrentIndex(2);
    qobject_cast<QLineEdit*>(d.Control(IDC_RESIZE_W))->setText("1600");
    qobject_cast<QCheckBox*>(d.Control(IDC_ENCRYPT))->setChecked(true);
    d.close();
    ProcessEvents();
    EXPECT_TRUE(std::filesystem::exists(file));  // written when the dialog closed
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(tempRoot_ / "tomelet"));
  }
  // Here the first store and the dialog are both destroyed. The values must come from the file
  // alone, including the UUID, which must equal the one held in settings_.
  ASSERT_TRUE(std::filesystem::exists(file));
  tomelet::CQtSettingsStore again(file);
  SAppSettings loaded;
  loaded.Load(again);
  EXPECT_EQ(Q(loaded.sDestFileName), "책.zbk");
  EXPECT_EQ(Q(loaded.sInfoWriter), "작가");
  EXPECT_EQ(loaded.nImageConvert, 2);
  EXPECT_EQ(loaded.nImageResizeW, 1600);
  EXPECT_EQ(loaded.bEncryptFile, 1);
  EXPECT_EQ(loaded.UUID, settings_.UUID);
}

// menuChoices queues the index the fake menu returns. Index 5 of the seven listed sizes is
// "1920x1440", which is split into width 1920 and height 1440.
TEST_F(DialogTest, SizePresetsFillTheBox) {
  CTomeletDlg& d = Dialog();
  prompts_.menuChoices = {5};
  d.OnSizePresets();
  EXPECT_EQ(prompts_.lastMenu, QStringList({"640x480", "800x600", "1024x768", "1280x1024", "1600x1200",
                                            "1920x1440", "2560x1920"}));
  EXPECT_EQ(EditOf(d, IDC_RESIZE_W)->text(), "1920");
  EXPECT_EQ(EditOf(d, IDC_RESIZE_H)->text(), "1440");
  // The queue is now empty, which the fake treats as a menu closed with no choice, so both boxes
  // keep their values.
  d.OnSizePresets();  // closed without a choice
  EXPECT_EQ(EditOf(d, IDC_RESIZE_W)->text(), "1920");
  prompts_.menuChoices = {0};
  // Clicking the button reaches the same handler. Choice 0 gives "640x480", so width 640 and
  // height 480.
  ButtonOf(d, IDC_SIZE_PRESETS)->click();
  EXPECT_EQ(EditOf(d, IDC_RESIZE_W)->text(), "640");
  EXPECT_EQ(EditOf(d, IDC_RESIZE_H)->text(), "480");
}

TEST_F(DialogTest, MetadataIniRoundTripThroughTheHandlers) {
  CTomeletDlg& d = Dialog();
  const int edits[] = {IDC_INFO_TITLE, IDC_INFO_ISBN, IDC_INFO_WRITER, IDC_INFO_PUBLISHER, IDC_INFO_DATE,
                       IDC_INFO_GENRE, IDC_INFO_COPYRIGHT, IDC_INFO_LINK, IDC_INFO_MAKER, IDC_INFO_COMMENT};
  QStringList values;
  // Each value holds Hangul and " = ", so the round trip must keep both the non-ASCII text and the
  // equals sign inside a value.
  for (int i = 0; i < 10; ++i) {
    values << QStringLiteral("값 %1 = 책").arg(i);
    EditOf(d, edits[i])->setText(values.back());
  }
  ComboOf(d, IDC_DIRECTION)->setCurrentIndex(2);
  const auto ini = root_ / "meta.ini";
  prompts_.saveFile = {QPathOf(ini)};
  ButtonOf(d, IDC_SAVE_INI)->click();
  ASSERT_TRUE(std::filesystem::exists(ini));
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_EQ(prompts_.filters.back(), "Ini file (*.ini)");

  // Between them the two clear buttons empty all ten metadata edits and reset the binding
  // direction to index 0.
  ButtonOf(d, IDC_CLEAR_BOOK_FIELDS)->click();
  ButtonOf(d, IDC_CLEAR_EXTRA_FIELDS)->click();
  for (int id : edits) EXPECT_TRUE(EditOf(d, id)->text().isEmpty());
  EXPECT_EQ(ComboOf(d, IDC_DIRECTION)->currentIndex(), 0);

  // Loading restores every text and also index 2 of the direction, both in the combo and in
  // settings_.
  prompts_.openFile = {QPathOf(ini)};
  ButtonOf(d, IDC_LOAD_INI)->click();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(EditOf(d, edits[i])->text(), values[i]) << i;
  EXPECT_EQ(ComboOf(d, IDC_DIRECTION)->currentIndex(), 2);
  EXPECT_EQ(settings_.nBookbindingDirection, 2);
}

TEST_F(DialogTest, MetadataIniWithOnlyTitleEmptiesTheRest) {
  CTomeletDlg& d = Dialog();
  EditOf(d, IDC_INFO_WRITER)->setText("old writer");
  ComboOf(d, IDC_DIRECTION)->setCurrentIndex(1);
  // UTF-16LE with a byte-order mark, as the program writes it.
  const std::u16string text = u"[METAINFO]\r\nTITLE=Only\r\n";
  // Each UTF-16 unit is written low byte first. For example '[' (0x005B) becomes 0x5B followed by
  // 0x00.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
  const auto ini = MakeFile("only.ini", bytes);
  prompts_.openFile = {QPathOf(ini)};
  // The file holds only a title. Every other field is emptied rather than kept, and the direction
  // falls back to index 0.
  d.OnLoadIni();
  EXPECT_EQ(EditOf(d, IDC_INFO_TITLE)->text(), "Only");
  EXPECT_TRUE(EditOf(d, IDC_INFO_WRITER)->text().isEmpty());
  EXPECT_EQ(ComboOf(d, IDC_DIRECTION)->currentIndex(), 0);
}

TEST_F(DialogTest, MetadataIniFailuresShowBoxesAndChangeNothing) {
  CTomeletDlg& d = Dialog();
  EditOf(d, IDC_INFO_TITLE)->setText("keep");
  // The path does not exist, so loading fails. It shows exactly one message box captioned with the
  // application name and leaves the edits as they were.
  prompts_.openFile = {QPathOf(root_ / "missing.ini")};
  d.OnLoadIni();
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, "열기 실패...");
  EXPECT_EQ(prompts_.messages[0].caption, QCoreApplication::applicationName());
  EXPECT_EQ(EditOf(d, IDC_INFO_TITLE)->text(), "keep");

  // Saving into a folder that does not exist fails, and that failure gets its own message.
  prompts_.saveFile = {QPathOf(root_ / "no-such-folder" / "x.ini")};
  d.OnSaveIni();
  ASSERT_EQ(prompts_.messages.size(), 2u);
  EXPECT_EQ(prompts_.messages[1].text, "저장 실패...");

  // Cancelled choosers change nothing and write nothing.
  d.OnLoadIni();
  d.OnSaveIni();
  EXPECT_EQ(prompts_.messages.size(), 2u);
}

TEST_F(DialogTest, FolderAndPageChoosers) {
  CTomeletDlg& d = Dialog();
  const auto dest = MakeFolder("dest folder");
  prompts_.folders = {QPathOf(dest)};
  // prompts_.folders queues the folder the fake chooser returns. The choice goes into both the
  // edit and settings_.sDestPathName.
  ButtonOf(d, IDC_BROWSE_DEST)->click();
  EXPECT_EQ(EditOf(d, IDC_DEST_FOLDER)->text(), QPathOf(dest));
  EXPECT_EQ(Q(settings_.sDestPathName), QPathOf(dest));
  ButtonOf(d, IDC_BROWSE_DEST)->click();  // cancelled
  EXPECT_EQ(EditOf(d, IDC_DEST_FOLDER)->text(), QPathOf(dest));

  // One openFile queue serves both browse handlers in call order, so the first path goes to the
  // title page and the second to the last page. Neither path is created on disk, and the edits
  // still take them as given.
  prompts_.openFile = {"/pics/first.png", "/pics/last.jpg"};
  d.OnTitlePageBrowse();
  d.OnLastPageBrowse();
  EXPECT_EQ(EditOf(d, IDC_TITLE_PAGE_PATH)->text(), "/pics/first.png");
  EXPECT_EQ(EditOf(d, IDC_LAST_PAGE_PATH)->text(), "/pics/last.jpg");
  EXPECT_EQ(prompts_.filters.back(),
            "Image Files (*.jpg *.jpe *.jpeg *.gif *.png *.dng *.bmp *.tif *.tiff *.tga *.jp2 *.jpc *.j2k *.j2c "
            "*.psd *.wdp *.hdp);;All Files (*)");
}

// The open-folder handler turns the folder into a local-file URL. For the home page only the https
// scheme is checked.
TEST_F(DialogTest, OpenButtonsHandUrlsToTheDesktop) {
  CTomeletDlg& d = Dialog();
  const auto dest = MakeFolder("to open");
  EditOf(d, IDC_DEST_FOLDER)->setText(QPathOf(dest));
  ButtonOf(d, IDC_OPEN_DEST)->click();
  ButtonOf(d, IDC_HOME_PAGE)->click();
  ASSERT_EQ(prompts_.openedUrls.size(), 2u);
  EXPECT_EQ(prompts_.openedUrls[0], QUrl::fromLocalFile(QPathOf(dest)));
  EXPECT_EQ(prompts_.openedUrls[1].scheme(), "https");
  // Nothing but an existing absolute folder is handed on.
  for (const char* text : {"", "relative/folder", "/no/such/folder", "https://example.com/x"}) {
    EditOf(d, IDC_DEST_FOLDER)->setText(text);
    d.OnOpenDestFolder();
  }
  EditOf(d, IDC_DEST_FOLDER)->setText(QPathOf(MakeFile("a-file.txt")));
  d.OnOpenDestFolder();
  EXPECT_EQ(prompts_.openedUrls.size(), 2u);
}

// Natural order compares letters without regard to case and runs of digits as numbers. That gives
// Page1 < page9 < page10, although plain string order would put "page10" before "page9".
TEST_F(DialogTest, AddFilesSortsNaturallyAndSkipsDuplicates) {
  CTomeletDlg& d = Dialog();
  const auto p10 = MakeFile("pics/page10.jpg", "0123456789");
  const auto p9 = MakeFile("pics/page9.jpg");
  const auto p1 = MakeFile("pics/Page1.jpg");
  const auto txt = MakeFile("pics/notes.txt");
  // The first chooser result mixes three images with a text file, which is left out. The second
  // result offers page9 again.
  prompts_.openFiles = {{QPathOf(p10), QPathOf(p9), QPathOf(p1), QPathOf(txt)}, {QPathOf(p9)}};
  ButtonOf(d, IDC_ADD_FILES)->click();
  EXPECT_EQ(ListNames(), QStringList({"Page1.jpg", "page9.jpg", "page10.jpg"}));
  // The folder of the chosen files is remembered with a trailing slash, and
  // AddFilesChooserOpensWhereFilesWereChosenLast shows the next chooser starting there.
  EXPECT_EQ(Q(settings_.sRecentFolder), QPathOf(root_ / "pics") + "/");
  auto* list = qobject_cast<QTreeWidget*>(d.Control(IDC_PAGE_LIST));
  // The third row is page10.jpg, whose file holds ten bytes, so its size cell reads "10B".
  EXPECT_EQ(list->topLevelItem(2)->text(1), "10B");
  ButtonOf(d, IDC_ADD_FILES)->click();  // the same file again
  EXPECT_EQ(ListNames().size(), 3);
  // The filter for adding files ends with *.zip before "All Files", unlike the filter for the page
  // choosers, so archives can also be chosen.
  EXPECT_TRUE(prompts_.filters.front().startsWith("Image Files (*.jpg *.jpe *.jpeg"));
  EXPECT_TRUE(prompts_.filters.front().contains("*.hdp *.zip);;All Files (*)"));

  // Rows 0 and 2 are selected and deleted, which leaves only the middle page. Clearing the list
  // afterwards empties both the widget and the dialog's page vector.
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  ButtonOf(d, IDC_DELETE_SELECTED)->click();
  EXPECT_EQ(ListNames(), QStringList({"page9.jpg"}));
  ButtonOf(d, IDC_CLEAR_LIST)->click();
  EXPECT_TRUE(ListNames().isEmpty());
  EXPECT_EQ(d.Pages().size(), 0u);
}

TEST_F(DialogTest, DroppedFolderFillsTheListInNaturalOrder) {
  // Set before Dialog() so the dialog starts with the automatic file name turned on.
  settings_.bAutoResultFolderName = 1;
  CTomeletDlg& d = Dialog();
  // The folder holds three images, a text file and a subfolder with an image. Only the three
  // top-level images must be listed.
  const auto folder = MakeFolder("shelf/book");
  MakeFile("shelf/book/page10.jpg");
  MakeFile("shelf/book/page9.jpg");
  MakeFile("shelf/book/Page1.PNG");
  MakeFile("shelf/book/readme.txt");
  MakeFile("shelf/book/sub/deeper.jpg");
  DropPaths({folder});
  // Handled after the drop event has returned.
  EXPECT_TRUE(ListNames().isEmpty());
  ASSERT_TRUE(WaitFor([&] { return !ListNames().isEmpty(); }));
  // A page from a dropped folder is named with the folder's name, a backslash and the file name.
  // The destination file name becomes the folder's name.
  EXPECT_EQ(ListNames(), QStringList({"book\\Page1.PNG", "book\\page9.jpg", "book\\page10.jpg"}));
  EXPECT_EQ(EditOf(d, IDC_DEST_FILE)->text(), "book");
  // The destination folder becomes the dropped folder itself, with a trailing slash.
  EXPECT_EQ(EditOf(d, IDC_DEST_FOLDER)->text(), QPathOf(folder) + "/");

  // Without "clear on drop" a second drop adds to the list and leaves the name alone.
  CheckOf(d, IDC_CLEAR_ON_DROP)->click();
  EXPECT_EQ(settings_.bClearListWhenDropFile, 0);
  const auto loose = MakeFile("shelf/page2.jpg");
  // A loose file has no folder of its own. It is added after the four... it is added to the
  // existing three, and the file name set by the first drop stays as it was.
  DropPaths({loose});
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 4; }));
  EXPECT_EQ(ListNames().front(), "book\\Page1.PNG");
  EXPECT_TRUE(ListNames().contains("page2.jpg"));
  EXPECT_EQ(EditOf(d, IDC_DEST_FILE)->text(), "book");
}

TEST_F(DialogTest, DropOnALineEditReachesThePageList) {
  CTomeletDlg& d = Dialog();
  // No line edit accepts drops. A drop aimed at one therefore goes up to the dialog, which does
  // accept drops.
  for (QLineEdit* e : d.findChildren<QLineEdit*>()) EXPECT_FALSE(e->acceptDrops());
  EXPECT_TRUE(d.acceptDrops());
  const auto f = MakeFile("one.jpg");
  // Drops aimed at an edit and at the list reach the dialog's page list.
  DropPaths({f}, EditOf(d, IDC_INFO_TITLE));
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 1; }));
  // The file reached the page list, and the title edit did not take the dropped path as text.
  EXPECT_TRUE(EditOf(d, IDC_INFO_TITLE)->text().isEmpty());
  // Clear-on-drop is still on by default, so this drop on the list's viewport replaces the first
  // page rather than adding to it.
  DropPaths({MakeFile("two.jpg")}, qobject_cast<QAbstractScrollArea*>(d.Control(IDC_PAGE_LIST))->viewport());
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 1 && ListNames()[0] == "two.jpg"; }));
}

TEST_F(DialogTest, DroppedZipFillsTheListInNaturalOrder) {
  CTomeletDlg& d = Dialog();
  const auto zip = root_ / "comic.zip";
  // python3 writes the archive. It holds three pages in vol/, a directory entry and a text file;
  // only the three pages must be listed, each of them seven bytes.
  const std::string cmd = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                          "[z.writestr(n, b'x'*7) for n in ['vol/p10.jpg','vol/p2.jpg','vol/P1.jpg','vol/','notes.txt']]\" '" +
                          zip.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  DropPaths({zip});
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 3; }));
  // Entry names as the archive holds them (either separator).
  QStringList names = ListNames();
  // Separators are made uniform before comparing, so the check holds whichever separator the list
  // uses for entry names.
  names.replaceInStrings("\\", "/");
  EXPECT_EQ(names, QStringList({"vol/P1.jpg", "vol/p2.jpg", "vol/p10.jpg"}));
  // The destination file name becomes the archive's name without its .zip extension.
  EXPECT_EQ(EditOf(d, IDC_DEST_FILE)->text(), "comic");
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(DialogTest, ArchiveNestedTooDeepIsNamedInTheStatusLine) {
  CTomeletDlg& d = Dialog();
  const std::filesystem::path deep = std::filesystem::path(TOMELET_TEST_DATA) / "app" / "deep.zip";
  DropPaths({deep});
  // The pages of the opened levels still reach the list, eight of them. The archive that was not
  // opened is named in the status line, not in a message box.
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 8; }));
  EXPECT_EQ(d.StatusText(), "압축 파일(z8.zip)은 너무 깊이 중첩되어 있어 열지 않았습니다.");
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(DialogTest, DamagedZipShowsItsBoxAndTheRestOfTheDropGoesOn) {
  CTomeletDlg& d = Dialog();
  // The first dropped path has a .zip name but is not an archive. The second is a plain page
  // dropped with it.
  const auto broken = MakeFile("broken.zip", "not a zip at all");
  const auto page = MakeFile("page.jpg");
  DropPaths({broken, page});
  // The damaged archive gets one message box, and the drop goes on with the page that follows it.
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 1; }));
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, "압축 파일(broken.zip)을 열 수 없습니다.");
  EXPECT_EQ(prompts_.messages[0].caption, "Tomelet");
  EXPECT_EQ(ListNames(), QStringList({"page.jpg"}));
  (void)d;
}

// Start checks the job in a fixed order and each refusal leaves one message. The order is an empty
// list, then a missing or relative destination folder, then neither archive nor conversion, then a
// size below 1.
TEST_F(DialogTest, StartRefusals) {
  CTomeletDlg& d = Dialog();
  ButtonOf(d, IDC_START_STOP)->click();
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages.back().text, "변환할 파일이 없습니다. 목록에 추가해 주셈");
  EXPECT_EQ(prompts_.messages.back().caption, "Tomelet");

  prompts_.openFiles = {{QPathOf(MakeFile("p.jpg"))}};
  d.OnAddFiles();
  // A relative folder is refused in the same way as an empty one.
  EditOf(d, IDC_DEST_FOLDER)->setText("relative/out");
  d.OnStartStop();
  EXPECT_EQ(prompts_.messages.back().text, "대상 폴더를 지정해 주세요.");
  EditOf(d, IDC_DEST_FOLDER)->setText("");
  d.OnStartStop();
  EXPECT_EQ(prompts_.messages.back().text, "대상 폴더를 지정해 주세요.");

  EditOf(d, IDC_DEST_FOLDER)->setText(QPathOf(MakeFolder("out")));
  // With archive off and no conversion chosen there is nothing to produce, so start is refused.
  CheckOf(d, IDC_ARCHIVE)->setChecked(false);
  ComboOf(d, IDC_CONVERT)->setCurrentIndex(0);
  d.OnStartStop();
  EXPECT_EQ(prompts_.messages.back().text,
            "'ZBK로 묶기'를 선택하시던가 'Jpeg XR/Jpeg으로 이미지 변환하기'를 선택하셔야 합니다.");

  ComboOf(d, IDC_CONVERT)->setCurrentIndex(2);
  CheckOf(d, IDC_RESIZE)->setChecked(true);
  // With resize on, a height of 0 is refused even though the width is still valid.
  EditOf(d, IDC_RESIZE_H)->setText("0");
  d.OnStartStop();
  EXPECT_EQ(prompts_.messages.back().text, "크기를 1 이상으로 지정해 주세요.");
  EXPECT_FALSE(d.IsBusy());

  // An existing book: the question names it and "No" starts nothing.
  CheckOf(d, IDC_ARCHIVE)->setChecked(true);
  CheckOf(d, IDC_RESIZE)->setChecked(false);
  ComboOf(d, IDC_CONVERT)->setCurrentIndex(0);
  // The book's path is the destination folder plus the file name plus ".zbk", so "old" names
  // out/old.zbk, which is created just below.
  EditOf(d, IDC_DEST_FILE)->setText("old");
  MakeFile("out/old.zbk", "book");
  const size_t before = prompts_.messages.size();
  d.OnStartStop();
  // No answer is queued for the question, and the test expects that to count as "No". Start then
  // adds no message, stays idle and keeps the start caption.
  ASSERT_EQ(prompts_.questions.size(), 1u);
  EXPECT_EQ(prompts_.questions[0].text,
            QStringLiteral("같은 이름의 파일(%1)이 이미 있습니다. 덮어쓸까요?").arg(QPathOf(root_ / "out" / "old.zbk")));
  EXPECT_EQ(prompts_.messages.size(), before);
  EXPECT_FALSE(d.IsBusy());
  EXPECT_EQ(ButtonOf(d, IDC_START_STOP)->text(), "변환 시작(&S)");
}

TEST_F(DialogTest, AddFilesChooserOpensWhereFilesWereChosenLast) {
  // sRecentFolder is set before Dialog() so that the first chooser opens there.
  settings_.sRecentFolder = (QPathOf(MakeFolder("shelf")) + "/").toStdU16String();
  CTomeletDlg& d = Dialog();
  // A cancelled chooser still records where it started and leaves the remembered folder unchanged.
  d.OnAddFiles();  // cancelled
  ASSERT_EQ(prompts_.startFolders.size(), 1u);
  EXPECT_EQ(prompts_.startFolders[0], QPathOf(root_ / "shelf") + "/");
  prompts_.openFiles = {{QPathOf(MakeFile("other/p1.jpg")), QPathOf(MakeFile("other/p2.jpg"))}};
  d.OnAddFiles();
  d.OnAddFiles();
  // Three chooser calls were made. The third starts in other/, because the second one added files
  // from there.
  ASSERT_EQ(prompts_.startFolders.size(), 3u);
  EXPECT_EQ(prompts_.startFolders[2], QPathOf(root_ / "other") + "/");
}

// After an addition or a drop the list shows its first page, wherever it was scrolled.
TEST_F(DialogTest, PageListShowsItsFirstPageAfterAddingAndDropping) {
  CTomeletDlg& d = Dialog();
  auto* list = qobject_cast<QTreeWidget*>(d.Control(IDC_PAGE_LIST));
  QStringList files;
  // Two hundred pages, p100 to p299, give a list tall enough to scroll.
  for (int i = 100; i < 300; ++i) files << QPathOf(MakeFile("many/p" + std::to_string(i) + ".jpg"));
  // Events are processed first so that a pending scroll has taken effect. The first row must then
  // be at scroll value 0 and lie wholly inside the viewport.
  auto firstPageShown = [&] {
    ProcessEvents();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    return list->verticalScrollBar()->value() == 0 && list->viewport()->rect().contains(row);
  };
  auto scrollToEnd = [&] {
    list->scrollToBottom();
    ProcessEvents();
    // An ASSERT inside a lambda returns only from the lambda. The failure is still recorded, but
    // the test carries on.
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
  };
  prompts_.openFiles = {files};
  d.OnAddFiles();
  scrollToEnd();
  // p050 sorts before p100, so the added page becomes the first row while the list is scrolled to
  // its end.
  prompts_.openFiles = {{QPathOf(MakeFile("many/p050.jpg"))}};
  d.OnAddFiles();
  ASSERT_EQ(ListNames().front(), "p050.jpg");
  EXPECT_TRUE(firstPageShown());

  scrollToEnd();
  CheckOf(d, IDC_CLEAR_ON_DROP)->click();  // the drop adds to the list
  // Clear-on-drop was just turned off, so p000 joins the list and sorts first.
  DropPaths({MakeFile("many/p000.jpg")});
  ASSERT_TRUE(WaitFor([&] { return ListNames().front() == "p000.jpg"; }));
  EXPECT_TRUE(firstPageShown());
}

// Pages of one folder with a long name differ only at their end: each row shows its
// own end (its cells are painted differently) and its tooltip is the whole name.
TEST_F(DialogTest, LongPageNamesShowTheirEndsAndTheWholeNameAsTooltip) {
  CTomeletDlg& d = Dialog();
  auto* list = qobject_cast<QTreeWidget*>(d.Control(IDC_PAGE_LIST));
  // 78 characters and 170 bytes: a long name that a file system still takes.
  const std::string folder =
      "아주 긴 한국어 폴더 이름 - 만화책 제1권부터 제10권까지 한데 모은 합본 (완전판, 2024년 여름 스캔) 고화질 보관용 - "
      "원본 그대로";
  // The three pages share the long folder prefix and differ only in their last digits.
  const char* pages[] = {"페이지 0001.jpg", "페이지 0002.jpg", "페이지 0003.jpg"};
  for (const char* page : pages) MakeFile(folder + "/" + page);
  DropPaths({MakeFolder(folder)});
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 3; }));

  std::vector<QImage> cells;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QTreeWidgetItem* row = list->topLevelItem(i);
    const QString name = QString::fromStdString(folder) + u'\\' + QString::fromUtf8(pages[i]);
    ASSERT_EQ(row->text(0), name);
    // Each full name is wider than the name column, so the cell can show only part of it.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(name), list->columnWidth(0));
    EXPECT_EQ(row->toolTip(0), name);
    EXPECT_EQ(row->toolTip(1), name);
    EXPECT_EQ(list->model()->index(i, 1).data(Qt::ToolTipRole).toString(), name);
    const QRect rect = list->visualItemRect(row);
    // The name cell's rectangle uses the column's x position in viewport coordinates and the row's
    // y and height. Only the cell is grabbed, not the whole row.
    const QRect nameCell(list->header()->sectionViewportPosition(0), rect.y(), list->columnWidth(0), rect.height());
    cells.push_back(list->viewport()->grab(nameCell).toImage());
  }
  // The names share a long common prefix, so cells that showed only their start would look alike.
  // Three images that all differ show that each row shows its own end.
  EXPECT_TRUE(cells[0] != cells[1]) << "rows 1 and 2 look alike";
  EXPECT_TRUE(cells[1] != cells[2]) << "rows 2 and 3 look alike";
  EXPECT_TRUE(cells[0] != cells[2]) << "rows 1 and 3 look alike";
}

// The quality of the chosen format must be a number from 1 to 100; the other one is
// not looked at. A request that passes the checks reaches the overwrite question.
TEST_F(DialogTest, StartRefusesAnEmptyOrOutOfRangeQuality) {
  struct Case {
    int mode;
    const char *hdp, *jpg;
    bool refused;
  };
  // Mode 1 checks only the HDP quality, mode 2 only the JPEG quality, and mode 0 neither. So {2,
  // "0", "1"} passes although its HDP value is 0, and "99999999999", too large for an int, is
  // refused.
  const Case cases[] = {
      {1, "", "80", true},   {1, "0", "80", true},   {1, "101", "80", true}, {1, "1", "", false},
      {1, "100", "0", false}, {2, "40", "", true},    {2, "", "0", true},     {2, "", "99999999999", true},
      {2, "0", "1", false},  {0, "", "", false},
  };
  CTomeletDlg& d = Dialog();
  prompts_.openFiles = {{QPathOf(MakeFile("p.jpg"))}};
  d.OnAddFiles();
  EditOf(d, IDC_DEST_FOLDER)->setText(QPathOf(MakeFolder("out")));
  // The destination already holds old.zbk. A request that passes every check therefore stops at
  // the overwrite question, and archive stays checked so that mode 0 is still a valid job.
  EditOf(d, IDC_DEST_FILE)->setText("old");
  MakeFile("out/old.zbk", "book");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " hdp '" << c.hdp << "' jpg '" << c.jpg << "'");
    // The prompt records are cleared for each row, so the counts below belong to that row only.
    prompts_.messages.clear();
    prompts_.questions.clear();
    ComboOf(d, IDC_CONVERT)->setCurrentIndex(c.mode);
    EditOf(d, IDC_QUALITY_HDP)->setText(c.hdp);
    EditOf(d, IDC_QUALITY_JPG)->setText(c.jpg);
    d.OnStartStop();
    if (c.refused) {
      ASSERT_EQ(prompts_.messages.size(), 1u);
      EXPECT_EQ(prompts_.messages[0].text, "화질을 1에서 100 사이로 지정해 주세요.");
      EXPECT_TRUE(prompts_.questions.empty());
    } else {
      EXPECT_TRUE(prompts_.messages.empty());
      EXPECT_EQ(prompts_.questions.size(), 1u);
    }
    // No answer is queued for the overwrite question, so even an accepted row leaves the dialog
    // idle.
    EXPECT_FALSE(d.IsBusy());
  }
}

// A page's tooltip keeps within the screen: a 270-character name without spaces is
// shown in lines as wide as the screen takes, every character of it there.
TEST_F(DialogTest, TooltipOfALongNameWithoutSpacesKeepsWithinTheScreen) {
  CTomeletDlg& d = Dialog();
  auto* list = qobject_cast<QTreeWidget*>(d.Control(IDC_PAGE_LIST));
  // Wide letters, so that the name is wider than the test's screen at every size.
  const std::string folder(119, 'W');
  // The folder's 119 characters, one backslash and 146 characters plus ".jpg" give 270 characters,
  // as the ASSERT below checks.
  const std::string page = std::string(146, 'M') + ".jpg";
  MakeFile(folder + "/" + page);
  DropPaths({MakeFolder(folder)});
  ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 1; }));
  const QString name = QString::fromStdString(folder + "\\" + page);
  ASSERT_EQ(name.size(), 270);
  const QRect screen = d.screen()->geometry();
  ASSERT_GT(QFontMetrics(QToolTip::font()).horizontalAdvance(name), screen.width());

  QTreeWidgetItem* row = list->topLevelItem(0);
  const QPoint at = list->visualItemRect(row).center();
  // A ToolTip help event sent to the viewport at the row's centre asks the view to show that row's
  // tooltip.
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(list->viewport(), &help);
  QLabel* tip = nullptr;
  // Qt shows tooltips in a top-level widget of class QTipLabel, so the visible one is searched for
  // among the top-level widgets.
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = qobject_cast<QLabel*>(w);
    return tip != nullptr;
  }, 5000));
  EXPECT_TRUE(screen.contains(tip->geometry())) << tip->width() << " wide on " << screen.width();
  // The name has no spaces, so line breaks must be inserted. Removing them must give back exactly
  // the name, with no character lost or replaced.
  EXPECT_GT(tip->text().count(u'\n'), 0);
  EXPECT_EQ(QString(tip->text()).remove(u'\n'), name);
  // The tooltip is hidden so that it does not stay on screen into the next test.
  QToolTip::hideText();
}
