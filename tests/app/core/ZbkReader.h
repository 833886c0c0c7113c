/*
 * Read keeps a pointer to the caller's bytes, and every helper reads through that pointer.
 * ReadChunk decodes a 16-byte chunk header into offsets, and Attributes splits a chunk's attribute
 * area into key and value pairs. Read walks the tree from ZBK0 to HEAD and BODY, then moves
 * through LIST's FINF entries and BODY's FILE chunks in step, matching the i-th FINF to the i-th
 * FILE. The first failed check sets error_ through Fail and ends the read.
 */
#pragma once
// A reader of ZBK books for the tests, written from the format description alone:
// it walks the chunk tree, checks every size, offset and checksum, and gives back
// the metadata and the plain page bytes.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tomelet::test {

struct SZbkPage {
  std::u16string name;
  // The time is only recorded as present: hasTime is true when MTIM has exactly 8 bytes.
  std::string bytes;  // plain (descrambled)
  bool hasTime = false;
};

struct SZbkBook {
  std::map<std::string, std::string> head;  // HEAD attributes by key, raw bytes
  std::vector<std::string> headOrder;       // HEAD keys in file order
  std::vector<SZbkPage> pages;
  bool scrambled = false;

  // Pairs bytes low byte first into UTF-16 units, and drops a trailing odd byte. A terminating
  // zero unit, if one is stored, is kept in the text.
  std::u16string Text(const std::string& key) const {
    auto it = head.find(key);
    if (it == head.end()) return {};
    std::u16string out;
    for (size_t i = 0; i + 1 < it->second.size(); i += 2)
      out += static_cast<char16_t>(uint8_t(it->second[i]) | uint8_t(it->second[i + 1]) << 8);
    return out;
  }
  // Anything but exactly 4 bytes gives no value. The 4 bytes are read low byte first.
  std::optional<uint32_t> Number(const std::string& key) const {
    auto it = head.find(key);
    if (it == head.end() || it->second.size() != 4) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(it->second.data());
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
};

class CZbkReader {
 public:
  // Empty result and error() set when the bytes are not a well-formed book.
  std::optional<SZbkBook> Read(const std::string& file) {
    data_ = &file;
    SZbkBook book;
    Chunk root;
    if (!ReadChunk(0, root) || root.tag != "ZBK0") return Fail("no root chunk");
    // The root chunk must cover the whole file, so trailing bytes or a short file are both
    // refused.
    if (root.end != file.size()) return Fail("root size is not the file length");
    auto rootAttrs = Attributes(root);
    if (!rootAttrs || rootAttrs->size() != 2 || (*rootAttrs)[0].first != "VERS" || (*rootAttrs)[1].first != "FSIZ")
      return Fail("root attributes");
    // VERS must equal this fixed constant, and FSIZ must repeat the file length.
    if (U32((*rootAttrs)[0].second) != 0x20080407u) return Fail("VERS");
    if (U32((*rootAttrs)[1].second) != file.size()) return Fail("FSIZ");
    if (root.data != 0) return Fail("root data");
    Chunk head, body;
    if (!ReadChunk(root.childStart, head) || head.tag != "HEAD") return Fail("HEAD");
    // BODY has to follow HEAD directly and end where the root's children end, so these are the
    // root's only two children.
    if (!ReadChunk(head.end, body) || body.tag != "BODY" || body.end != root.childStart + root.children)
      return Fail("BODY");
    auto headAttrs = Attributes(head);
    if (!headAttrs) return Fail("HEAD attributes");
    for (auto& [key, value] : *headAttrs) {
      if (book.head.count(key)) return Fail("repeated HEAD key " + key);
      book.head[key] = value;
      book.headOrder.push_back(key);
    }
    // operator[] inserts an empty value for a missing key, so a missing field fails the size
    // check. Such inserted keys go into head but not into headOrder.
    if (book.head["GUID"].size() != 16 || book.head["UUID"].size() != 16 || book.head["FTIM"].size() != 8)
      return Fail("GUID, UUID or FTIM");
    if (book.head.count("ENCR")) {
      // ENCR is optional, but when it is present its value must be 2, and then every page is
      // descrambled.
      if (book.Number("ENCR") != 2u) return Fail("ENCR");
      book.scrambled = true;
    }
    Chunk list;
    if (!ReadChunk(head.childStart, list) || list.tag != "LIST" || list.end != head.childStart + head.children ||
        list.attrs != 0)
      return Fail("LIST");
    // pos moves through the FINF entries in LIST, and filePos moves through the FILE chunks in
    // BODY.
    size_t pos = list.childStart, filePos = body.childStart;
    while (pos < list.end) {
      Chunk finf, fileChunk;
      if (!ReadChunk(pos, finf) || finf.tag != "FINF" || finf.children || finf.data) return Fail("FINF");
      auto a = Attributes(finf);
      // MTIM is the only optional attribute, and the key order is fixed.
      if (!a || a->size() < 4 || a->size() > 5) return Fail("FINF attributes");
      const char* keys[] = {"NAME", "POS4", "SIZE", "CRC3", "MTIM"};
      for (size_t i = 0; i < a->size(); ++i)
        if ((*a)[i].first != keys[i]) return Fail("FINF key order");
      const std::string& name = (*a)[0].second;
      if (name.size() < 2 || name.size() % 2 || name[name.size() - 1] || name[name.size() - 2]) return Fail("NAME");
      if (!ReadChunk(filePos, fileChunk) || fileChunk.tag != "FILE" || fileChunk.attrs || fileChunk.children)
        return Fail("FILE");
      // POS4 is the absolute offset of the FILE chunk, and SIZE is the length of its data.
      if (U32((*a)[1].second) != filePos) return Fail("POS4");
      if (U32((*a)[2].second) != fileChunk.data) return Fail("SIZE");
      SZbkPage page;
      for (size_t i = 0; i + 3 < name.size(); i += 2)
        page.name += static_cast<char16_t>(uint8_t(name[i]) | uint8_t(name[i + 1]) << 8);
      page.bytes = file.substr(fileChunk.childStart, fileChunk.data);
      if (book.scrambled)
        for (size_t k = 0; k < page.bytes.size(); ++k) page.bytes[k] = static_cast<char>(page.bytes[k] ^ (k & 0xFF));
      // The CRC is taken over the descrambled bytes, so CRC3 checks the plain page.
      uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(page.bytes.data()), static_cast<uInt>(page.bytes.size()));
      if (U32((*a)[3].second) != static_cast<uint32_t>(crc)) return Fail("CRC3");
      page.hasTime = a->size() == 5 && (*a)[4].second.size() == 8;
      book.pages.push_back(std::move(page));
      pos = finf.end;
      filePos = fileChunk.end;
    }
    // Both cursors must land exactly on the ends, so neither list can have entries left over.
    if (pos != list.end || filePos != body.end) return Fail("LIST and BODY differ");
    return book;
  }
  const std::string& error() const { return error_; }

 private:
  // A header is a 4-byte tag and three 32-bit lengths for the attributes, the children and the
  // data. The parts follow in that order, so children begin at childStart and data begins after
  // them.
  struct Chunk {
    std::string tag;
    size_t start = 0, attrs = 0, children = 0, data = 0, childStart = 0, end = 0;
  };
  std::nullopt_t Fail(const std::string& why) {
    error_ = why;
    return std::nullopt;
  }
  static uint32_t U32(const std::string& s, size_t at = 0) {
    // Too few bytes give all ones, a value that fails most of the equality checks that follow.
    if (s.size() < at + 4) return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  bool ReadChunk(size_t at, Chunk& c) {
    const std::string& d = *data_;
    // The 16-byte header has to fit in the file before it can be read.
    if (at + 16 > d.size()) return false;
    c.tag = d.substr(at, 4);
    c.start = at;
    c.attrs = U32(d, at + 4);
    c.children = U32(d, at + 8);
    c.data = U32(d, at + 12);
    c.childStart = at + 16 + c.attrs;
    c.end = c.childStart + c.children + c.data;
    if (c.end > d.size()) return false;
    return true;
  }
  // Each record is a 4-byte key, a 4-byte length and then the value. A zero length, or a record
  // that runs past the attribute area, invalidates the whole set, and records come back in file
  // order.
  std::optional<std::vector<std::pair<std::string, std::string>>> Attributes(const Chunk& c) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = c.start + 16, end = c.start + 16 + c.attrs;
    while (pos < end) {
      if (pos + 8 > end) return std::nullopt;
      uint32_t n = U32(*data_, pos + 4);
      if (n < 1 || pos + 8 + n > end) return std::nullopt;
      out.emplace_back(data_->substr(pos, 4), data_->substr(pos + 8, n));
      pos += 8 + n;
    }
    return out;
  }

  // Set by each call to Read and used by the helpers. It points at the caller's string and does
  // not own it.
  const std::string* data_ = nullptr;
  std::string error_;
};

}  // namespace tomelet::test
