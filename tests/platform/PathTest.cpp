#include "platform/Path.h"

#include <gtest/gtest.h>

namespace tomelet {
namespace {

TEST(ConfinedPath, KeepsNamesInsideTheBase) {
  const std::filesystem::path base = "/out";
  struct Case { std::u16string name; const char* expected; } cases[] = {
      {u"a.jpg", "/out/a.jpg"},
      {u"sub\\b.jpg", "/out/sub/b.jpg"},
      {u"sub/./c.jpg", "/out/sub/c.jpg"},
      {u"sub\\\\d.jpg", "/out/sub/d.jpg"},
      {u"제목\\쪽.jpg", "/out/제목/쪽.jpg"},
      {u"..\\evil.jpg", nullptr},
      {u"sub\\..\\..\\evil.jpg", nullptr},
      {u"\\root.jpg", nullptr},
      {u"/etc/passwd", nullptr},
      {u"C:\\x.jpg", nullptr},
      {u"", nullptr},
      {u".", nullptr},
  };
  for (const auto& c : cases) {
    auto p = ConfinedPath(base, c.name);
    if (c.expected) {
      ASSERT_TRUE(p) << c.expected;
      EXPECT_EQ(p->string(), c.expected);
    } else {
      EXPECT_FALSE(p) << Utf16FromPath(base).size();
    }
  }
}

}  // namespace
}  // namespace tomelet
