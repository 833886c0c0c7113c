/*
 * Decides whether the Start button may begin a job, builds the book's path, and makes the texts
 * the dialog shows. CheckStart runs its checks in a fixed order and returns the first refusal, and
 * RefusalText turns that refusal into its message. BuildTargetPath and NeedsOverwriteQuestion deal
 * with the target file before it is written. CompletionText uses FormatText to fill in the text
 * shown when a job ends.
 */
#include "app/StartChecks.h"

#include <cstdio>
#include <system_error>

#include "app/Files.h"
#include "app/NameTexts.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tomelet {

// The first failing check wins: with no pages and no folder set, the refusal is NoPages.
StartRefusal CheckStart(const SAppSettings& s, size_t pageCount) {
  if (pageCount == 0) return StartRefusal::NoPages;
  // Only an absolute folder, one beginning with '/', is accepted.
  if (s.sDestPathName.empty() || s.sDestPathName.front() != u'/') return StartRefusal::NoDestFolder;
  int mode = ComboOrDefault(s.nImageConvert, kConvertNone, IsValidConvertMode);
  // Binding alone is enough; conversion is not required.
  if (mode == kConvertNone && !s.bArchiveZBK) return StartRefusal::NoMode;
  // An empty quality field reads as 0: never let that pass as some quality.
  if ((mode == kConvertJpegXR && !IsValidQuality(s.nImageQualityHDP)) ||
      (mode == kConvertJpeg && !IsValidQuality(s.nImageQualityJPG)))
    return StartRefusal::BadQuality;
  // The box matters only when converting with resizing; binding alone passes whatever box is set.
  if (mode != kConvertNone && s.bImageResize && (s.nImageResizeW < 1 || s.nImageResizeH < 1))
    return StartRefusal::BadBox;
  return StartRefusal::None;
}

std::u16string RefusalText(StartRefusal refusal) {
  switch (refusal) {
    case StartRefusal::NoPages: return kMsgNoPages;
    case StartRefusal::NoDestFolder: return kMsgNoDestFolder;
    case StartRefusal::NoMode: return kMsgNoMode;
    case StartRefusal::BadQuality: return kMsgBadQuality;
    case StartRefusal::BadBox: return kMsgBadBox;
    case StartRefusal::None: break;
  }
  return {};
}

std::filesystem::path BuildTargetPath(std::u16string_view folder, std::u16string_view fileName) {
  // Same rule as CheckStart: a relative or empty folder gives an empty path, which callers can
  // test for.
  if (folder.empty() || folder.front() != u'/') return {};
  std::u16string target = JoinPath(folder, fileName, u'/');
  std::u16string ext = GetPathExtension(target);
  // The case is ignored, so "Book.ZBK" stays as it is, while "Book" becomes "Book.zbk".
  if (!EqualsIgnoreCommonCase(ext, u".zbk")) target += u".zbk";
  return PathFromUtf16(target);
}

bool NeedsOverwriteQuestion(const std::filesystem::path& target) {
  // The book replaces whatever holds its name (a link, not what it leads to); only an
  // empty file is nothing to lose, and a folder is never replaced.
  std::error_code ec;
  // symlink_status judges a link itself rather than what it points to, so a link counts as
  // non-regular and always prompts the question.
  const std::filesystem::file_type type = std::filesystem::symlink_status(target, ec).type();
  // An unreadable status, a missing name or a folder never prompts.
  if (ec || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::directory)
    return false;
  return type != std::filesystem::file_type::regular || GetFileSizeByPath(target) != 0;
}

std::u16string FormatText(std::u16string_view format, std::u16string_view arg) {
  std::u16string out(format);
  // Only the first "%s" is filled; a format without one comes back unchanged.
  size_t pos = out.find(u"%s");
  if (pos != std::u16string::npos) out.replace(pos, 2, arg);
  return out;
}

std::u16string CompletionText(bool binding, const std::filesystem::path& target, double seconds,
                              size_t pagesLeftOut, std::u16string_view lastLeftOut) {
  char number[64];
  // One decimal: 12.34 seconds shows as "12.3".
  std::snprintf(number, sizeof number, "%.1f", seconds);
  std::u16string text = u"변환 완료: ";
  if (binding) text += Utf16FromPath(target) + u" (" + Utf8ToUtf16(number) + u"sec)";
  else text += Utf8ToUtf16(number) + u"sec";
  if (pagesLeftOut > 0) {
    // The count goes in before the name, which may itself hold "%d".
    std::snprintf(number, sizeof number, "%zu", pagesLeftOut);
    std::u16string suffix = kLeftOutSuffix;
    // kLeftOutSuffix holds "%d", so find always succeeds here; 3 pages ending with "p07.jpg" give
    // " - 빠진 페이지 3개 (마지막: p07.jpg)".
    suffix.replace(suffix.find(u"%d"), 2, Utf8ToUtf16(number));
    text += FormatText(suffix, lastLeftOut);
  }
  return text;
}

}  // namespace tomelet
