// A book of many pages needs one open page file at a time, not one per page.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "container/VornBook.h"
#include "container/VornSafeTarget.h"
#include "tests/container/VornTestUtil.h"

namespace {

TEST(VornFdLimit, FiveThousandPagesBindUnder256OpenFiles) {
  // This program runs alone, so lowering its own limit touches no other test.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  const auto dir = vorntest::MakeScratchDir();
  ASSERT_FALSE(dir.empty());
  CVornChunk_ZBK book;
  book.bEncrypt = true;
  ASSERT_TRUE(book.CreateContainerTree(tomelet::Guid{}));
  std::vector<std::pair<std::string, std::filesystem::path>> pages;
  for (int i = 0; i < 5000; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    vorntest::WriteFile(dir / name, std::vector<uint8_t>(static_cast<size_t>(i % 17), static_cast<uint8_t>(i)));
    ASSERT_TRUE(book.AddPageFile(dir / name, std::u16string(name.begin(), name.end()))) << i;
    pages.emplace_back(name, dir / name);
  }
  CVornSafeTarget out;
  ASSERT_TRUE(out.Open(dir / "many.zbk"));
  ASSERT_TRUE(book.WriteContainer(out.GetIO()));
  ASSERT_TRUE(out.Commit());

  auto r = vorntest::ReadBookWithScript(dir / "many.zbk", pages);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"pages\": 5000"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
