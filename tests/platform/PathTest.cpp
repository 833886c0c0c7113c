/*
 * Checks that ConfinedPath joins UTF-16 names under a base folder, taking backslashes as
 * separators, and refuses names that are empty, ".", absolute, carry a drive letter or NUL, or
 * climb out.
 */
#include "platform/Path.h"

#include <gtest/gtest.h>

namespace tomelet {
namespace {

TEST(ConfinedPath, KeepsNamesInsideTheBase) {
  const std::filesystem::path base = "/out";
  // A null expected path marks a name that must be refused.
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
      // A NUL would cut the name short at the system call, naming another file.
      {std::u16string(u"a\0.jpg", 6), nullptr},
      {std::u16string(u"sub\0\\x.jpg", 10), nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto p = ConfinedPath(base, c.name);
    if (c.expected) {
      ASSERT_TRUE(p) << "case " << i << ": " << c.expected;
      EXPECT_EQ(p->string(), c.expected);
    } else {
      // The message is built only when the check fails, that is when p holds a path, so p-> is
      // reached only then.
      EXPECT_FALSE(p) << "case " << i << " gave " << p->string();
    }
  }
}

}  // namespace
}  // namespace tomelet
