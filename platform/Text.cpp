/*
 * Converts text between UTF-8, UTF-16, CP949 and little-endian byte images, and compares and trims
 * UTF-16 text. DecodeUtf8 decodes one sequence at a time for both Utf8ToUtf16 and IsValidUtf8, so
 * whatever the check refuses, the conversion turns into U+FFFD. AnsiToUtf16 takes UTF-8 when the
 * whole input passes that check and otherwise hands the bytes to iconv as CP949, whose UTF-16LE
 * output is read back through Utf16FromLeBytes. The two case-insensitive comparisons share one
 * template and differ only in the function that lowers each unit.
 */
#include "platform/Text.h"

#include <cerrno>
#include <iconv.h>

namespace tomelet {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; returns its code point and advances i.
// Malformed, overlong, surrogate and out-of-range sequences give U+FFFD and
// consume one byte, so the caller always makes progress.
char32_t DecodeUtf8(std::string_view text, size_t& i, bool& ok) {
  auto b0 = static_cast<unsigned char>(text[i]);
  ok = true;
  if (b0 < 0x80) { ++i; return b0; }
  int len;
  char32_t cp;
  char32_t min;
  // The lead byte gives the length and its payload bits: 110xxxxx starts 2 bytes, 1110xxxx 3,
  // 11110xxx 4. A stray continuation byte or 0xF8 and above is refused.
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else { ok = false; ++i; return kReplacement; }
  // A sequence cut off by the end of the text is refused, and only its lead byte is consumed.
  if (i + len > text.size()) { ok = false; ++i; return kReplacement; }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) { ok = false; ++i; return kReplacement; }
    // For example, E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 decodes to 0, below its minimum of 0x80, so it is refused as overlong. ED A0 80 decodes
  // to 0xD800, a surrogate, and is refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ok = false; ++i; return kReplacement; }
  i += len;
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  // For example, U+1F600 leaves 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
  // 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  bool ok;
  while (i < utf8.size()) AppendUtf16(out, DecodeUtf8(utf8, i, ok));
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  bool ok = true;
  while (i < bytes.size() && ok) DecodeUtf8(bytes, i, ok);
  return ok;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // Only a high surrogate directly followed by a low one is joined: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string Cp949ToUtf16(std::string_view bytes) {
  std::u16string out;
  iconv_t cd = iconv_open("UTF-16LE", "CP949");
  // When iconv has no converter for this pair, each ASCII byte is kept and every other byte
  // becomes U+FFFD.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No CP949 table: keep ASCII, mark the rest.
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
    return out;
  }
  std::string in(bytes);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  // The buffer is sized at four bytes per input byte plus 8. Should it still fill, iconv fails
  // with an error other than EILSEQ or EINVAL and the loop stops with what has been converted so
  // far.
  std::string buf(4 * in.size() + 8, '\0');
  char* outPtr = buf.data();
  size_t outLeft = buf.size();
  while (inLeft > 0) {
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // A result other than -1 means iconv consumed all the input.
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      // Skip the byte that cannot start a character and mark it. glibc may report a bad
      // sequence at the very end with nothing left to skip.
      if (outLeft >= 2) { *outPtr++ = static_cast<char>(0xFD); *outPtr++ = static_cast<char>(0xFF); outLeft -= 2; }
      if (inLeft == 0) break;
      ++inPtr;
      --inLeft;
    } else {
      break;
    }
  }
  iconv_close(cd);
  // Only the bytes iconv wrote, the buffer size less outLeft, are read back.
  out = Utf16FromLeBytes(std::string_view(buf.data(), buf.size() - outLeft));
  return out;
}

std::u16string AnsiToUtf16(std::string_view bytes) {
  return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : Cp949ToUtf16(bytes);
}

std::string Utf16ToLeBytes(std::u16string_view text) {
  std::string out;
  out.resize(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

std::u16string Utf16FromLeBytes(std::string_view bytes) {
  // The size rounds down, so a 5-byte input gives 2 units.
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

namespace {

template <char16_t (*Lower)(char16_t)>
bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) { return EqualsFolded<AsciiLower>(a, b); }

bool EndsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoreAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

char16_t CommonLower(char16_t c) {
  if (c < 0x80) return AsciiLower(c);
  // Latin-1 capitals from 0xC0 to 0xDE map to 0xE0 to 0xFE, except 0xD7, the multiplication sign.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char16_t(c + 32);
  // 0x3A2 is skipped because Greek has no capital at that place.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  // Cyrillic 0x400 to 0x40F lower to 0x450 to 0x45F, 80 places on.
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
  return c;
}

bool EqualsIgnoreCommonCase(std::u16string_view a, std::u16string_view b) { return EqualsFolded<CommonLower>(a, b); }

bool IsWideSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string_view TrimWide(std::u16string_view text) {
  while (!text.empty() && IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWideSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace tomelet
