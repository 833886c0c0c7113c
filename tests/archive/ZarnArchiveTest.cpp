/*
 * Checks how a file's kind is recognised, and which kinds Open accepts. KindOf repeats Open's
 * first steps: it opens the file through signatureFile, then passes Identify the text from the
 * last dot on. The kind tests write small files of chosen bytes with Bytes and At, and also use
 * fixtures made by real tools. The Open tests reuse one CZarnArchive across several calls. They
 * check what each Open or Close leaves in nKind, pExtractor, pPath, nSize and bEncrypted, whether
 * it succeeds or fails.
 */
#include <gtest/gtest.h>

#include "ArchiveTestUtil.h"
#include "archive/ZarnArchive.h"

using tomelet::test::Fixture;
using tomelet::test::ReadAll;
using tomelet::test::TempDir;
using tomelet::test::U16;
using tomelet::test::WriteAll;

namespace {

// The kind recognised for a file, through the same steps as Open.
int KindOf(const std::filesystem::path& path) {
  // A fresh archive on each call, so no file or kind from an earlier case is still held.
  CZarnArchive archive;
  std::u16string text = U16(path);
  if (!archive.signatureFile.OpenRead(text.c_str())) return -1;
  // Only the last dot counts: "a.7z.001" passes ".001". "noextension" has no dot, so Identify gets
  // nullptr.
  size_t dot = text.rfind(u'.');
  return archive.Identify(dot == std::u16string::npos ? nullptr : text.c_str() + dot);
}

// Signatures are padded with zeros to 16 bytes. "short.zip" keeps 15 of them and comes out
// Unknown.
std::string Bytes(std::initializer_list<int> bytes, size_t padTo = 16) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  if (s.size() < padTo) s.resize(padTo, '\0');
  return s;
}

// Fills size bytes with 'x' and overwrites them with what, starting at offset. Every case leaves
// room for what, so the length stays size.
std::string At(size_t offset, const std::string& what, size_t size) {
  std::string s(size, 'x');
  s.replace(offset, what.size(), what);
  return s;
}

TEST(ZarnArchiveKind, RecognisesSignaturesAndExtensions) {
  TempDir dir;
  const std::string zip = Bytes({0x50, 0x4B, 0x03, 0x04});
  const std::string sevenZip = Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C});
  const std::string nsis = "\xEF\xBE\xAD\xDENullsoftInst";
  struct Case {
    const char* file;
    std::string bytes;
    int kind;
  } cases[] = {
      {"a.zip", zip, ZarnKindZip},  // 16 bytes suffice, no 1024-byte scan
      {"a.alz", Bytes({'A', 'L', 'Z', 1}), ZarnKindAlz},
      {"a.lzh", Bytes({0, 0, '-', 'l', 'h', '5', '-'}), ZarnKindLzh},
      {"a.lzh2", Bytes({0, 0, '-', 'l', 'h', '5', 'x'}), ZarnKindUnknown},
      {"a.rar", Bytes({'R', 'a', 'r', '!', 0x1A, 7}), ZarnKindRar},
      {"a.7z", sevenZip, ZarnKind7z},
      {"a.7z.001", sevenZip, ZarnKindSplit},
      {"a.zip.001", zip, ZarnKindZip},
      {"plain.001", std::string(2000, 'x'), ZarnKindSplit},
      {"a.cab", Bytes({'M', 'S', 'C', 'F'}), ZarnKindCab},
      {"book.zbk", Bytes({'Z', 'B', 'K', '0'}), ZarnKindZbk},
      {"a.gz", Bytes({0x1F, 0x8B, 0x08}), ZarnKindGzip},
      {"a.bz2", Bytes({'B', 'Z', 'h', '9'}), ZarnKindBzip2},
      {"a.exe", nsis, ZarnKindNsis},
      {"short.zip", zip.substr(0, 15), ZarnKindUnknown},
      {"x.tarball", std::string(2000, 'x'), ZarnKindTar},
      {"x.TAR", std::string(10, 'x') + std::string(6, 'y'), ZarnKindTar},
      {"noextension", std::string(2000, 'x'), ZarnKindUnknown},
      {"rar500.bin", At(500, "Rar!", 1024), ZarnKindRar},
      {"rar1010.bin", At(1010, "Rar!", 1024), ZarnKindUnknown},
      {"rar500short.bin", At(500, "Rar!", 1023), ZarnKindUnknown},  // the scan needs 1024 bytes
      {"disc.iso", At(32768, "\x01" "CD001", 40000), ZarnKindIso},
      {"disc2.iso", At(32768, "\x01" "CD002", 40000), ZarnKindUnknown},
      {"exe-zip.exe", "MZ" + At(300000, "PK\x03\x04", 400000), ZarnKindZip},
      {"exe-late.exe", "MZ" + At(614400, "PK\x03\x04", 700000), ZarnKindUnknown},
      {"exe-nsis.exe", "MZ" + At(1000, nsis, 5000), ZarnKindNsis},
      {"exe-tiny.exe", "MZ" + std::string(14, 'x'), ZarnKindUnknown},
  };
  // All cases write into the same folder, each under its own name. A case's file name appears in
  // any failure message.
  for (const Case& c : cases) {
    WriteAll(dir / c.file, c.bytes);
    EXPECT_EQ(KindOf(dir / c.file), c.kind) << c.file;
  }
}

TEST(ZarnArchiveKind, RecognisesFilesMadeByTheirTools) {
  struct Case {
    const char* file;
    int kind;
  } cases[] = {
      {"other/pages.7z", ZarnKind7z},     {"other/pages.7z.001", ZarnKindSplit},
      {"other/pages.zip.001", ZarnKindZip}, {"other/notes.txt.gz", ZarnKindGzip},
      {"other/notes.txt.bz2", ZarnKindBzip2}, {"other/pages.tar", ZarnKindTar},
      {"other/pages.tarball", ZarnKindTar}, {"real/zip_deflate.zip", ZarnKindZip},
      {"real/sfx.exe", ZarnKindZip},
  };
  // Files made by their tools. sfx.exe is an executable with a ZIP inside, and it counts as ZIP.
  for (const Case& c : cases) EXPECT_EQ(KindOf(Fixture(c.file)), c.kind) << c.file;
}

TEST(ZarnArchiveOpen, OpensZipOnlyAndKeepsTheRefusedKind) {
  CZarnArchive archive;
  // nSize is -1 before anything has been opened.
  EXPECT_EQ(archive.nSize, -1);
  std::u16string sevenZip = U16(Fixture("other/pages.7z"));
  // Recognised as 7z but refused. nKind still says 7z, and no extractor is made.
  EXPECT_FALSE(archive.Open(sevenZip.c_str()));
  EXPECT_EQ(archive.nKind, ZarnKind7z);
  EXPECT_EQ(archive.pExtractor, nullptr);

  std::u16string zip = U16(Fixture("other/pages.zip.001"));
  ASSERT_TRUE(archive.Open(zip.c_str()));
  EXPECT_EQ(archive.nKind, ZarnKindZip);
  EXPECT_EQ(archive.pPath, zip);
  EXPECT_FALSE(archive.bPartial);
  EXPECT_FALSE(archive.bEncrypted);
  // On success, nSize is the file's size on disk.
  EXPECT_EQ(archive.nSize, static_cast<int64_t>(std::filesystem::file_size(Fixture("other/pages.zip.001"))));
  ASSERT_NE(archive.pExtractor, nullptr);
  EXPECT_EQ(archive.pExtractor->GetEntryList()->nCount, 8);
  // signatureFile is closed again once Open succeeds.
  EXPECT_FALSE(archive.signatureFile.IsOpen());

  std::u16string missing = U16(Fixture("other/missing.zip"));
  // A failed Open on the same object clears the extractor and the path left by the earlier
  // success.
  EXPECT_FALSE(archive.Open(missing.c_str()));
  EXPECT_EQ(archive.pExtractor, nullptr);
  EXPECT_TRUE(archive.pPath.empty());
}

TEST(ZarnArchiveOpen, BookContainerIsRecognisedButNotOpened) {
  TempDir dir;
  WriteAll(dir / "book.zbk", "ZBK0" + std::string(100, '\0'));
  CZarnArchive archive;
  EXPECT_FALSE(archive.Open(U16(dir / "book.zbk").c_str()));
  EXPECT_EQ(archive.nKind, ZarnKindZbk);
  EXPECT_EQ(archive.pExtractor, nullptr);
}

TEST(ZarnArchiveOpen, EncryptedFlagAndSelfExtractors) {
  CZarnArchive archive;
  ASSERT_TRUE(archive.Open(U16(Fixture("real/zip_encrypted.zip")).c_str()));
  EXPECT_TRUE(archive.bEncrypted);
  archive.Close();
  EXPECT_TRUE(archive.bEncrypted);  // Close keeps it
  // Close resets the kind to Unknown but leaves bEncrypted as it was.
  EXPECT_EQ(archive.nKind, ZarnKindUnknown);

  ASSERT_TRUE(archive.Open(U16(Fixture("real/sfx.exe")).c_str()));
  // The next successful Open sets bEncrypted afresh, from the new archive.
  EXPECT_FALSE(archive.bEncrypted);
  EXPECT_EQ(archive.pExtractor->GetEntryList()->nCount, 8);

  // A local header past the reader's 200 KiB start search, but inside the 600 KiB
  // executable scan: recognised as ZIP, then refused as not a ZIP archive.
  TempDir dir;
  // The ZIP's local header starts at byte 300002. That is past 204800 (200 KiB) but under 614400
  // (600 KiB). So Identify says ZIP, and then the reader fails with ZarnErrNotZip.
  WriteAll(dir / "late.exe", "MZ" + std::string(300000, 'x') + ReadAll(Fixture("real/zip_deflate.zip")));
  EXPECT_FALSE(archive.Open(U16(dir / "late.exe").c_str()));
  EXPECT_EQ(archive.nLastError, ZarnErrNotZip);
}

}  // namespace
