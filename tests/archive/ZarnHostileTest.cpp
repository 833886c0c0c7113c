// One table of damaged and hostile archives, one defect each (made by
// make_fixtures.py, make_hostile), with the outcome expected of each: the result and
// code of Open, the entries read, and the result and code of extracting each entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "ArchiveTestUtil.h"
#include "archive/ZarnArchive.h"
#include "archive/ZarnUnZip.h"

using tomelet::test::Fixture;
using tomelet::test::ReadAll;
using tomelet::test::TempDir;
using tomelet::test::U16;

namespace {

struct Extraction {
  bool ok;
  int code;
  int64_t maxBytes = -1;  // the output may hold at most this much (-1: not checked)
  bool fileMade = true;
};

struct HostileCase {
  const char* file;
  bool opens;
  int openCode;
  int entries;
  std::map<int, Extraction> failures;  // entries not listed here must extract
};

// The bytes an entry was made from: make_fixtures.py writes, beside each archive, a
// line per entry with the hex of its name and of its bytes. The stored name has "\"
// where the archive has "/".
std::string ExpectedBytes(const std::string& archive, const std::string& storedName) {
  auto hex = [](const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char ch : bytes) out += {kHex[ch >> 4], kHex[ch & 15]};
    return out;
  };
  std::string name = storedName;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::ifstream in(Fixture("hostile/" + archive + ".expected"));
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (line.substr(0, space) != hex(name)) continue;
    const std::string hexBytes = space == std::string::npos ? "" : line.substr(space + 1);
    std::string bytes;
    for (size_t i = 0; i + 1 < hexBytes.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(hexBytes.substr(i, 2), nullptr, 16)));
    return bytes;
  }
  ADD_FAILURE() << "no expected bytes for " << storedName;
  return {};
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      {"base.zip", true, 0, 5, {}},
      {"central_broken_after3.zip", false, ZarnErrBrokenDirectory, 3, {}},
      {"central_offset_wrong.zip", false, ZarnErrNotZip, 0, {}},
      {"central_offset_past_end.zip", false, ZarnErrSignatureRead, 0, {}},
      {"central_name_empty.zip", true, ZarnErrBadName, 4, {}},
      {"central_name_past_end.zip", false, ZarnErrCentralRead, 4, {}},
      {"comment_past_end.zip", false, ZarnErrEndRecordRead, 5, {}},
      {"local_signature_bad.zip", true, 0, 5, {{1, {false, 0, -1, false}}}},
      {"local_offset_past_end.zip", true, 0, 5, {{4, {false, ZarnErrSignatureRead, -1, false}}}},
      {"deflate_corrupt.zip", true, 0, 5, {{0, {false, ZarnErrInflate}}}},
      {"crc_mismatch.zip", true, 0, 5, {{2, {false, ZarnErrCrc}}, {3, {false, ZarnErrCrc}}}},
      {"declared_size_smaller.zip", true, 0, 5,
       {{0, {false, ZarnErrInflate, 7890 / 2}}, {1, {false, ZarnErrCrc, 0}}}},
      {"declared_size_larger.zip", true, 0, 5, {}},
      {"method_14.zip", true, 0, 5, {{2, {false, ZarnErrMethod, 0}}}},
      {"zero_signature.zip", false, ZarnErrBrokenDirectory, 3, {}},
      {"truncated_in_stored.zip", false, ZarnErrBrokenDirectory, 2, {{1, {false, ZarnErrCrc, 0}}}},
      {"truncated_in_deflate.zip", false, ZarnErrBrokenDirectory, 1, {{0, {false, ZarnErrDataRead, 0}}}},
      {"ffff_signature.zip", true, 0, 2, {}},  // FF FF FF FF ends a walk as the end of the file does
      {"long_comment.zip", true, 0, 5, {}},   // end record out of reach: the local headers are walked
      {"end_record_only.zip", true, 0, 0, {}},
      {"three_bytes.zip", false, 0, 0, {}},
      {"four_bytes.zip", false, ZarnErrLocalHeaderRead, 0, {}},
      {"five_bytes.zip", false, ZarnErrNotZip, 0, {}},
      {"not_zip.zip", false, ZarnErrBadName, 0, {}},
      {"local_name_300.zip", true, 0, 2, {{0, {false, ZarnErrBadName, -1, false}}}},
      {"local_name_300_scan.zip", false, ZarnErrBadName, 0, {}},
      {"deflate_bomb.zip", true, 0, 1, {{0, {false, ZarnErrInflate, 1000}}}},
      {"stored_short_scan.zip", false, ZarnErrBrokenDirectory, 1, {{0, {false, ZarnErrCrc, 0}}}},
      {"stored_descriptor_scan.zip", false, 0, 1, {{0, {false, ZarnErrCrc, 0}}}},
      {"deflated_descriptor_scan.zip", false, 0, 1, {{0, {false, ZarnErrInflate, 0}}}},
      // Entries whose bytes are another entry's, or the directory's: the first to be
      // extracted keeps them.
      {"overlap_shared_stream.zip", true, 0, 5,
       {{1, {false, ZarnErrOverlap, -1, false}}, {2, {false, ZarnErrOverlap, -1, false}},
        {3, {false, ZarnErrOverlap, -1, false}}, {4, {false, ZarnErrOverlap, -1, false}}}},
      {"overlap_quoted.zip", true, 0, 2, {{1, {false, ZarnErrOverlap, -1, false}}}},
      {"overlap_directory.zip", true, 0, 1, {{0, {false, ZarnErrOverlap, -1, false}}}},
      // Local ZIP64 extra fields only: the central sizes serve.
      {"zip64_local_extra.zip", true, 0, 1, {}},
      // ZIP64 end records after the directory, sizes and offsets only in ZIP64 extra
      // fields (the 32-bit fields hold FFFFFFFF): the directory does not end in an end
      // record; the first entry's data would run through the directory and past the end of
      // the file.
      {"zip64_records.zip", false, ZarnErrBrokenDirectory, 2,
       {{0, {false, ZarnErrOverlap, -1, false}}, {1, {false, ZarnErrSignatureRead, -1, false}}}},
  };
  return cases;
}

TEST(ZarnHostile, EachDefectGivesItsOutcome) {
  TempDir dir;
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    CZarnUnZip zip;
    EXPECT_EQ(zip.Open(U16(Fixture(std::string("hostile/") + c.file)).c_str()), c.opens);
    EXPECT_EQ(zip.GetLastError(), c.openCode);
    SZarnEntryList* list = zip.GetEntryList();
    ASSERT_EQ(list->nCount, c.entries);
    for (int i = 0; i < list->nCount; ++i) {
      SCOPED_TRACE(list->At(i)->pName);
      std::filesystem::path out = dir / (std::string(c.file) + "." + std::to_string(i));
      ASSERT_TRUE(zip.SelectEntry(i));
      bool ok = zip.ExtractToFile(U16(out).c_str());
      auto failure = c.failures.find(i);
      if (failure == c.failures.end()) {
        EXPECT_TRUE(ok) << "error " << zip.GetLastError();
        const std::string got = ReadAll(out), expected = ExpectedBytes(c.file, list->At(i)->pName);
        EXPECT_TRUE(got == expected) << "extracted " << got.size() << " bytes that differ from the "
                                     << expected.size() << " it was made from";
        continue;
      }
      const Extraction& x = failure->second;
      EXPECT_EQ(ok, x.ok);
      EXPECT_EQ(zip.GetLastError(), x.code);
      EXPECT_EQ(std::filesystem::exists(out), x.fileMade);
      if (x.maxBytes >= 0 && std::filesystem::exists(out)) {
        EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(out)), x.maxBytes);
      }
    }
  }
}

TEST(ZarnHostile, TheArchiveObjectOpensWhatHasEntries) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    CZarnArchive archive;
    // These carry no local-header signature in their first 16 bytes, or are shorter.
    bool zipKind = std::string(c.file) != "end_record_only.zip" && std::string(c.file) != "three_bytes.zip" &&
                   std::string(c.file) != "four_bytes.zip" && std::string(c.file) != "five_bytes.zip";
    bool opens = archive.Open(U16(Fixture(std::string("hostile/") + c.file)).c_str());
    if (!zipKind) {
      EXPECT_FALSE(opens);
      continue;
    }
    EXPECT_EQ(opens, c.entries > 0);
    EXPECT_EQ(archive.bPartial, !c.opens && c.entries > 0);
    if (opens) {
      EXPECT_EQ(archive.pExtractor->GetEntryList()->nCount, c.entries);
    } else {
      EXPECT_EQ(archive.pExtractor, nullptr);  // closed again; its code stays
      EXPECT_EQ(archive.nKind, ZarnKindUnknown);
    }
    if (!c.opens) {
      EXPECT_EQ(archive.nLastError, c.openCode);
    }
  }
}

TEST(ZarnHostile, NamesNeverLeaveTheTargetFolder) {
  TempDir dir;
  CZarnUnZip zip;
  ASSERT_TRUE(zip.Open(U16(Fixture("hostile/climbing_names.zip")).c_str()));
  ASSERT_EQ(zip.GetEntryList()->nCount, 5);
  std::filesystem::path target = dir / "deep" / "target";
  // Failures do not fail the whole extraction; each is refused on its own.
  ASSERT_TRUE(zip.ExtractAll(U16(target).c_str()));
  std::vector<std::string> written;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path()))
    if (item.is_regular_file()) written.push_back(std::filesystem::relative(item.path(), dir.path()).string());
  EXPECT_EQ(written, std::vector<std::string>{"deep/target/safe/ok.txt"});

  ASSERT_TRUE(zip.SelectEntry(0));
  EXPECT_FALSE(zip.ExtractToFolder(U16(target).c_str(), nullptr));
  EXPECT_EQ(zip.GetLastError(), ZarnErrCreateFile);
  EXPECT_FALSE(zip.ExtractToFolder(U16(target).c_str(), u"x/../../y.txt"));
}

}  // namespace
