#pragma once
// What the Start button checks before a job runs, and the texts it shows. The
// message boxes are the dialog's; these functions only decide.

#include <filesystem>
#include <string>

#include "app/AppSettings.h"

namespace tomelet {

// Message boxes of the Start button (caption kAppCaption).
inline constexpr char16_t kAppCaption[] = u"Tomelet";
inline constexpr char16_t kMsgNoPages[] = u"변환할 파일이 없습니다. 목록에 추가해 주셈";
inline constexpr char16_t kMsgNoMode[] =
    u"'ZBK로 묶기'를 선택하시던가 'Jpeg XR/Jpeg으로 이미지 변환하기'를 선택하셔야 합니다.";
inline constexpr char16_t kMsgNoDestFolder[] = u"대상 폴더를 지정해 주세요.";
inline constexpr char16_t kMsgBadBox[] = u"크기를 1 이상으로 지정해 주세요.";
inline constexpr char16_t kMsgBadQuality[] = u"화질을 1에서 100 사이로 지정해 주세요.";
// "%s" is the target path.
inline constexpr char16_t kMsgOverwrite[] = u"같은 이름의 파일(%s)이 이미 있습니다. 덮어쓸까요?";
// Button 1001.
inline constexpr char16_t kCaptionStart[] = u"변환 시작(&S)";
inline constexpr char16_t kCaptionStop[] = u"변환 중지";
inline constexpr char16_t kCaptionIdle[] = u"변환 시작";

enum class StartRefusal {
  None,
  NoPages,       // kMsgNoPages
  NoDestFolder,  // kMsgNoDestFolder: empty or relative destination folder
  NoMode,        // kMsgNoMode: neither binding nor conversion
  BadQuality,    // kMsgBadQuality: the chosen format's quality empty or outside 1..100
  BadBox,        // kMsgBadBox: resizing with a box below 1 x 1
};

// The checks in the order the Start button makes them, on settings already read
// from the controls. pageCount is the length of the page list.
StartRefusal CheckStart(const SAppSettings& settings, size_t pageCount);
// The message box text of a refusal (empty for None).
std::u16string RefusalText(StartRefusal refusal);

// The book's path: folder joined with the file name; ".zbk" is appended unless the
// name already ends in it (in any case). Empty when the folder is empty or relative.
std::filesystem::path BuildTargetPath(std::u16string_view folder, std::u16string_view fileName);
// True when something other than an empty file or a folder holds the target's name
// (an unreadable file counts as not empty; a link is asked about whatever it leads
// to): the user is asked before it is replaced.
bool NeedsOverwriteQuestion(const std::filesystem::path& target);

// "변환 완료: %s (%.1fsec)" when binding, else "변환 완료: %.1fsec"; when pages were
// left out, followed by kLeftOutSuffix with their number and the last one's name.
std::u16string CompletionText(bool binding, const std::filesystem::path& target, double seconds,
                              size_t pagesLeftOut = 0, std::u16string_view lastLeftOut = {});
inline constexpr char16_t kLeftOutSuffix[] = u" - 빠진 페이지 %d개 (마지막: %s)";

// Replaces the first "%s" of a text.
std::u16string FormatText(std::u16string_view format, std::u16string_view arg);

}  // namespace tomelet
