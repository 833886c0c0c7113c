/*
 * Tests GIni's reading and writing. Values set with SetValue are saved and compared byte for byte
 * with a fixture file. Fixture and hand-made files are loaded, which also checks the size limit,
 * missing paths, folders and pipes. The line-by-line parsing rules are checked through Parse in
 * memory. File cases run in a private temporary folder that the fixture creates before each test,
 * while Parsed and Le build their inputs without touching disk.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"

#include <fstream>
#include <iterator>

#include "app/TempFolders.h"
#include "app/Ini.h"
#include "platform/Text.h"

using namespace tomelet;
namespace fs = std::filesystem;

namespace {

const fs::path& kData = test::kAppData;
using test::ReadAll;

// Builds UTF-16 little-endian bytes: the FF FE mark, then each code unit low byte first. For
// example, u"A" becomes FF FE, then 'A', then a zero byte.
std::string Le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

// Parses text directly, with no file reading or encoding detection.
GIni Parsed(std::u16string_view text) {
  GIni ini;
  ini.Parse(text);
  return ini;
}

// kKeys and kValues pair by index, and the loops index kValues by the size of kKeys, so both
// arrays must keep the same length. The last value holds a character outside the BMP, which takes
// a surrogate pair in UTF-16.
const char16_t* kKeys[] = {u"DIRECTION", u"TITLE", u"ISBN", u"WRITER", u"PUBLISHER", u"DATE",
                           u"GENRE",     u"COPYRIGHT", u"LINK", u"MAKER", u"COMMENT"};
const char16_t* kValues[] = {u"2", u"어린 왕자", u"978-89-0000-000-0", u"작가", u"출판사", u"2008/08/25",
                             u"동화", u"(c) 2008", u"http://example.com/", u"만든이", u"comment \U0001F600"};

class IniFiles : public ::testing::Test {
 protected:
  // An assertion failure here stops the test before any file is written.
  void SetUp() override { ASSERT_TRUE(tmp.Create("tomelet-test-")); }
  fs::path P(const char* name) { return tmp.path() / name; }
  void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  CPrivateTempFolder tmp;
};

}  // namespace

// metainfo_saved.ini is made by tests/data/app/make_fixtures.py.
TEST_F(IniFiles, SaveWritesTheExpectedBytes) {
  GIni ini;
  for (size_t i = 0; i < std::size(kKeys); ++i) ini.SetValue(kKeys[i], kValues[i]);
  ASSERT_TRUE(ini.Save(P("out.ini")));
  EXPECT_EQ(ReadAll(P("out.ini")), ReadAll(kData / "metainfo_saved.ini"));
}

TEST_F(IniFiles, LoadsUtf16Utf8AndCp949Files) {
  for (const char* name : {"metainfo_saved.ini", "metainfo_utf8.ini"}) {
    GIni ini;
    ASSERT_TRUE(ini.Load(kData / name)) << name;
    for (size_t i = 0; i < std::size(kKeys); ++i) EXPECT_EQ(ini.GetValue(kKeys[i]), kValues[i]) << name;
    EXPECT_EQ(ini.sections.size(), 1u);
  }
  GIni cp949;
  ASSERT_TRUE(cp949.Load(kData / "metainfo_cp949.ini"));
  EXPECT_EQ(cp949.GetValue(u"title"), u"어린 왕자");
  EXPECT_EQ(cp949.GetValue(u"WRITER"), u"작가");
}

TEST_F(IniFiles, SizeLimitAndTinyFiles) {
  std::string exact = "[METAINFO]\nTITLE=x\n";
  exact.resize(GIni::kMaxFileSize, ' ');
  Write(P("exact.ini"), exact);
  GIni ini;
  EXPECT_TRUE(ini.Load(P("exact.ini")));
  EXPECT_EQ(ini.GetValue(u"TITLE"), u"x");
  Write(P("over.ini"), exact + " ");
  EXPECT_FALSE(ini.Load(P("over.ini")));
  EXPECT_TRUE(ini.sections.empty());
  // An empty file, a lone '[' and a bare mark each load successfully but give no section.
  for (const char* bytes : {"", "[", "\xFF\xFE"}) {
    Write(P("tiny.ini"), bytes);
    GIni t;
    EXPECT_TRUE(t.Load(P("tiny.ini")));
    EXPECT_TRUE(t.sections.empty());
  }
  EXPECT_FALSE(ini.Load(P("missing.ini")));
  EXPECT_FALSE(ini.Load(tmp.path()));  // a folder
  // A named pipe is refused at once, not waited on.
  ASSERT_TRUE(test::MakeFifo(P("pipe.ini")));
  // loaded starts true, so the check after the call proves Load actually returned false rather
  // than never being assigned.
  bool loaded = true;
  EXPECT_TRUE(test::ReturnsWithoutAWriter(P("pipe.ini"), [&] { loaded = ini.Load(P("pipe.ini")); }));
  EXPECT_FALSE(loaded);
}

TEST_F(IniFiles, Utf16WithoutMarkIsReadAsAnsiUpToItsFirstZeroByte) {
  // Dropping the two mark bytes leaves '[' followed by a zero byte at the start of the file.
  std::string noMark = Le(u"[METAINFO]\r\nTITLE=t\r\n").substr(2);
  Write(P("nomark.ini"), noMark);
  GIni ini;
  EXPECT_TRUE(ini.Load(P("nomark.ini")));
  EXPECT_TRUE(ini.sections.empty());  // "[" then a zero byte: one line "[", no header
  // A big-endian file with an FE FF mark loads, but no TITLE is read from it.
  std::string bigEndian = "\xFE\xFF";
  for (char16_t c : std::u16string(u"[METAINFO]\nTITLE=t\n")) bigEndian += {static_cast<char>(c >> 8), static_cast<char>(c)};
  Write(P("be.ini"), bigEndian);
  EXPECT_TRUE(ini.Load(P("be.ini")));
  EXPECT_EQ(ini.GetValue(u"TITLE"), u"");
}

TEST_F(IniFiles, FailedSaveIsReported) {
  GIni ini;
  ini.SetValue(u"TITLE", u"x");
  EXPECT_FALSE(ini.Save(P("no/such/folder/out.ini")));
  EXPECT_FALSE(ini.Save(tmp.path()));
  // A full disk: /dev/full accepts the open and refuses the write.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full for the full-disk case";
  EXPECT_FALSE(ini.Save("/dev/full"));
}

TEST(Ini, LineRules) {
  // Sections are merged without regard to case and saved once under the first name.
  GIni merged = Parsed(u"[Meta]\na=1\n[META]\nb=2\n");
  ASSERT_EQ(merged.sections.size(), 1u);
  EXPECT_EQ(merged.sections.front().sName, u"Meta");
  EXPECT_EQ(merged.sections.front().pData.size(), 2u);

  // Lines that give no pair.
  GIni none = Parsed(u"before=1\n[METAINFO]\n=x\nno equals\n;c=1\n[  ]\nafter=2\n[METAINFO]\n\"open=3\n\"k\"\n\"k\" x=1\n");
  ASSERT_EQ(none.sections.size(), 1u);
  EXPECT_TRUE(none.sections.front().pData.empty());

  GIni v = Parsed(
      u"[METAINFO]\r\n"
      u"  TITLE  =  plain value ; comment \r\n"
      u"ISBN=\"quoted ; kept  \" after\n"
      u"WRITER = \"no closing ; quote \n"
      u"\"DATE\" = \"x\"\n"
      u"GE\rNRE=a\rb\n"
      u"EMPTY=\n"
      u"TITLE=second\n"
      u"LINK\t=\t tab\t\n"
      u"last=no line end");
  EXPECT_EQ(v.GetValue(u"title"), u"plain value");
  EXPECT_EQ(v.GetValue(u"ISBN"), u"quoted ; kept  ");
  EXPECT_EQ(v.GetValue(u"WRITER"), u"no closing ; quote");  // the line was trimmed first
  EXPECT_EQ(v.GetValue(u"DATE"), u"x");
  // A lone carriage return inside a line is dropped, so "GE\rNRE=a\rb" gives GENRE=ab.
  EXPECT_EQ(v.GetValue(u"GENRE"), u"ab");
  EXPECT_EQ(v.GetValue(u"EMPTY"), u"");
  EXPECT_EQ(v.GetValue(u"LINK"), u"tab");
  EXPECT_EQ(v.GetValue(u"LAST"), u"no line end");
  EXPECT_EQ(v.GetValue(u"missing"), u"");

  // The text ends at its first NUL.
  GIni nul = Parsed(std::u16string(u"[METAINFO]\nA=1\0B=2\n", 20));
  EXPECT_EQ(nul.GetValue(u"A"), u"1");
  EXPECT_EQ(nul.GetValue(u"B"), u"");

  // Without section METAINFO every key is empty.
  GIni other = Parsed(u"[OTHER]\nTITLE=x\n");
  EXPECT_EQ(other.GetValue(u"TITLE"), u"");
}

TEST(Ini, ManySectionsStayCheap) {
  // A full-size hostile file of distinct sections; each pair goes to its own section.
  std::u16string text;
  // For i=0 this gives "[sa0]". The later "[Sa0]" joins that first section, and the count of
  // 120001 adds METAINFO.
  for (int i = 0; i < 120000; ++i) text += u"[s" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                            tomelet::Utf8ToUtf16(std::to_string(i)) + u"]\nk=v\n";
  text += u"[METAINFO]\nTITLE=t\n[S" + std::u16string(u"a0") + u"]\nx=1\n";
  GIni ini = Parsed(text);
  EXPECT_EQ(ini.sections.size(), 120001u);
  EXPECT_EQ(ini.GetValue(u"TITLE"), u"t");
  EXPECT_EQ(ini.sections.front().pData.size(), 2u);  // "[Sa0]" joined "[sa0]"
}

TEST(Ini, SetValueChangesTheFirstPairAndRoundTripsPlainValues) {
  // SetValue replaces only the first matching pair and takes the new key's spelling, so the second
  // pair keeps "two". An unmatched key such as COMMENT appends a pair, even with an empty value.
  GIni ini = Parsed(u"[metainfo]\ntitle=one\nTITLE=two\n");
  ini.SetValue(u"Title", u"new");
  EXPECT_EQ(ini.GetValue(u"TITLE"), u"new");
  EXPECT_EQ(ini.sections.front().pData.front().sKey, u"Title");
  EXPECT_EQ(ini.sections.front().pData.back().sValue, u"two");
  ini.SetValue(u"COMMENT", u"");
  EXPECT_EQ(ini.sections.front().pData.size(), 3u);

  // Blanks at the ends and ";" do not survive a save and load; plain values do.
  GIni out;
  out.SetValue(u"A", u"  padded  ");
  out.SetValue(u"B", u"semi;colon");
  out.SetValue(u"C", u"평범한 값 = 그대로");
  GIni back;
  // Serialize's output is parsed back: surrounding blanks are trimmed and ';' starts a comment, so
  // only plain values survive unchanged.
  back.ParseBuffer(out.Serialize());
  EXPECT_EQ(back.GetValue(u"A"), u"padded");
  EXPECT_EQ(back.GetValue(u"B"), u"semi");
  EXPECT_EQ(back.GetValue(u"C"), u"평범한 값 = 그대로");
}
