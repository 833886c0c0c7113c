/*
 * Tests the ZBK book writer: building its chunk tree, adding page files, writing the container,
 * and the page scrambler. Each chunk opens with a 16-byte header made of a four-byte tag and three
 * little-endian counts, followed by attributes written as tag, length and value. The tests rebuild
 * the expected bytes with Bytes, or read a written book back through ListRecords or an external
 * script. The fixture fixes the GUID generator and the clock, so two writes of the same tree give
 * the same bytes. CreateContainerTree must succeed before AddPageFile or WriteContainer can.
 */
#include "container/VornBook.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/VornCrc32.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "tests/container/VornTestUtil.h"

namespace {

using vorntest::MemoryOut;
using vorntest::ReadFile;
using vorntest::U32At;
using vorntest::WriteFile;

constexpr uint64_t kBuildTime = 133500000001234567ULL;  // FTIM keeps milliseconds: ...1230000
constexpr uint64_t kPageTime = 133000000001234500ULL;

// Sixteen consecutive byte values starting at first, wrapping past 0xFF; used for GUIDs and UUIDs.
tomelet::Guid Sequence(uint8_t first) {
  tomelet::Guid g;
  for (int i = 0; i < 16; ++i) g.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
  return g;
}

// Little-endian byte assembly for expected books.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& Tag(const char* t) { b.insert(b.end(), t, t + 4); return *this; }
  Bytes& U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); return *this; }
  Bytes& U64(uint64_t v) { U32(static_cast<uint32_t>(v)); return U32(static_cast<uint32_t>(v >> 32)); }
  Bytes& Raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  // A chunk header: the tag, then the byte counts of its attributes, of all its child chunks and
  // of its own data, as the worked example's numbers add up.
  Bytes& Header(const char* t, uint32_t a, uint32_t c, uint32_t d) { return Tag(t).U32(a).U32(c).U32(d); }
};

class VornBookTest : public vorntest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // A fixed GUID and clock keep the written bytes the same from run to run.
    book_.pfnNewGuid = +[](tomelet::Guid& g) { g = Sequence(0x10); return true; };
    book_.pfnNow = +[] { return kBuildTime; };
  }
  std::filesystem::path Page(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(dir_ / name, bytes);
    auto f = tomelet::FileHandle::Open(dir_ / name, tomelet::FileMode::ReadWrite);
    // Gives the page file a known modification time, which the page's record then carries as MTIM.
    EXPECT_TRUE(f.SetTimes(0, kPageTime));
    return dir_ / name;
  }
  std::vector<uint8_t> WriteBook() {
    MemoryOut out;
    EXPECT_TRUE(book_.WriteContainer(&out));
    // WriteContainer must leave the stream at the end of what it wrote.
    EXPECT_EQ(out.pos, static_cast<int64_t>(out.bytes.size()));  // left at the end
    return out.bytes;
  }

  CVornChunk_ZBK book_;
};

TEST_F(VornBookTest, WorkedExampleByteForByte) {
  std::vector<uint8_t> page(1000);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
  auto path = Page("a.jpg", page);
  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0xA0)));
  ASSERT_TRUE(book_.AddPageFile(path, u"a.jpg"));
  auto out = CVornIOWin::Create(dir_ / "book.zbk", true);
  ASSERT_TRUE(out);
  ASSERT_TRUE(book_.WriteContainer(out.get()));
  // 1256 bytes: 40 of root header and attributes, 80 of HEAD, 16 of LIST, 88 of one FINF record,
  // 16 of BODY, 16 of FILE and the 1000 page bytes.
  EXPECT_EQ(out->Tell(), 1256);
  ASSERT_TRUE(out->Close());

  const auto g = Sequence(0x10), u = Sequence(0xA0);
  Bytes e;
  // Root counts: 24 bytes of VERS and FSIZ attributes, 1216 bytes of child chunks, and no data of
  // its own.
  e.Header("ZBK0", 24, 1216, 0);
  e.Tag("VERS").U32(4).U32(0x20080407).Tag("FSIZ").U32(4).U32(1256);
  // HEAD has 64 bytes of GUID, UUID and FTIM, and 104 bytes of children: the LIST chunk with its
  // record.
  e.Header("HEAD", 64, 104, 0);
  e.Tag("GUID").U32(16).Raw({g.bytes.begin(), g.bytes.end()});
  e.Tag("UUID").U32(16).Raw({u.bytes.begin(), u.bytes.end()});
  // The build time with its last four digits zeroed.
  e.Tag("FTIM").U32(8).U64(133500000001230000ULL);
  e.Header("LIST", 0, 88, 0);
  e.Header("FINF", 72, 0, 0);
  // The page name in UTF-16LE with a terminating zero, 12 bytes for five characters.
  e.Tag("NAME").U32(12).Raw({'a', 0, '.', 0, 'j', 0, 'p', 0, 'g', 0, 0, 0});
  // 240 is the offset of the page's FILE header: 40 + 80 + 16 + 88 + 16.
  e.Tag("POS4").U32(4).U32(240);
  e.Tag("SIZE").U32(4).U32(1000);
  e.Tag("CRC3").U32(4).U32(static_cast<uint32_t>(crc32(0, page.data(), 1000)));
  e.Tag("MTIM").U32(8).U64(kPageTime);
  e.Header("BODY", 0, 1016, 0);
  // A FILE chunk holds only data, here the 1000 page bytes.
  e.Header("FILE", 0, 0, 1000);
  e.Raw(page);
  ASSERT_EQ(e.b.size(), 1256u);
  EXPECT_EQ(ReadFile(dir_ / "book.zbk"), e.b);
}

TEST_F(VornBookTest, BookWithoutPages) {
  for (bool scrambled : {false, true}) {
    CVornChunk_ZBK book;
    book.bEncrypt = scrambled;
    ASSERT_TRUE(book.CreateContainerTree(Sequence(0)));
    MemoryOut out;
    ASSERT_TRUE(book.WriteContainer(&out));
    const uint32_t headAttrs = scrambled ? 64 + 12 : 64;  // GUID, UUID, FTIM (+ ENCR)
    // Root header and attributes, HEAD with its attributes, and the empty LIST and BODY headers:
    // 152 bytes plain, 164 with ENCR.
    const uint32_t fsiz = 16 + 24 + (16 + headAttrs + 16) + 16;
    ASSERT_EQ(out.bytes.size(), fsiz);
    // FSIZ's value sits at offset 36, after the root header and VERS, and holds the whole size.
    EXPECT_EQ(U32At(out.bytes, 36), fsiz);
    // HEAD starts at 40, so its attribute count is at 44.
    EXPECT_EQ(U32At(out.bytes, 40 + 4), headAttrs);
    const size_t list = 40 + 16 + headAttrs;
    const std::vector<uint8_t> emptyList = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> emptyBody = {'B', 'O', 'D', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin() + list, out.bytes.begin() + list + 16), emptyList);
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.end() - 16, out.bytes.end()), emptyBody);
  }
}

TEST_F(VornBookTest, EmptyPageIsABareHeader) {
  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0)));
  ASSERT_TRUE(book_.AddPageFile(Page("z", {}), u"z"));
  ASSERT_TRUE(book_.AddPageFile(Page("b", {1, 2, 3, 4, 5}), u"b"));
  const auto bytes = WriteBook();
  const auto records = vorntest::ListRecords(bytes);
  ASSERT_EQ(records.size(), 2u);
  // Records: 16 + NAME 12 + POS4, SIZE, CRC3 36 + MTIM 16 = 80 bytes each.
  const uint32_t body = 16 + 24 + 16 + 64 + 16 + 2 * 80;
  // The first FILE header comes right after BODY's 16-byte header.
  EXPECT_EQ(records[0].pos, body + 16);
  EXPECT_EQ(records[0].size, 0u);
  EXPECT_EQ(records[0].crc, 0u);
  // The empty page's FILE is a bare 16-byte header, so the next one follows at once.
  EXPECT_EQ(records[1].pos, body + 32);
  EXPECT_EQ(U32At(bytes, records[0].pos), VornTag("FILE"));
  EXPECT_EQ(U32At(bytes, records[0].pos + 12), 0u);
  EXPECT_EQ(bytes.size(), body + 32 + 16 + 5u);
}

TEST_F(VornBookTest, MetadataAttributes) {
  // Direction 2 and a three-character title.
  book_.nDirection = 2;
  book_.info.sTitle = u"abc";
  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0)));
  const auto bytes = WriteBook();
  // Root header and attributes 40, HEAD header 16, GUID 24, UUID 24.
  const size_t ftim = 40 + 16 + 24 + 24;
  EXPECT_EQ(U32At(bytes, ftim), VornTag("FTIM"));
  const std::vector<uint8_t> dire = {'D', 'I', 'R', 'E', 4, 0, 0, 0, 2, 0, 0, 0};
  // DIRE comes after FTIM's 16 bytes, with length 4 and value 2.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ftim + 16, bytes.begin() + ftim + 28), dire);
  const std::vector<uint8_t> title = {'T', 'I', 'T', 'L', 6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ftim + 28, bytes.begin() + ftim + 42), title);
  // HEAD's attributes grow by DIRE's 12 bytes and TITL's 14.
  EXPECT_EQ(U32At(bytes, 40 + 4), 64u + 12 + 14);

  // Every text, in the fixed order, stored as UTF-16LE without a terminator; blanks
  // are a text; an empty text is left out.
  CVornChunk_ZBK all;
  SVornBookInfo info;
  info.sTitle = u"제목 😀";
  info.sISBN = u"978-89";
  info.sWriter = u"  ";
  info.sPublisher = u"P";
  info.sDate = u"2024.1";
  info.sGenre = u"G";
  info.sCopyright = u"(c)";
  info.sLink = u"http://x";
  info.sMaker = u"M";
  info.sComment = u"";
  all.info = info;
  all.bEncrypt = true;
  ASSERT_TRUE(all.CreateContainerTree(Sequence(0)));
  auto out = CVornIOWin::Create(dir_ / "meta.zbk", true);
  ASSERT_TRUE(all.WriteContainer(out.get()));
  out->Close();
  // An external script reads the written book back and reports HEAD's keys and texts.
  auto r = vorntest::ReadBookWithScript(dir_ / "meta.zbk", {});
  ASSERT_EQ(r.status, 0) << r.output;
  // The empty comment is left out, and ENCR comes after every text.
  EXPECT_NE(r.output.find(R"("head_keys": ["GUID", "UUID", "FTIM", "TITL", "ISBN", "WRTR", "PUBL", "DATE", "GENR", "COPY", "LINK", "MAKR", "ENCR"])"),
            std::string::npos) << r.output;
  EXPECT_NE(r.output.find(R"("TITL": "제목 😀")"), std::string::npos) << r.output;
  // Blank texts are kept as written.
  EXPECT_NE(r.output.find(R"("WRTR": "  ")"), std::string::npos) << r.output;
}

TEST_F(VornBookTest, ScramblingRestartsOnEveryPage) {
  book_.bEncrypt = true;
  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0)));
  std::vector<uint8_t> zeros(300, 0);
  ASSERT_TRUE(book_.AddPageFile(Page("z300", zeros), u"z300"));
  ASSERT_TRUE(book_.AddPageFile(Page("z3", {0, 0, 0}), u"z3"));
  const auto bytes = WriteBook();
  const auto records = vorntest::ListRecords(bytes);
  ASSERT_EQ(records.size(), 2u);
  // The 300 zero bytes are written as 0, 1, 2 and so on, so byte 299 wraps to 0x2B.
  for (size_t k = 0; k < 300; ++k) ASSERT_EQ(bytes[records[0].pos + 16 + k], static_cast<uint8_t>(k)) << k;
  EXPECT_EQ(bytes[records[0].pos + 16 + 299], 0x2B);
  EXPECT_EQ(records[0].crc, static_cast<uint32_t>(crc32(0, zeros.data(), 300)));  // of the plain bytes
  // The second page starts again at 0, not at 300.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(bytes[records[1].pos + 16 + k], k);
  // The scrambler's key is the UUID given to CreateContainerTree.
  EXPECT_EQ(book_.scramble.key, Sequence(0).bytes);

  // A second write keeps one ENCR, still last in HEAD, and FSIZ the second root attribute.
  const auto again = WriteBook();
  // Writing twice gives identical bytes.
  EXPECT_EQ(again, bytes);
  EXPECT_EQ(book_.arrAttr[1]->nKey, VornTag("FSIZ"));
  EXPECT_EQ(book_.pHead->arrAttr.back()->nKey, VornTag("ENCR"));
  // GUID, UUID, FTIM and a single ENCR.
  EXPECT_EQ(book_.pHead->arrAttr.size(), 4u);
}

TEST_F(VornBookTest, ScramblingFollowsTheFlagAtWriteTime) {
  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0)));
  ASSERT_TRUE(book_.AddPageFile(Page("early", std::vector<uint8_t>(40, 0)), u"early"));
  // Set after the page was added; the write still scrambles that page.
  book_.bEncrypt = true;
  auto out = CVornIOWin::Create(dir_ / "late.zbk", true);
  ASSERT_TRUE(book_.WriteContainer(out.get()));
  out->Close();
  // The script is given each page name with its source file.
  auto r = vorntest::ReadBookWithScript(dir_ / "late.zbk", {{"early", dir_ / "early"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"encr\": 2"), std::string::npos) << r.output;

  // And switched off again: no ENCR, plain pages.
  book_.bEncrypt = false;
  out = CVornIOWin::Create(dir_ / "plain.zbk", true);
  ASSERT_TRUE(book_.WriteContainer(out.get()));
  out->Close();
  r = vorntest::ReadBookWithScript(dir_ / "plain.zbk", {{"early", dir_ / "early"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"encr\": 0"), std::string::npos) << r.output;
}

TEST_F(VornBookTest, WithoutScramblingNoPageHasTheScrambler) {
  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0)));
  ASSERT_TRUE(book_.AddPageFile(Page("p", {9, 9}), u"p"));
  // The page is BODY's first child.
  auto* page = dynamic_cast<CVornChunk_File*>(book_.pBody->arrChild[0].get());
  ASSERT_NE(page, nullptr);
  // A page added without scrambling gets no scrambler.
  EXPECT_EQ(page->pScramble, nullptr);
  WriteBook();
  // Nor does the write add ENCR to HEAD.
  EXPECT_EQ(book_.pHead->FindAttribute(VornTag("ENCR")), nullptr);
}

TEST(VornScramble, Modes) {
  struct Case {
    int mode;
    uint64_t offset;
    bool table;
    bool ok;
    std::vector<uint8_t> out;  // scrambling four zero bytes
    uint64_t offsetAfter;
  };
  // Each case scrambles four zero bytes with key bytes 0 to 15. An unknown mode, or mode 256 with
  // no table, fails and leaves both buffer and offset untouched; modes 2 and 256 advance the
  // offset by the byte count, and modes 0 and 1 leave it as it was.
  const Case cases[] = {
      {0, 5, false, true, {0, 0, 0, 0}, 5},
      {1, 5, false, true, {0x08, 0x08, 0x08, 0x08}, 5},  // key byte 8
      {2, 254, false, true, {0xFE, 0xFF, 0x00, 0x01}, 258},
      {256, 1022, true, true, {0xFE, 0xFF, 0x00, 0x01}, 1026},  // table byte i is i mod 256
      {256, 0, false, false, {0, 0, 0, 0}, 0},
      {3, 0, false, false, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SVornScramble s;
    s.nMode = c.mode;
    s.nOffset = c.offset;
    for (int i = 0; i < 16; ++i) s.key[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    if (c.table) {
      s.pTable = std::make_unique<uint8_t[]>(1024);
      for (int i = 0; i < 1024; ++i) s.pTable[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> buf(4, 0);
    EXPECT_EQ(ScrambleBuffer(buf.data(), 4, &s), c.ok) << c.mode;
    EXPECT_EQ(buf, c.out) << c.mode;
    EXPECT_EQ(s.nOffset, c.offsetAfter) << c.mode;
  }
  SVornScramble zeroKey;
  zeroKey.nMode = 1;
  uint8_t b = 0;
  ASSERT_TRUE(ScrambleBuffer(&b, 1, &zeroKey));
  EXPECT_EQ(b, 0xFF);  // a zero key byte is replaced by 0xFF
}

TEST_F(VornBookTest, TreeOperationsRefuseWhatTheyCannotDo) {
  EXPECT_FALSE(book_.AddPageFile(Page("early", {1}), u"early"));  // no tree yet
  MemoryOut none;
  EXPECT_FALSE(book_.WriteContainer(&none));

  ASSERT_TRUE(book_.CreateContainerTree(Sequence(0)));
  CVornChunk* head = book_.pHead;
  // A second CreateContainerTree fails and keeps the first tree, with HEAD and BODY still the
  // root's only children.
  EXPECT_FALSE(book_.CreateContainerTree(Sequence(1)));
  EXPECT_EQ(book_.pHead, head);
  EXPECT_EQ(book_.arrChild.size(), 2u);

  // A missing page file fails and leaves no page or record behind.
  EXPECT_FALSE(book_.AddPageFile(dir_ / "missing.jpg", u"missing.jpg"));
  EXPECT_EQ(book_.PageCount(), 0);
  EXPECT_TRUE(book_.pList->arrChild.empty());

  // A BODY child that is not a page cannot be given a position.
  ASSERT_TRUE(book_.AddPageFile(Page("p", {1}), u"p"));
  auto odd = std::make_unique<CVornChunk>();
  odd->Init(VornTag("FILE"));
  // Swapped for a plain chunk that carries the FILE tag but is not a page.
  book_.pBody->arrChild[0] = std::move(odd);
  // PatchPositions fails on that chunk, and so does the write that depends on it.
  EXPECT_FALSE(book_.PatchPositions());
  MemoryOut out;
  EXPECT_FALSE(book_.WriteContainer(&out));

  // A freed root forgets its tree instead of reaching into freed chunks.
  book_.FreeAttributes();
  book_.FreeChildren();
  // Freeing the children clears pHead, so AddPageFile fails while a new tree can still be built.
  EXPECT_EQ(book_.pHead, nullptr);
  EXPECT_FALSE(book_.AddPageFile(Page("late", {1}), u"late"));
  EXPECT_TRUE(book_.CreateContainerTree(Sequence(0)));
}

}  // namespace
