/*
 * Checks CQtSettingsStore as the file-backed store behind SAppSettings.Load and Save. It covers a
 * missing file, which gives defaults and is created on save, and texts with characters special to
 * a key=value file, which come back unchanged. Hand-edited values that are invalid fall back to
 * defaults, and Save reports an unwritable path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/TempFolders.h"
#include "app/QtSettingsStore.h"

using namespace tomelet;
namespace fs = std::filesystem;

namespace {
struct TempDir {
  CPrivateTempFolder folder;
  // The result of Create is not checked here, so a failed folder only shows up later as failing
  // file operations.
  TempDir() { folder.Create("tomelet-test-"); }
  fs::path operator/(const char* name) const { return folder.path() / name; }
};
}  // namespace

TEST(QtSettingsStore, MissingFileGivesDefaultsAndSaveCreatesIt) {
  TempDir dir;
  fs::path file = dir / "config/Tomelet/Tomelet.conf";
  SAppSettings s;
  {
    CQtSettingsStore store(file);
    s.Load(store);
    EXPECT_EQ(s.sDestFileName, u"SAMPLE.ZBK");
    EXPECT_EQ(s.nImageQualityHDP, 40);
    ASSERT_TRUE(s.Save(store));
  }
  ASSERT_TRUE(fs::exists(file));
  SAppSettings again;
  CQtSettingsStore store(file);
  again.Load(store);
  EXPECT_EQ(again.UUID, s.UUID);  // kept byte for byte from run to run
  EXPECT_EQ(again.sDestPathName, s.sDestPathName);
}

TEST(QtSettingsStore, RoundTripOfTextsNumbersAndIdentifier) {
  TempDir dir;
  fs::path file = dir / "Tomelet.conf";
  SAppSettings a;
  // Each text holds something a settings file may treat specially: a separator, an equals sign,
  // brackets, quotes, a backslash, a newline, commas, a typed-value prefix or a plain number. Each
  // one must still read back as the same text.
  a.sInfoTitle = u"제목 ; = [x] \"q\" \\ end";
  a.sInfoComment = u"line1\nline2";
  a.sInfoGenre = u"a, b, c";
  a.sInfoDate = u"@ByteArray(x)";
  a.sInfoLink = u"http://example.com/?a=1&b=2#x";
  a.sInfoWriter = u"42";
  a.nImageConvert = 1;
  a.nImageResizeW = 2560;
  a.bEncryptFile = 1;
  for (int i = 0; i < 16; ++i) a.UUID[i] = static_cast<uint8_t>(255 - i);
  {
    CQtSettingsStore store(file);
    ASSERT_TRUE(a.Save(store));
  }
  CQtSettingsStore store(file);
  SAppSettings b;
  b.Load(store);
  EXPECT_EQ(b.sInfoTitle, a.sInfoTitle);
  EXPECT_EQ(b.sInfoComment, a.sInfoComment);
  EXPECT_EQ(b.sInfoGenre, a.sInfoGenre);
  EXPECT_EQ(b.sInfoDate, a.sInfoDate);
  EXPECT_EQ(b.sInfoLink, a.sInfoLink);
  EXPECT_EQ(b.sInfoWriter, a.sInfoWriter);
  EXPECT_EQ(b.nImageConvert, 1);
  EXPECT_EQ(b.nImageResizeW, 2560);
  EXPECT_EQ(b.bEncryptFile, 1);
  EXPECT_EQ(b.UUID, a.UUID);
}

TEST(QtSettingsStore, HandEditedValuesOutOfRangeOrGarbledKeepDefaults) {
  TempDir dir;
  fs::path file = dir / "Tomelet.conf";
  // Each line is wrong in its own way. A convert mode of 7 is out of range, "abc" is not a number
  // and the identifier has the wrong length; only the height of 480 is valid.
  std::ofstream(file) << "[General]\nnImageConvert=7\nnImageQualityJPG=abc\nnImageResizeH=480\nUUID=short\n"
                          "sInfoTitle=one, two\n";
  CQtSettingsStore store(file);
  SAppSettings s;
  s.Load(store);
  EXPECT_EQ(s.nImageConvert, 0);
  EXPECT_EQ(s.nImageQualityJPG, 80);
  EXPECT_EQ(s.nImageResizeH, 480);
  EXPECT_NE(s.UUID, (std::array<uint8_t, 16>{}));
  EXPECT_EQ(s.sInfoTitle, u"one, two");  // an unquoted list written by hand reads as its text
}

TEST(QtSettingsStore, UnwritableFileIsReportedBySave) {
  TempDir dir;
  // The folder the file would go in is a plain file: no one can write there.
  std::ofstream(dir / "blocker") << "x";
  // The parent of the settings file is an ordinary file, so neither the folder nor the file can be
  // created.
  CQtSettingsStore store(dir / "blocker/Tomelet.conf");
  SAppSettings s;
  EXPECT_FALSE(s.Save(store));
}
