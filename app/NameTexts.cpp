/*
 * Splits name and path texts into folder part, last part, title and extension, and joins them
 * again, with "/" and "\" both counting as separators. The anonymous helpers find the last
 * separator and cut around it, and the public functions build on them, each returning a new
 * string. GetPathFileName alone also cuts at "|".
 */
#include "app/NameTexts.h"

namespace tomelet {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Scans backward from the end. npos means the text holds no separator, which the callers take as
// "no folder part".
size_t LastSeparator(std::u16string_view text) {
  for (size_t i = text.size(); i-- > 0;)
    if (IsSeparator(text[i])) return i;
  return std::u16string_view::npos;
}

// The folder part with its trailing separator, as a path split gives it.
std::u16string_view DirectoryPart(std::u16string_view path) {
  size_t sep = LastSeparator(path);
  return sep == std::u16string_view::npos ? std::u16string_view() : path.substr(0, sep + 1);
}

std::u16string_view LastPart(std::u16string_view path) {
  size_t sep = LastSeparator(path);
  return sep == std::u16string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace

std::u16string GetPathFileName(std::u16string_view text) {
  size_t pos = text.find_last_of(u"/\\|");
  if (pos == std::u16string_view::npos) return std::u16string(text);
  return std::u16string(text.substr(pos + 1));
}

std::u16string GetPathExtension(std::u16string_view text) {
  std::u16string_view last = LastPart(text);
  // The dot is looked for in the last part only, so "/a.b/c" has no extension.
  size_t dot = last.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return std::u16string(last.substr(dot));
}

std::u16string GetPathTitle(std::u16string_view text) {
  std::u16string_view last = LastPart(text);
  size_t dot = last.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? last : last.substr(0, dot));
}

std::u16string GetParentFolderPath(std::u16string_view path) {
  // Only one separator is dropped: "/a/b//" gives "/a/b/".
  if (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  return std::u16string(DirectoryPart(path));
}

std::u16string GetParentFolderName(std::u16string_view path) {
  std::u16string_view dir = DirectoryPart(path);
  if (dir.empty()) return {};
  // Drops the folder part's own trailing separator so that LastPart yields the innermost folder:
  // "/photos/trip/" becomes "/photos/trip", giving "trip". For "/x.jpg" the part "/" becomes
  // empty, and so does the result.
  dir.remove_suffix(1);
  return std::u16string(LastPart(dir));
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name, char16_t separator) {
  // Only one leading copy of the given separator is dropped. A name starting with the other
  // separator keeps it.
  if (!name.empty() && name.front() == separator) name.remove_prefix(1);
  std::u16string out(folder);
  if (out.empty() || out.back() != separator) out += separator;
  out += name;
  return out;
}

std::u16string ReplaceExtension(std::u16string_view name, std::u16string_view extension) {
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  // Everything up to the last dot is kept: "a.tar.gz" with "zip" gives "a.tar.zip".
  std::u16string out(name.substr(0, dot + 1));
  out += extension;
  return out;
}

}  // namespace tomelet
