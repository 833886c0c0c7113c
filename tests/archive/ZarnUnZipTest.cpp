/*
 * Runs the ZIP extractor over real fixture archives and compares it with reference tools: listings
 * against python zipfile manifests and extracted bytes against unzip output. It also covers nested
 * archives, Korean names, passwords, unsupported methods, folder targets, the archive's own file,
 * output streams supplied by the caller and the event sink. Each test opens a fixture, selects an
 * entry by index or by name, then extracts, so the selection made by SelectEntry is what the next
 * Extract call works on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ArchiveTestUtil.h"
#include "archive/ZarnUnZip.h"
#include "platform/Text.h"

using tomelet::test::ExpectedEntry;
using tomelet::test::Fixture;
using tomelet::test::ReadAll;
using tomelet::test::ReadManifest;
using tomelet::test::TempDir;
using tomelet::test::U16;

namespace {

constexpr const char* kPassword = "tomelet-secret";
// Equals the ordinary case in the DOS time test, so entry times and the written files'
// modification times are both checked against it.
constexpr int64_t kFixtureTime = 1623764730;  // 2021-06-15 13:45:30, the DOS time of every fixture entry

bool OpenFixture(CZarnUnZip& zip, const std::string& name) { return zip.Open(U16(Fixture(name)).c_str()); }

// Returns -1 when stat fails, so a missing file never matches an expected time.
int64_t MTime(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : -1;
}

// Lists the archive, compares the list with python3 zipfile's, extracts every file entry
// and compares the bytes, in order, with `unzip -p`.
void CheckAgainstTools(const std::string& name, const char* password) {
  SCOPED_TRACE(name);
  CZarnUnZip zip;
  ASSERT_TRUE(OpenFixture(zip, "real/" + name)) << zip.GetLastError();
  // Set after Open, because Open clears any password given before it.
  if (password) zip.SetPassword(password);
  std::vector<ExpectedEntry> expected = ReadManifest(Fixture("real/" + name));
  SZarnEntryList* list = zip.GetEntryList();
  ASSERT_EQ(list->nCount, static_cast<int>(expected.size()));

  TempDir dir;
  std::string extracted;
  int files = 0;
  for (int i = 0; i < list->nCount; ++i) {
    const SZarnEntry* e = list->At(i);
    std::string wanted = expected[i].name;
    // Manifest names use '/' and stored names use '\\', so the manifest side is converted before
    // comparing.
    for (char& c : wanted)
      if (c == '/') c = '\\';
    EXPECT_EQ(e->pWideName, tomelet::Utf8ToUtf16(wanted)) << i;
    EXPECT_EQ(e->nUncompressedSize, expected[i].size) << wanted;
    EXPECT_EQ(e->nCrc32, expected[i].crc) << wanted;
    EXPECT_EQ(e->IsFolder(), expected[i].isDir) << wanted;
    EXPECT_EQ(e->nTime, kFixtureTime) << wanted;
    // Folder entries are checked in the listing but not extracted.
    if (e->IsFolder()) continue;
    ++files;
    std::filesystem::path out = dir / ("entry" + std::to_string(i));
    ASSERT_TRUE(zip.SelectEntry(i));
    ASSERT_TRUE(zip.ExtractToFile(U16(out).c_str())) << wanted << " error " << zip.GetLastError();
    // The bytes of each file entry are joined in archive order, the same way unzip -p writes them
    // one after another.
    extracted += ReadAll(out);
    // Extraction gives the output file the entry's DOS time as its modification time.
    EXPECT_EQ(MTime(out), kFixtureTime) << wanted;
  }
  // Every entry counts as either a file or a folder.
  EXPECT_EQ(list->nFiles, files);
  EXPECT_EQ(list->nFolders, list->nCount - files);
  EXPECT_EQ(extracted, ReadAll(Fixture("real/" + name + ".unzip")));
}

TEST(ZarnUnZipTools, ListingsAndBytesMatchTheTools) {
  struct Case {
    const char* file;
    const char* password;
  } cases[] = {
      {"zip_stored.zip", nullptr},          {"zip_deflate.zip", nullptr},
      {"zip_encrypted.zip", kPassword},     {"zip_encrypted_stored.zip", kPassword},
      {"zip_piped.zip", nullptr},           {"zip_piped_stored.zip", nullptr},
      {"zip_piped_encrypted.zip", kPassword}, {"sfx.exe", nullptr},
      {"7z_deflate.zip", nullptr},          {"py_utf8.zip", nullptr},
      {"py_cp949.zip", nullptr},            {"nested.zip", nullptr},
  };
  for (const Case& c : cases) CheckAgainstTools(c.file, c.password);
}

TEST(ZarnUnZipTools, ArchiveInsideAnArchiveOpensInTurn) {
  TempDir dir;
  CZarnUnZip outer;
  ASSERT_TRUE(OpenFixture(outer, "real/nested.zip"));
  ASSERT_TRUE(outer.SelectEntry("INNER.ZIP"));  // names match without regard to case
  ASSERT_TRUE(outer.ExtractToFile(U16(dir / "inner.zip").c_str()));
  // The extracted entry is byte-identical to the zip_stored fixture, which then opens as an
  // archive in its own right with 8 entries.
  EXPECT_EQ(ReadAll(dir / "inner.zip"), ReadAll(Fixture("real/zip_stored.zip")));
  CZarnUnZip inner;
  // Opened through the narrow-string path.
  ASSERT_TRUE(inner.Open((dir / "inner.zip").c_str()));
  EXPECT_EQ(inner.GetEntryList()->nCount, 8);
}

TEST(ZarnUnZipTools, SelectsKoreanNamesByTheirText) {
  for (const char* name : {"real/py_cp949.zip", "real/py_utf8.zip"}) {
    CZarnUnZip zip;
    ASSERT_TRUE(OpenFixture(zip, name));
    // The cp949 fixture and the UTF-8 one hold different names, so the name wanted depends on the
    // file.
    bool cp949 = std::string(name).find("cp949") != std::string::npos;
    const char16_t* wanted = cp949 ? u"\uB9CC\uD654\\001.jpg" : u"\uD55C\uAE00\\\uD45C\uC9C0.jpg";
    // Selecting by UTF-16 text must work whatever encoding the archive stored the name in.
    ASSERT_TRUE(zip.SelectEntry(wanted)) << name;
    EXPECT_EQ(zip.Selected()->pWideName, wanted);
  }
}

TEST(ZarnUnZipPassword, MissingAndWrongPasswordsFailBeforeAnyFileIsMade) {
  TempDir dir;
  for (const char* name : {"zip_encrypted.zip", "zip_encrypted_stored.zip", "zip_piped_encrypted.zip"}) {
    SCOPED_TRACE(name);
    CZarnUnZip zip;
    zip.SetPassword(kPassword);  // cleared by Open
    ASSERT_TRUE(OpenFixture(zip, std::string("real/") + name));
    EXPECT_TRUE(zip.HasEncryptedEntries());
    ASSERT_TRUE(zip.SelectEntry(u"notes.txt"));
    std::filesystem::path out = dir / "notes.txt";
    // With no password set, extraction fails with ZarnErrNoPassword and makes no output file.
    EXPECT_FALSE(zip.ExtractToFile(U16(out).c_str()));
    EXPECT_EQ(zip.GetLastError(), ZarnErrNoPassword);
    EXPECT_FALSE(std::filesystem::exists(out));

    // The header's check byte rejects a wrong password, except by chance (1 in 256,
    // since zip picks the header at random): then the decrypted data fails instead.
    int rejectedByCheck = 0;
    for (const char* wrong : {"not-the-password", "wrong1", "wrong2", "wrong3", "wrong4", "wrong5", "x", "yy"}) {
      zip.SetPassword(wrong);
      EXPECT_FALSE(zip.ExtractToFile(U16(out).c_str())) << wrong;
      // Only a password that the check byte rejects is sure to leave no file; one that passes by
      // chance may fail later, after the file is made.
      if (zip.GetLastError() == ZarnErrBadPassword) {
        ++rejectedByCheck;
        EXPECT_FALSE(std::filesystem::exists(out)) << wrong;
      }
      // Removed so each try starts without the previous try's output.
      std::filesystem::remove(out);
    }
    // Six of the eight leaves room for two chance passes of the check byte.
    EXPECT_GE(rejectedByCheck, 6);

    // The stored header is kept, so the right password still works, twice.
    zip.SetPassword(kPassword);
    ASSERT_TRUE(zip.ExtractToFile(U16(out).c_str())) << zip.GetLastError();
    ASSERT_TRUE(zip.ExtractToFile(U16(out).c_str())) << zip.GetLastError();
    // The second run writes the same bytes over the first run's output.
    EXPECT_EQ(ReadAll(out), ReadAll(Fixture("src/notes.txt")));
    std::filesystem::remove(out);
  }
}

TEST(ZarnUnZipMethods, UnsupportedMethodsFailWithAnEmptyOutput) {
  TempDir dir;
  for (const char* name : {"7z_lzma.zip", "7z_bzip2.zip"}) {
    CZarnUnZip zip;
    ASSERT_TRUE(OpenFixture(zip, std::string("real/") + name));
    ASSERT_TRUE(zip.SelectEntry(0));
    std::filesystem::path out = dir / name;
    EXPECT_FALSE(zip.ExtractToFile(U16(out).c_str())) << name;
    EXPECT_EQ(zip.GetLastError(), ZarnErrMethod) << name;
    // The output file is made and left empty before the method is found to be unsupported.
    ASSERT_TRUE(std::filesystem::exists(out)) << name;
    EXPECT_EQ(std::filesystem::file_size(out), 0u) << name;
  }
}

TEST(ZarnUnZipExtract, FoldersAndTheWholeArchive) {
  TempDir dir;
  CZarnUnZip zip;
  ASSERT_TRUE(OpenFixture(zip, "real/zip_deflate.zip"));

  // A folder entry makes its folders and reads nothing.
  ASSERT_TRUE(zip.SelectEntry("sub\\deeper\\"));
  // Extracting a folder entry to a path makes that path as a directory, creating its parent as
  // well.
  EXPECT_TRUE(zip.ExtractToFile(U16(dir / "made" / "here").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "made" / "here"));

  // One separator between folder and name, whether the folder ends with one or not.
  ASSERT_TRUE(zip.SelectEntry("001.jpg"));
  // A null name means the entry's own name, 001.jpg, under the folder.
  EXPECT_TRUE(zip.ExtractToFolder(U16(dir / "one").c_str(), nullptr));
  // A trailing '/' on the folder does not double the separator, and the name given replaces the
  // entry's own.
  EXPECT_TRUE(zip.ExtractToFolder((U16(dir / "two") + u"/").c_str(), u"renamed.jpg"));
  EXPECT_EQ(ReadAll(dir / "one" / "001.jpg"), ReadAll(Fixture("src/001.jpg")));
  EXPECT_EQ(ReadAll(dir / "two" / "renamed.jpg"), ReadAll(Fixture("src/001.jpg")));

  // A folder text that climbs is refused without a code, and nothing is written.
  for (const char16_t* bad : {u"/../x", u"..\\x", u"a/..", u"a..\\b"}) {
    std::u16string folder = U16(dir.path()) + bad;
    // Each folder text contains '..', even inside a part as in a..\\b, and each one is refused.
    EXPECT_FALSE(zip.ExtractToFolder(folder.c_str(), nullptr));
  }
  // The first bad folder would climb out of dir, and nothing was written there.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x" / "001.jpg"));

  std::filesystem::path all = dir / "all";
  ASSERT_TRUE(zip.ExtractAll(U16(all).c_str()));
  EXPECT_EQ(ReadAll(all / "sub" / "deeper" / "004.txt"), ReadAll(Fixture("src/sub/deeper/004.txt")));
  EXPECT_EQ(ReadAll(all / "notes.txt"), ReadAll(Fixture("src/notes.txt")));
  // An empty entry still yields an empty file on disk.
  EXPECT_TRUE(std::filesystem::exists(all / "empty.txt"));
  EXPECT_EQ(std::filesystem::file_size(all / "empty.txt"), 0u);

  const int indices[] = {6, 2};
  std::filesystem::path some = dir / "some";
  // Only the listed indices are extracted, each under its stored path.
  ASSERT_TRUE(zip.ExtractEntries(indices, 2, U16(some).c_str()));
  EXPECT_TRUE(std::filesystem::exists(some / "001.jpg"));
  EXPECT_TRUE(std::filesystem::exists(some / "sub" / "003.jpg"));
  EXPECT_FALSE(std::filesystem::exists(some / "notes.txt"));
  const int outside[] = {0, 8};
  // Index 8 is out of range, so the call fails with ZarnErrBadIndex even though index 0 is valid.
  EXPECT_FALSE(zip.ExtractEntries(outside, 2, U16(some).c_str()));
  EXPECT_EQ(zip.GetLastError(), ZarnErrBadIndex);
  // A failed select clears the selection, so the extract that follows has no entry and fails.
  EXPECT_FALSE(zip.SelectEntry(8));
  EXPECT_EQ(zip.Selected(), nullptr);
  EXPECT_FALSE(zip.ExtractToFile(U16(dir / "none").c_str()));
}

TEST(ZarnUnZipExtract, NeverOverwritesTheArchiveItReads) {
  TempDir dir;
  // The copy has the same name as the nested entry, so extracting that entry into this folder
  // would write over the open archive.
  std::filesystem::copy_file(Fixture("real/nested.zip"), dir / "inner.zip");
  const std::string before = ReadAll(dir / "inner.zip");
  CZarnUnZip zip;
  ASSERT_TRUE(zip.Open(U16(dir / "inner.zip").c_str()));
  ASSERT_TRUE(zip.SelectEntry("inner.zip"));
  // The write is refused with ZarnErrCreateFile, and the archive is left byte for byte as it was.
  EXPECT_FALSE(zip.ExtractToFolder(U16(dir.path()).c_str(), nullptr));
  EXPECT_EQ(zip.GetLastError(), ZarnErrCreateFile);
  EXPECT_EQ(ReadAll(dir / "inner.zip"), before);
  ASSERT_TRUE(zip.SelectEntry("cover.jpg"));  // the archive is still whole
  // Another entry still extracts into the same folder.
  EXPECT_TRUE(zip.ExtractToFolder(U16(dir.path()).c_str(), nullptr));
}

TEST(ZarnUnZipExtract, MakeDirectoriesStopsBeforeTheLastPart) {
  TempDir dir;
  // The last part is taken as a file name: a and b are made, c.jpg is not, and the call returns
  // false.
  EXPECT_FALSE(ZarnMakeDirectories(dir / "a" / "b" / "c.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "c.jpg"));
  // With a trailing separator every part is a folder, and the call returns true.
  EXPECT_TRUE(ZarnMakeDirectories((dir / "x" / "y").string() + "/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x" / "y"));
}

// A caller's stream: collects what it is given.
class MemoryIO : public IZarnIO {
 public:
  // Read always fails; these tests only write into the stream.
  bool Read(void*, uint32_t) override { return false; }
  // Bytes are kept even when failWrites makes the call report failure.
  bool Write(const void* buffer, uint32_t count) override {
    data.append(static_cast<const char*>(buffer), count);
    return !failWrites;
  }
  // Returns the offset asked for without moving anything.
  int64_t Seek(int64_t offset, int) override { return offset; }
  int64_t Tell() override { return static_cast<int64_t>(data.size()); }
  int64_t GetSize() override { return static_cast<int64_t>(data.size()); }
  // Records the size the extractor reserves so the test can compare it with the bytes written.
  bool Reserve(uint32_t size) override {
    reserved = size;
    return true;
  }
  bool Close() override { return true; }
  bool IsEOF() override { return true; }
  bool SetFileTime(int64_t t) override {
    time = t;
    return true;
  }
  std::string data;
  uint32_t reserved = 0;
  int64_t time = 0;
  bool failWrites = false;
};

TEST(ZarnUnZipExtract, IntoACallersStream) {
  CZarnUnZip zip;
  ASSERT_TRUE(OpenFixture(zip, "real/zip_deflate.zip"));
  MemoryIO io;
  ASSERT_TRUE(zip.SelectEntry("notes.txt"));
  ASSERT_TRUE(zip.ExtractToIO(&io));
  EXPECT_EQ(io.data, ReadAll(Fixture("src/notes.txt")));
  // The reserved size equals the number of bytes then written, the entry's full size.
  EXPECT_EQ(io.reserved, io.data.size());
  // The stream is given the entry's DOS time, just as a file is.
  EXPECT_EQ(io.time, kFixtureTime);

  MemoryIO empty;
  ASSERT_TRUE(zip.SelectEntry("empty.txt"));
  EXPECT_FALSE(zip.ExtractToIO(&empty));  // an empty entry does not go into a stream

  MemoryIO failing;
  failing.failWrites = true;
  ASSERT_TRUE(zip.SelectEntry("001.jpg"));
  EXPECT_FALSE(zip.ExtractToIO(&failing));
  // A write the stream reports as failed surfaces as ZarnErrWrite.
  EXPECT_EQ(zip.GetLastError(), ZarnErrWrite);
}

class RecordingSink : public IZarnEvent {
 public:
  // Each callback sets cancel from its flag on every call, so a test turns cancelling on and off
  // through the flags alone.
  void OnEntryBegin(SZarnEntry* entry, bool* cancel) override {
    log += "begin " + entry->pName + ";";
    *cancel = cancelAtBegin;
  }
  void OnProgress(int64_t done, bool* cancel) override {
    // Only the last reported count is kept.
    lastProgress = done;
    *cancel = cancelAtProgress;
  }
  void OnEntryEnd(int error) override { log += "end " + std::to_string(error) + ";"; }
  void OnError(int error, const char16_t* name, int) override {
    log += "error " + std::to_string(error) + " " + tomelet::Utf16ToUtf8(name) + ";";
  }
  void QueryCancel(bool* cancel) override {
    log += "query;";
    *cancel = cancelAtQuery;
  }
  std::string log;
  int64_t lastProgress = 0;
  bool cancelAtBegin = false;
  bool cancelAtProgress = false;
  bool cancelAtQuery = false;
};

TEST(ZarnUnZipExtract, EventSinkFollowsAndCancels) {
  TempDir dir;
  CZarnUnZip zip;
  ASSERT_TRUE(OpenFixture(zip, "real/zip_stored.zip"));
  RecordingSink sink;
  ASSERT_TRUE(zip.SetEventSink(&sink));
  std::u16string out = U16(dir / "out");

  ASSERT_TRUE(zip.SelectEntry("notes.txt"));
  ASSERT_TRUE(zip.ExtractToFile(out.c_str()));
  // A plain extraction logs begin and then end with code 0; QueryCancel is not called for a single
  // entry.
  EXPECT_EQ(sink.log, "begin notes.txt;end 0;");
  EXPECT_EQ(sink.lastProgress, 67890);

  sink.log.clear();
  sink.cancelAtBegin = true;
  EXPECT_FALSE(zip.ExtractToFile(out.c_str()));
  EXPECT_EQ(zip.GetLastError(), ZarnErrCancelled);
  EXPECT_EQ(sink.log, "begin notes.txt;");  // no end after a cancel at the beginning

  sink.log.clear();
  sink.cancelAtBegin = false;
  sink.cancelAtProgress = true;
  EXPECT_FALSE(zip.ExtractToFile(out.c_str()));
  EXPECT_EQ(zip.GetLastError(), ZarnErrCancelled);
  // A cancel during progress still ends the entry, with code 23, after the first report at 8192
  // bytes.
  EXPECT_EQ(sink.log, "begin notes.txt;end 23;");
  EXPECT_EQ(sink.lastProgress, 8192);

  sink.log.clear();
  sink.cancelAtProgress = false;
  sink.cancelAtQuery = true;
  EXPECT_FALSE(zip.ExtractAll(U16(dir / "all").c_str()));
  EXPECT_EQ(zip.GetLastError(), ZarnErrCancelled);
  // ExtractAll extracts empty.txt first, asks QueryCancel once that entry has ended, and stops
  // when the answer is yes.
  EXPECT_EQ(sink.log, "begin empty.txt;end 0;query;");

  // Open clears the sink.
  ASSERT_TRUE(OpenFixture(zip, "real/zip_stored.zip"));
  sink.log.clear();
  ASSERT_TRUE(zip.SelectEntry(0));
  EXPECT_TRUE(zip.ExtractToFile(out.c_str()));
  // After the reopen the old sink receives nothing.
  EXPECT_EQ(sink.log, "");
}

}  // namespace
