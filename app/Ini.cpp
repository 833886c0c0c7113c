/*
 * Reads and writes an INI settings file. Load reads the whole file, decodes it as UTF-16LE when it
 * starts with the FF FE mark and through AnsiToUtf16 otherwise, and Parse splits it into sections
 * of key-value pairs. Sections are found without regard to case through index_, which maps folded
 * names to the stored sections, so a repeated header adds its pairs to the first one. GetValue and
 * SetValue work only on the kSection section, and Save writes every section back as UTF-16LE with
 * that mark.
 */
#include "app/Ini.h"

#include "app/Files.h"
#include "platform/File.h"
#include "platform/Text.h"

using tomelet::EqualsIgnoreCommonCase;
using tomelet::TrimWide;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

enum class LineKind { Section, Pair, Comment, Empty, Other };

LineKind ClassifyLine(std::u16string_view line) {
  if (line.empty()) return LineKind::Empty;
  // A line is a section only when both ends are brackets after trimming; this test comes before
  // the "=" test, so "[a=b]" is a section.
  if (line.front() == u'[' && line.back() == u']') return LineKind::Section;
  if (line.front() == u';') return LineKind::Comment;
  if (line.find(u'=') != std::u16string_view::npos) return LineKind::Pair;
  return LineKind::Other;
}

// Key and value of a trimmed pair line; false when the line gives no pair.
bool ParsePairLine(std::u16string_view line, GIni::SData& out) {
  size_t pos;
  if (line.front() == u'"') {
    size_t close = line.find(u'"', 1);
    // A quoted key needs something after its closing quote; it may itself hold "=", so a line
    // whose quoted key is a=b followed by "= c" gives the key a=b.
    if (close == std::u16string_view::npos || close + 1 >= line.size()) return false;
    out.sKey = std::u16string(line.substr(1, close - 1));
    pos = close + 1;
  } else {
    size_t eq = line.find(u'=');
    out.sKey = std::u16string(TrimWide(line.substr(0, eq)));
    pos = eq;
  }
  if (out.sKey.empty()) return false;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != u'=') return false;
  ++pos;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  std::u16string_view rest = line.substr(pos);
  // Example: "name = foo ; note" gives key "name" and the value "foo", cut at ";" and trimmed; a
  // quoted value keeps ";" and spaces up to its closing quote, or to the end of the line when
  // there is none.
  if (!rest.empty() && rest.front() == u'"') {
    size_t close = rest.find(u'"', 1);
    out.sValue = std::u16string(rest.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  } else {
    out.sValue = std::u16string(TrimWide(rest.substr(0, rest.find(u';'))));
  }
  return true;
}

void AppendUtf16Le(std::string& out, std::u16string_view text) { out += tomelet::Utf16ToLeBytes(text); }

}  // namespace

bool GIni::Load(const std::filesystem::path& path) {
  // Clearing first means any failure leaves no earlier data behind.
  Clear();
  if (!tomelet::IsRegularFile(path)) return false;
  tomelet::FileHandle file = tomelet::FileHandle::Open(path, tomelet::FileMode::Read);
  if (!file.IsOpen()) return false;
  int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxFileSize) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file.Read(bytes.data(), bytes.size()) != size) return false;
  // A file of fewer than two bytes loads as empty and still succeeds.
  if (bytes.size() >= 2) ParseBuffer(bytes);
  return true;
}

void GIni::ParseBuffer(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    Parse(tomelet::Utf16FromLeBytes(bytes.substr(2)));
    return;
  }
  // Without the mark the bytes are cut at the first zero byte before they are converted.
  Parse(tomelet::AnsiToUtf16(bytes.substr(0, bytes.find('\0'))));
}

void GIni::Parse(std::u16string_view text) {
  // Parsing stops at the first zero unit.
  text = text.substr(0, text.find(u'\0'));
  SSection* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string raw;
    for (size_t i = pos; i < end; ++i)
      if (text[i] != u'\r') raw += text[i];
    pos = end + 1;
    std::u16string_view line = TrimWide(raw);
    switch (ClassifyLine(line)) {
      case LineKind::Section: {
        std::u16string_view name = TrimWide(line.substr(1, line.size() - 2));
        // An empty name such as "[ ]" leaves no current section, so the pairs after it are
        // dropped, as are any pairs before the first header.
        current = name.empty() ? nullptr : &FindOrAddSection(name);
        break;
      }
      case LineKind::Pair: {
        SData data;
        if (current && ParsePairLine(line, data)) current->pData.push_back(std::move(data));
        break;
      }
      default:
        break;
    }
  }
}

namespace {
std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = tomelet::CommonLower(c);
  return out;
}
}  // namespace

GIni::SSection* GIni::FindSection(std::u16string_view name) {
  auto it = index_.find(Folded(name));
  return it == index_.end() ? nullptr : it->second;
}

const GIni::SSection* GIni::FindSection(std::u16string_view name) const {
  auto it = index_.find(Folded(name));
  return it == index_.end() ? nullptr : it->second;
}

GIni::SSection& GIni::FindOrAddSection(std::u16string_view name) {
  if (SSection* s = FindSection(name)) return *s;
  sections.push_back(SSection{std::u16string(name), {}});
  // Keying the index by the folded name makes "[Main]" and "[MAIN]" resolve to one section, which
  // keeps the spelling it was first added with.
  index_[Folded(name)] = &sections.back();
  return sections.back();
}

std::u16string GIni::GetValue(std::u16string_view key) const {
  if (const SSection* s = FindSection(kSection))
    for (const SData& d : s->pData)
      if (EqualsIgnoreCommonCase(d.sKey, key)) return d.sValue;
  return {};
}

void GIni::SetValue(std::u16string_view key, std::u16string_view value) {
  SSection& s = FindOrAddSection(kSection);
  for (SData& d : s.pData) {
    if (EqualsIgnoreCommonCase(d.sKey, key)) {
      // A matching key takes the caller's spelling as well as the new value; a key not found is
      // appended at the end of the section.
      d.sKey = std::u16string(key);
      d.sValue = std::u16string(value);
      return;
    }
  }
  s.pData.push_back(SData{std::u16string(key), std::u16string(value)});
}

std::string GIni::Serialize() const {
  // The output starts with the FF FE byte-order mark; each pair is written as "key = value" with
  // CRLF, and each section ends with a blank line.
  std::string out = "\xFF\xFE";
  for (const SSection& s : sections) {
    AppendUtf16Le(out, u"[" + s.sName + u"]\r\n");
    for (const SData& d : s.pData) AppendUtf16Le(out, d.sKey + u" = " + d.sValue + u"\r\n");
    AppendUtf16Le(out, u"\r\n");
  }
  return out;
}

bool GIni::Save(const std::filesystem::path& path) const {
  std::string bytes = Serialize();
  tomelet::FileHandle file = tomelet::FileHandle::Open(path, tomelet::FileMode::CreateAlways);
  if (!file.IsOpen()) return false;
  bool ok = file.Write(bytes.data(), bytes.size());
  // Success needs both the write and the close to succeed.
  return file.Close() && ok;
}
