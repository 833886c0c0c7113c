#pragma once
// A small ini file of named sections with key/value pairs: the book-metadata file.
// Written as UTF-16LE with a byte-order mark; read as UTF-16LE (after FF FE) or as
// "ANSI" text (UTF-8 when valid, else CP949).

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

class GIni {
 public:
  struct SData {
    std::u16string sKey;
    std::u16string sValue;
  };
  struct SSection {
    std::u16string sName;
    std::list<SData> pData;
  };

  static constexpr uint64_t kMaxFileSize = 1000000;

  GIni() = default;
  // Moves keep the section index valid; a copy would not, so there is none.
  GIni(GIni&&) = default;
  GIni& operator=(GIni&&) = default;
  GIni(const GIni&) = delete;
  GIni& operator=(const GIni&) = delete;

  // Empties the object, then reads the file. False when the file cannot be opened,
  // is larger than kMaxFileSize bytes or cannot be read whole (nothing loaded then).
  bool Load(const std::filesystem::path& path);
  // Parses file bytes (with or without FF FE).
  void ParseBuffer(std::string_view bytes);
  // Parses a text line by line; stops at its first NUL.
  void Parse(std::u16string_view text);
  void Clear() {
    sections.clear();
    index_.clear();
  }

  // Section "METAINFO": the first pair whose key matches without regard to case;
  // empty when the section or the key is missing.
  std::u16string GetValue(std::u16string_view key) const;
  // Changes the first matching pair (key text and value), or appends a pair;
  // the section is appended when missing.
  void SetValue(std::u16string_view key, std::u16string_view value);

  // The bytes Save writes.
  std::string Serialize() const;
  // Creates or replaces the file; false when it cannot be created or written whole.
  bool Save(const std::filesystem::path& path) const;

  std::list<SSection> sections;

  static constexpr char16_t kSection[] = u"METAINFO";

 private:
  SSection* FindSection(std::u16string_view name);
  const SSection* FindSection(std::u16string_view name) const;
  SSection& FindOrAddSection(std::u16string_view name);

  // Sections by case-folded name: a hostile file may hold a hundred thousand of them.
  std::unordered_map<std::u16string, SSection*> index_;
};
