/*
 * Checks SAppSettings against the in-memory store, which keeps its entries in write order. The
 * tests cover the defaults from an empty store, the exact key order Save writes and its round
 * trip, and rebuilding the identifier when it is not 16 bytes. They also check that out-of-range
 * or wrongly typed values leave the defaults in place, and how a combo index maps to a value.
 */
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "app/StartChecks.h"

using namespace tomelet;

TEST(Settings, DefaultsFromAnEmptyStore) {
  CMemorySettingsStore store;
  SAppSettings s;
  s.Load(store);
  EXPECT_FALSE(s.sDestPathName.empty());
  // The default destination folder always ends in a slash, so a file name can be appended to it
  // directly.
  EXPECT_EQ(s.sDestPathName.back(), u'/');
  EXPECT_EQ(s.sDestFileName, u"SAMPLE.ZBK");
  EXPECT_EQ(s.nImageConvert, 0);
  EXPECT_EQ(s.nImageQualityHDP, 40);
  EXPECT_EQ(s.nImageQualityJPG, 80);
  EXPECT_EQ(s.bImageResize, 0);
  EXPECT_EQ(s.nImageResizeW, 1280);
  EXPECT_EQ(s.nImageResizeH, 960);
  EXPECT_EQ(s.nImageResizeFilter, 1);
  EXPECT_EQ(s.bAutoResultFileName, 1);
  EXPECT_EQ(s.bAutoResultFolderName, 0);
  EXPECT_EQ(s.bClearListWhenDropFile, 1);
  EXPECT_EQ(s.bArchiveZBK, 1);
  // A missing identifier is made anew (version-4 layout), so it is not all zero.
  EXPECT_NE(s.UUID, (std::array<uint8_t, 16>{}));
}

TEST(Settings, SaveWritesEveryValueInOrderAndLoadsBack) {
  SAppSettings a;
  a.sDestPathName = u"/books/";
  a.sDestFileName = u"책.zbk";
  a.sRecentFolder = u"/recent/";
  a.nImageConvert = 2;
  a.nImageQualityHDP = 1;
  a.nImageQualityJPG = 100;
  a.bImageResize = 1;
  a.nImageResizeW = 1600;
  a.nImageResizeH = 2400;
  a.nImageResizeFilter = 2;
  for (int i = 0; i < 16; ++i) a.UUID[i] = static_cast<uint8_t>(i * 7 + 1);
  a.nBookbindingDirection = 2;
  a.bInsertTitlePage = 1;
  a.sTitlePageImage = u"/c/first.jpg";
  a.bInsertLastPage = 1;
  a.sLastPageImage = u"/c/last.png";
  a.bEncryptFile = 1;
  auto texts = a.InfoTexts();
  for (size_t i = 0; i < texts.size(); ++i) *texts[i] = u"정보 " + std::u16string(1, char16_t(u'0' + i));
  a.bAutoResultFileName = 0;
  a.bAutoResultFolderName = 1;
  a.bClearListWhenDropFile = 0;
  a.bArchiveZBK = 0;

  CMemorySettingsStore store;
  ASSERT_TRUE(a.Save(store));
  // Save writes 31 entries in this sequence, and each is checked by position against the entries
  // the store recorded.
  const char* order[] = {"sDestPathName", "sDestFileName", "sRecentFolder", "nImageConvert", "nImageQualityHDP",
                         "nImageQualityJPG", "bImageResize", "nImageResizeW", "nImageResizeH", "nImageResizeFilter",
                         "UUID", "nBookbindingDirection", "bInsertTitlePage", "sTitlePageImage", "bInsertLastPage",
                         "sLastPageImage", "bEncryptFile", "sInfoTitle", "sInfoISBN", "sInfoWriter", "sInfoPublisher",
                         "sInfoDate", "sInfoGenre", "sInfoCopyright", "sInfoLink", "sInfoMaker", "sInfoComment",
                         "bAutoResultFileName", "bAutoResultFolderName", "bClearListWhenDropFile", "bArchiveZBK"};
  ASSERT_EQ(store.values.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(store.values[i].first, order[i]);

  SAppSettings b;
  b.Load(store);
  EXPECT_EQ(b.sDestPathName, a.sDestPathName);
  EXPECT_EQ(b.sDestFileName, a.sDestFileName);
  EXPECT_EQ(b.sRecentFolder, a.sRecentFolder);
  EXPECT_EQ(b.nImageConvert, 2);
  EXPECT_EQ(b.nImageQualityHDP, 1);
  EXPECT_EQ(b.nImageQualityJPG, 100);
  EXPECT_EQ(b.bImageResize, 1);
  EXPECT_EQ(b.nImageResizeW, 1600);
  EXPECT_EQ(b.nImageResizeH, 2400);
  EXPECT_EQ(b.nImageResizeFilter, 2);
  EXPECT_EQ(b.UUID, a.UUID);
  EXPECT_EQ(b.nBookbindingDirection, 2);
  EXPECT_EQ(b.bInsertTitlePage, 1);
  EXPECT_EQ(b.sTitlePageImage, a.sTitlePageImage);
  EXPECT_EQ(b.bInsertLastPage, 1);
  EXPECT_EQ(b.sLastPageImage, a.sLastPageImage);
  EXPECT_EQ(b.bEncryptFile, 1);
  auto bt = b.InfoTexts();
  for (size_t i = 0; i < bt.size(); ++i) EXPECT_EQ(*bt[i], *texts[i]);
  EXPECT_EQ(b.bAutoResultFileName, 0);
  EXPECT_EQ(b.bAutoResultFolderName, 1);
  EXPECT_EQ(b.bClearListWhenDropFile, 0);
  EXPECT_EQ(b.bArchiveZBK, 0);
}

TEST(Settings, IdentifierOfAnyOtherLengthIsMadeAnew) {
  std::vector<uint8_t> sixteen(16, 0xAB);
  CMemorySettingsStore keep;
  // Exactly 16 bytes is the one length that Load keeps as it stands.
  keep.WriteBinary("UUID", sixteen);
  SAppSettings a;
  a.Load(keep);
  EXPECT_TRUE(std::equal(a.UUID.begin(), a.UUID.end(), sixteen.begin()));

  for (size_t len : {0u, 15u, 17u}) {
    CMemorySettingsStore store;
    store.WriteBinary("UUID", std::vector<uint8_t>(len, 0xAB));
    SAppSettings s;
    s.Load(store);
    EXPECT_NE(s.UUID, a.UUID) << len;
    // The top nibble of byte 7 is checked because Data3 fills bytes 6 and 7 low byte first, which
    // puts its high nibble there.
    EXPECT_EQ(s.UUID[7] >> 4, 4) << "version-4 identifier (Data3 little-endian)";
  }
  // Two fresh identifiers differ.
  CMemorySettingsStore e1, e2;
  SAppSettings s1, s2;
  s1.Load(e1);
  s2.Load(e2);
  EXPECT_NE(s1.UUID, s2.UUID);
}

// Each case sets a single out-of-range number and checks that every range-checked field stays at
// its default. Earlier tests accept the nearest valid values (2, 1, 100, 1600 and 2). A width of
// 2^40 is refused even though it is positive.
TEST(Settings, OutOfRangeValuesKeepTheirDefaults) {
  struct Case {
    const char* name;
    int64_t value;
  };
  const Case cases[] = {{"nImageConvert", 7},       {"nImageConvert", -1},      {"nImageQualityHDP", 0},
                        {"nImageQualityHDP", 101},  {"nImageQualityJPG", -5},   {"nImageResizeW", 0},
                        {"nImageResizeH", -960},    {"nImageResizeFilter", 3},  {"nBookbindingDirection", 3},
                        {"nBookbindingDirection", -1}, {"bArchiveZBK", 2},      {"nImageResizeW", 1ll << 40}};
  for (const Case& c : cases) {
    CMemorySettingsStore store;
    // The entry is pushed straight into the store, so a number can be given for any key.
    store.values.push_back({c.name, {CMemorySettingsStore::Value::Number, {}, c.value, {}}});
    SAppSettings s;
    SAppSettings defaults;
    s.Load(store);
    EXPECT_EQ(s.nImageConvert, defaults.nImageConvert) << c.name << c.value;
    EXPECT_EQ(s.nImageQualityHDP, defaults.nImageQualityHDP) << c.name;
    EXPECT_EQ(s.nImageQualityJPG, defaults.nImageQualityJPG) << c.name;
    EXPECT_EQ(s.nImageResizeW, defaults.nImageResizeW) << c.name;
    EXPECT_EQ(s.nImageResizeH, defaults.nImageResizeH) << c.name;
    EXPECT_EQ(s.nImageResizeFilter, defaults.nImageResizeFilter) << c.name;
    EXPECT_EQ(s.nBookbindingDirection, defaults.nBookbindingDirection) << c.name;
    EXPECT_EQ(s.bArchiveZBK, defaults.bArchiveZBK) << c.name;
  }
  // An empty destination text keeps the documents folder; other texts may be empty.
  CMemorySettingsStore store;
  store.WriteString("sDestPathName", u"");
  store.WriteString("sDestFileName", u"");
  SAppSettings s;
  s.Load(store);
  // An empty destination folder is replaced by the default, while an empty file name is accepted
  // as it is.
  EXPECT_EQ(s.sDestPathName, SAppSettings().sDestPathName);
  EXPECT_EQ(s.sDestFileName, u"");
  // Values of the wrong kind are unreadable and keep the default.
  CMemorySettingsStore wrong;
  // A number stored as text, and text stored where a number belongs, are both ignored.
  wrong.WriteString("nImageQualityJPG", u"55");
  wrong.WriteNumber("sDestFileName", 3);
  SAppSettings w;
  w.Load(wrong);
  EXPECT_EQ(w.nImageQualityJPG, 80);
  EXPECT_EQ(w.sDestFileName, u"SAMPLE.ZBK");
}

// -1 means nothing is selected and gives the default. A valid index is taken as the value, which
// makes index 0 the bilinear filter, and an index the validator refuses (3 for the convert mode)
// also gives the default.
TEST(Settings, UnselectedComboReadsAsDefault) {
  EXPECT_EQ(ComboOrDefault(-1, kFilterBicubic, IsValidFilter), kFilterBicubic);
  EXPECT_EQ(ComboOrDefault(0, kFilterBicubic, IsValidFilter), kFilterBilinear);
  EXPECT_EQ(ComboOrDefault(-1, kDirectionNone, IsValidDirection), kDirectionNone);
  EXPECT_EQ(ComboOrDefault(3, kConvertNone, IsValidConvertMode), kConvertNone);
}
