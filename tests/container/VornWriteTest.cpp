// Whole books: read back by the independent reader, failures of every kind, the
// 4 GiB limit, and the safe put-in-place of the target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "container/VornBook.h"
#include "container/VornSafeTarget.h"
#include "platform/Text.h"
#include "tests/support/KilledRun.h"
#include "tests/container/VornTestUtil.h"

namespace {

using vorntest::FakePage;
using vorntest::MemoryOut;
using vorntest::ReadFile;
using vorntest::U32At;
using vorntest::WriteFile;

using Manifest = std::vector<std::pair<std::string, std::filesystem::path>>;

class VornWriteTest : public vorntest::ScratchTest {
 protected:

  // Pages of varied sizes (one empty) with names that hold a folder part and
  // Korean text; returns what the reader should find.
  Manifest MakePages(CVornChunk_ZBK& book, int count, const std::string& prefix) {
    Manifest pages;
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> bytes(static_cast<size_t>(i == 5 ? 0 : (i * 379) % 7000 + 1));
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 31 + static_cast<size_t>(i));
      auto path = dir_ / (prefix + std::to_string(i) + ".jpg");
      WriteFile(path, bytes);
      std::u16string name = (i % 3 == 0 ? u"장\\" : u"") + tomelet::Utf8ToUtf16(std::to_string(i)) + u"쪽.jpg";
      EXPECT_TRUE(book.AddPageFile(path, name)) << i;
      pages.emplace_back(tomelet::Utf16ToUtf8(name), path);
    }
    return pages;
  }

};

TEST_F(VornWriteTest, ThreeHundredPagesReadBackPlainAndScrambled) {
  for (bool scrambled : {false, true}) {
    CVornChunk_ZBK book;
    book.bEncrypt = scrambled;
    book.info.sTitle = u"책";
    tomelet::Guid install;
    ASSERT_TRUE(tomelet::NewGuid(install));
    ASSERT_TRUE(book.CreateContainerTree(install));
    const std::string tag = scrambled ? "s" : "p";
    Manifest pages = MakePages(book, 300, tag);

    const auto target = dir_ / (tag + ".zbk");
    CVornSafeTarget out;
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(book.WriteContainer(out.GetIO()));
    ASSERT_TRUE(out.Commit());

    auto r = vorntest::ReadBookWithScript(target, pages);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\"pages\": 300"), std::string::npos);
    EXPECT_NE(r.output.find(scrambled ? "\"encr\": 2" : "\"encr\": 0"), std::string::npos);
    EXPECT_NE(r.output.find("\"with_mtim\": 300"), std::string::npos);
  }
}

// The first write learns where the third page lies; the second, identical book
// meets a stream that fails inside that page's data.
TEST_F(VornWriteTest, FailureInsideThirdPageLeavesThePartialFirstPass) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    CVornChunk_ZBK book;
    ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
    MakePages(book, 6, "f" + std::to_string(attempt));
    static uint32_t thirdPage = 0;
    MemoryOut out;
    if (attempt == 0) {
      ASSERT_TRUE(book.WriteContainer(&out));
      thirdPage = vorntest::ListRecords(out.bytes)[2].pos;
      ASSERT_GT(thirdPage, 0u);
      continue;
    }
    out.failAt = thirdPage + 16 + 100;
    EXPECT_FALSE(book.WriteContainer(&out));
    ASSERT_EQ(out.bytes.size(), thirdPage + 116u);  // ends inside the third page's data
    EXPECT_EQ(U32At(out.bytes, thirdPage), VornTag("FILE"));
    EXPECT_EQ(U32At(out.bytes, 28), VornTag("FSIZ"));
    EXPECT_EQ(U32At(out.bytes, 36), 0u);
    const auto records = vorntest::ListRecords(out.bytes);
    ASSERT_EQ(records.size(), 6u);
    for (const auto& r : records) {
      EXPECT_EQ(r.pos, 0u);
      EXPECT_EQ(r.crc, 0u);
    }
  }
}

TEST_F(VornWriteTest, FailedSeekFailsTheWrite) {
  CVornChunk_ZBK book;
  ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
  MakePages(book, 2, "k");
  MemoryOut out;
  out.failSeeks = true;
  EXPECT_FALSE(book.WriteContainer(&out));
}

TEST_F(VornWriteTest, FullDiskFailsTheWrite) {
  auto out = CVornIOWin::Create("/dev/full", true);
  if (!out) GTEST_SKIP() << "no /dev/full";
  CVornChunk_ZBK book;
  ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
  MakePages(book, 2, "d");
  EXPECT_FALSE(book.WriteContainer(out.get()));
  // The pages are not to blame.
  for (const auto& child : book.pBody->arrChild)
    EXPECT_FALSE(dynamic_cast<CVornChunk_File*>(child.get())->SourceFailed());
}

// A program being ended gives up a large book at once: the write stops within one
// block of page data after the flag is set, wherever in a page it stands, and no
// page is blamed.
TEST_F(VornWriteTest, GivingUpEndsTheWriteWithinOneBlock) {
  constexpr int64_t kPage = 16 * int64_t{CVornChunk_File::kCopyBlock} + 5;
  for (int64_t at : {int64_t{0}, int64_t{1} << 20, kPage + 3 * int64_t{CVornChunk_File::kCopyBlock}}) {
    std::atomic<bool> giveUp{false};
    struct GivingUpOut : MemoryOut {
      std::atomic<bool>* flag = nullptr;
      int64_t at = 0;
      bool Write(const void* data, uint32_t count) override {
        const bool ok = MemoryOut::Write(data, count);
        if (pos >= at) flag->store(true);
        return ok;
      }
    } out;
    out.flag = &giveUp;
    out.at = at;
    CVornChunk_ZBK book;
    book.pfnCreateIO = &FakePage::Create;
    book.pGiveUp = &giveUp;
    ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(book.AddPageFile("fake:" + std::to_string(kPage), u"p"));
    EXPECT_FALSE(book.WriteContainer(&out)) << at;
    EXPECT_LE(out.pos, std::max<int64_t>(out.at, 4096) + CVornChunk_File::kCopyBlock) << at;
    for (const auto& child : book.pBody->arrChild)
      EXPECT_FALSE(dynamic_cast<CVornChunk_File*>(child.get())->SourceFailed());
  }
}

TEST_F(VornWriteTest, PageChangedAfterItWasAddedFailsTheWrite) {
  struct Change {
    const char* what;
    void (*apply)(const std::filesystem::path&);
  };
  const Change changes[] = {
      {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
      {"shortened", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 10); }},
      {"grown", [](const std::filesystem::path& p) {
         std::filesystem::resize_file(p, std::filesystem::file_size(p) + 1);
       }},
  };
  for (const Change& change : changes) {
    CVornChunk_ZBK book;
    ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
    Manifest pages = MakePages(book, 4, change.what);
    change.apply(pages[2].second);
    MemoryOut out;
    EXPECT_FALSE(book.WriteContainer(&out)) << change.what;
    auto* third = dynamic_cast<CVornChunk_File*>(book.pBody->arrChild[2].get());
    EXPECT_EQ(third->nCrc, 0u) << change.what;
    EXPECT_EQ(third->pSource, nullptr) << change.what;  // not left open
    EXPECT_TRUE(third->SourceFailed()) << change.what;
    EXPECT_FALSE(dynamic_cast<CVornChunk_File*>(book.pBody->arrChild[1].get())->SourceFailed());
  }
}

TEST_F(VornWriteTest, PagesAndBooksOf4GiBAreRefused) {
  // Fake pages report any size without a file behind them.
  CVornChunk_ZBK book;
  book.pfnCreateIO = &FakePage::Create;
  ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
  EXPECT_FALSE(book.AddPageFile("fake:4294967296", u"p"));  // the page itself
  EXPECT_EQ(book.PageCount(), 0);

  // Root 16 + 24, HEAD 16 + 64, LIST 16, BODY 16, record 64, FILE header 16.
  const int64_t largest = 0xFFFFFFFFLL - 232;
  EXPECT_FALSE(book.AddPageFile("fake:" + std::to_string(largest + 1), u"p"));
  EXPECT_EQ(book.PageCount(), 0);
  EXPECT_TRUE(book.pList->arrChild.empty());
  EXPECT_EQ(book.pBody->nChildSize, 0u);
  EXPECT_TRUE(book.AddPageFile("fake:" + std::to_string(largest), u"p"));
  EXPECT_EQ(book.MeasureSize(), 0xFFFFFFFFull);
  EXPECT_FALSE(book.AddPageFile("fake:0", u"q"));  // even an empty page no longer fits
  EXPECT_EQ(book.PageCount(), 1);

  // Scrambling would add ENCR to a book that is already full: refused before a byte
  // is written.
  book.bEncrypt = true;
  MemoryOut out;
  EXPECT_FALSE(book.WriteContainer(&out));
  EXPECT_TRUE(out.bytes.empty());

  // A real file of 4 GiB (sparse) is refused when it is opened.
  const auto big = dir_ / "big.jpg";
  WriteFile(big, {});
  std::filesystem::resize_file(big, uint64_t{1} << 32);
  CVornChunk_File page;
  EXPECT_FALSE(page.Open(big));
  EXPECT_EQ(page.nDataSize, 0u);
}

TEST_F(VornWriteTest, SafeTargetReplacesOnlyACompleteBook) {
  const auto target = dir_ / "book.zbk";
  WriteFile(target, {'O', 'L', 'D'});
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  // A page that vanished fails the write; the old book stays and nothing is left.
  {
    CVornChunk_ZBK book;
    ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
    Manifest pages = MakePages(book, 3, "v");
    std::filesystem::remove(pages[1].second);
    CVornSafeTarget out;
    ASSERT_TRUE(out.Open(target));
    EXPECT_EQ(out.TempPath().parent_path(), dir_);
    EXPECT_TRUE(std::filesystem::exists(out.TempPath()));
    EXPECT_FALSE(book.WriteContainer(out.GetIO()));
    out.Rollback();
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'O', 'L', 'D'}));
  }
  // Abandoned without a commit: the destructor cleans up.
  {
    CVornSafeTarget out;
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(out.GetIO()->Write("partial", 7));
  }
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'O', 'L', 'D'}));
  // Given up while the whole book went to the disk: it is not put in place.
  {
    CVornChunk_ZBK book;
    ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
    MakePages(book, 3, "g");
    CVornSafeTarget out;
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(book.WriteContainer(out.GetIO()));
    const std::atomic<bool> givenUp{true};
    EXPECT_FALSE(out.Commit(&givenUp));
    EXPECT_FALSE(std::filesystem::exists(out.TempPath()));
  }
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'O', 'L', 'D'}));
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().extension(), entry.path() == target ? ".zbk" : ".jpg") << entry.path();

  // A complete book replaces the old one and keeps its permissions.
  CVornChunk_ZBK book;
  ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
  Manifest pages = MakePages(book, 3, "c");
  CVornSafeTarget out;
  ASSERT_TRUE(out.Open(target));
  ASSERT_TRUE(book.WriteContainer(out.GetIO()));
  ASSERT_TRUE(out.Commit());
  EXPECT_FALSE(std::filesystem::exists(out.TempPath()));
  auto r = vorntest::ReadBookWithScript(target, pages);
  EXPECT_EQ(r.status, 0) << r.output;
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  CVornSafeTarget bad;
  EXPECT_FALSE(bad.Open(dir_));
  EXPECT_FALSE(bad.Open(dir_ / "missing" / "x.zbk"));
  EXPECT_EQ(bad.GetIO(), nullptr);
  EXPECT_FALSE(bad.Commit());
}

TEST_F(VornWriteTest, SafeTargetRemovesWhatAKilledWriterLeftOfThatTarget) {
  const auto target = dir_ / "book.zbk";
  WriteFile(target, {'O', 'L', 'D'});
  // A writer killed halfway through its book.
  ASSERT_TRUE(tomelet::test::RunKilled([&] {
    auto* out = new CVornSafeTarget;  // the kill ends it, not a destructor
    return out->Open(target) && out->GetIO()->Write("half a book", 11);
  }));
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) found.insert(entry.path().filename());
    return found;
  };
  ASSERT_EQ(names().size(), 2u);  // the book and the killed writer's temporary file
  // Names that only look alike are not the target's temporary files.
  const std::vector<std::string> others = {".book.zbk.0123456789AB.part", ".book.zbk.01234.part", "book.zbk.0123456789ab.part",
                                           ".other.zbk.0123456789ab.part", ".book.zbk.0123456789ab.partial"};
  for (const auto& other : others) WriteFile(dir_ / other, {'x'});
  std::filesystem::create_directory(dir_ / ".book.zbk.00000000000a.part");

  // A writer of the same target running meanwhile keeps its file.
  CVornSafeTarget running;
  ASSERT_TRUE(running.Open(target));
  ASSERT_TRUE(running.GetIO()->Write("RUN", 3));

  CVornSafeTarget next;
  ASSERT_TRUE(next.Open(target));
  std::set<std::string> expect(others.begin(), others.end());
  expect.insert({"book.zbk", ".book.zbk.00000000000a.part", running.TempPath().filename(), next.TempPath().filename()});
  EXPECT_EQ(names(), expect);
  ASSERT_TRUE(next.GetIO()->Write("NEW", 3));
  ASSERT_TRUE(next.Commit());
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'N', 'E', 'W'}));
  ASSERT_TRUE(running.Commit());
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'R', 'U', 'N'}));
}

}  // namespace
