#pragma once
// One chunk of a ZBK book: a 16-byte header (tag, attribute bytes, child bytes,
// data bytes), then the attribute records, the child chunks and the chunk's own
// data. Every count is 32 bits wide on disk, so nothing may reach 4 GiB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/VornIO.h"

// A four-letter tag as stored: the first character is the lowest byte.
constexpr uint32_t VornTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// The largest size a book, and therefore any chunk or page in it, may have.
inline constexpr uint64_t kVornMaxSize = 0xFFFFFFFFu;
inline constexpr uint32_t kVornHeaderSize = 16;
inline constexpr uint32_t kVornAttrHeaderSize = 8;

struct SVornChunkAttr {
  uint32_t nKey = 0;
  uint32_t nSize = 0;
  std::unique_ptr<uint8_t[]> pData;
};

class CVornChunk {
 public:
  CVornChunk() = default;
  virtual ~CVornChunk();
  CVornChunk(const CVornChunk&) = delete;
  CVornChunk& operator=(const CVornChunk&) = delete;

  // Empties the chunk and gives it a tag.
  bool Init(uint32_t tag);
  void FreeAttributes();
  virtual void FreeChildren();
  // Replaces the value of an existing key in place or appends a new attribute; the
  // value is copied. Refuses (false, nothing changed) an empty value and one whose
  // record would not fit the 32-bit counts. The counts are not touched.
  bool SetAttribute(uint32_t key, const void* data, size_t length);
  bool SetAttributeU32(uint32_t key, uint32_t value);
  bool SetAttributeU64(uint32_t key, uint64_t value);
  // Null when the key is not set.
  const SVornChunkAttr* FindAttribute(uint32_t key) const;

  // Recomputes the counts of this chunk and its whole subtree. False when a count
  // does not fit in 32 bits (the stored count is then meaningless).
  bool UpdateSizes();
  // Size of the chunk with its subtree, computed afresh in 64 bits; does not touch
  // the stored counts.
  uint64_t MeasureSize() const;
  // Sum of 8 + length over the attributes.
  uint64_t MeasureAttributes() const;

  // Offset of a child's header from this chunk's first byte, from the stored
  // counts; 0 when the index or pointer is not a child of this chunk.
  uint64_t GetChildOffset(int index) const;
  uint64_t FindChildOffset(const CVornChunk* child) const;

  // Serialises the chunk: header as stored, attributes, children, own data. The
  // first failed write ends it with false; nothing is undone.
  bool Write(IVornIO* out);
  bool WriteHeader(IVornIO* out);
  bool WriteAttributes(IVornIO* out);
  bool WriteChildren(IVornIO* out);
  virtual bool WriteData(IVornIO* out);
  // The header, and the attribute records (false for a key of 0), as bytes.
  void AppendHeader(std::vector<uint8_t>& to) const;
  bool AppendAttributes(std::vector<uint8_t>& to) const;

  uint32_t nTag = 0;
  uint32_t nAttrSize = 0;
  uint32_t nChildSize = 0;
  uint32_t nDataSize = 0;
  std::vector<std::unique_ptr<SVornChunkAttr>> arrAttr;
  // Appending a child: push it here, then UpdateSizes on this chunk.
  std::vector<std::unique_ptr<CVornChunk>> arrChild;
  std::unique_ptr<uint8_t[]> pData;
};
