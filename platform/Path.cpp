/*
 * Turns names from outside into paths that stay under a base folder, and converts between UTF-16
 * text and file-system paths by way of UTF-8.
 */
#include "platform/Path.h"

#include "platform/Text.h"

namespace tomelet {

std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& base, std::u16string_view name) {
  if (name.empty() || name.front() == u'\\' || name.front() == u'/') return std::nullopt;
  std::filesystem::path out = base;
  bool any = false;
  size_t start = 0;
  // Runs while start <= size, so "a\\" gives a last, empty part that is skipped, and "a\\b" gives
  // "a" and "b".
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = name.size();
    std::u16string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u".." || part.find(u':') != std::u16string_view::npos || part.find(u'\0') != std::u16string_view::npos)
      return std::nullopt;
    out /= PathFromUtf16(part);
    any = true;
  }
  // A name of only "." parts and separators, such as ".\\.", joins nothing and is refused instead
  // of naming base itself.
  if (!any) return std::nullopt;
  return out;
}

std::filesystem::path PathFromUtf16(std::u16string_view text) { return std::filesystem::path(Utf16ToUtf8(text)); }

std::u16string Utf16FromPath(const std::filesystem::path& path) { return Utf8ToUtf16(path.native()); }

}  // namespace tomelet
