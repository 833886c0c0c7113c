#pragma once
// Text conversions. UTF-16 is char16_t; wchar_t (32 bits here) never reaches a file.
// Invalid input sequences become U+FFFD; conversions never fail.

#include <string>
#include <string_view>

namespace tomelet {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
bool IsValidUtf8(std::string_view bytes);

// CP949 (Korean, a superset of EUC-KR) through iconv.
std::u16string Cp949ToUtf16(std::string_view bytes);

// The "ANSI code page" of Windows text: UTF-8 where the bytes are valid UTF-8,
// otherwise CP949.
std::u16string AnsiToUtf16(std::string_view bytes);
// Outgoing "ANSI" text is UTF-8.
inline std::string Utf16ToAnsi(std::u16string_view text) { return Utf16ToUtf8(text); }

// Little-endian byte image of UTF-16 text, as written into files and digests.
std::string Utf16ToLeBytes(std::u16string_view text);
// Reads little-endian UTF-16 code units; an odd trailing byte is dropped.
std::u16string Utf16FromLeBytes(std::string_view bytes);

// Case folding, by two rules, each named for itself.
// ASCII case: A to Z only, as file-name and extension comparisons need.
char16_t AsciiLower(char16_t c);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool EndsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view suffix);
// Common case: the simple lower-case mapping of one UTF-16 unit in ASCII, Latin-1,
// Greek, Cyrillic and full-width Latin, what comparisons of names and keys "without
// regard to case" use.
char16_t CommonLower(char16_t c);
bool EqualsIgnoreCommonCase(std::u16string_view a, std::u16string_view b);

// White space as the C runtime's iswspace sees it, for trimming texts.
bool IsWideSpace(char16_t c);
std::u16string_view TrimWide(std::u16string_view text);

}  // namespace tomelet
