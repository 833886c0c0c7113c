/*
 * Serialises a tree of chunks, each holding attribute records, child chunks and optional own data,
 * with 32-bit counts of each. The attribute setters leave the counts alone; UpdateSizes recomputes
 * them bottom-up, and GetChildOffset, AppendHeader and Write all read those stored counts. So
 * UpdateSizes must run after any change and before offsets are taken or a chunk is written.
 * MeasureSize instead totals attribute and child bytes afresh in 64 bits, for checking the 4 GiB
 * limit. Write sends the header and attributes, then each child depth-first, then the virtual
 * WriteData.
 */
#include "container/VornChunk.h"

#include <cstring>

namespace {

// Little-endian, lowest byte first: 0x11223344 is stored as 44 33 22 11, the same order VornTag
// uses for tags.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void AppendU32(std::vector<uint8_t>& to, uint32_t v) {
  uint8_t bytes[4];
  PutU32(bytes, v);
  to.insert(to.end(), bytes, bytes + 4);
}

// Blocks here are headers and attribute records, far below 4 GiB (counts are
// 32-bit and checked), so one Write takes them.
bool WriteBytes(IVornIO* out, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || out->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

CVornChunk::~CVornChunk() = default;

// FreeChildren is virtual, so a derived root clearing itself here also drops its own pointers into
// the tree.
bool CVornChunk::Init(uint32_t tag) {
  FreeAttributes();
  FreeChildren();
  pData.reset();
  nAttrSize = nChildSize = nDataSize = 0;
  nTag = tag;
  return true;
}

void CVornChunk::FreeAttributes() { arrAttr.clear(); }

void CVornChunk::FreeChildren() { arrChild.clear(); }

bool CVornChunk::SetAttribute(uint32_t key, const void* data, size_t length) {
  // The value plus its 8-byte record header must fit a 32-bit count: a length of 0xFFFFFFF7
  // passes, and 0xFFFFFFF8 is refused.
  if (data == nullptr || length == 0 || length > kVornMaxSize - kVornAttrHeaderSize) return false;
  auto value = std::make_unique<uint8_t[]>(length);
  std::memcpy(value.get(), data, length);
  // An existing key is replaced where it stands, so the order of records in arrAttr does not
  // change.
  for (auto& attr : arrAttr) {
    if (attr->nKey == key) {
      attr->pData = std::move(value);
      attr->nSize = static_cast<uint32_t>(length);
      return true;
    }
  }
  auto attr = std::make_unique<SVornChunkAttr>();
  attr->nKey = key;
  attr->nSize = static_cast<uint32_t>(length);
  attr->pData = std::move(value);
  arrAttr.push_back(std::move(attr));
  return true;
}

bool CVornChunk::SetAttributeU32(uint32_t key, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return SetAttribute(key, bytes, sizeof bytes);
}

bool CVornChunk::SetAttributeU64(uint32_t key, uint64_t value) {
  uint8_t bytes[8];
  // Low word first, so the whole 64-bit value is stored little-endian.
  PutU32(bytes, static_cast<uint32_t>(value));
  PutU32(bytes + 4, static_cast<uint32_t>(value >> 32));
  return SetAttribute(key, bytes, sizeof bytes);
}

const SVornChunkAttr* CVornChunk::FindAttribute(uint32_t key) const {
  for (const auto& attr : arrAttr)
    if (attr->nKey == key) return attr.get();
  return nullptr;
}

uint64_t CVornChunk::MeasureAttributes() const {
  uint64_t sum = 0;
  for (const auto& attr : arrAttr) sum += kVornAttrHeaderSize + uint64_t{attr->nSize};
  return sum;
}

bool CVornChunk::UpdateSizes() {
  bool fits = true;
  uint64_t attrs = MeasureAttributes();
  uint64_t children = 0;
  for (const auto& child : arrChild) {
    // The child is updated before fits is tested, so every child is recounted even after one has
    // failed.
    fits = child->UpdateSizes() && fits;
    // Uses the child's counts just refreshed: 12 attribute bytes, no children and 100 data bytes
    // add 16+12+0+100 = 128.
    children += kVornHeaderSize + uint64_t{child->nAttrSize} + child->nChildSize + child->nDataSize;
  }
  // Truncated to 32 bits; the return value tells whether these stored counts are exact.
  nAttrSize = static_cast<uint32_t>(attrs);
  nChildSize = static_cast<uint32_t>(children);
  return fits && attrs <= kVornMaxSize && children <= kVornMaxSize &&
         kVornHeaderSize + attrs + children + nDataSize <= kVornMaxSize;
}

uint64_t CVornChunk::MeasureSize() const {
  // Attribute and child bytes are measured afresh, but nDataSize is taken as stored.
  uint64_t size = kVornHeaderSize + MeasureAttributes() + nDataSize;
  for (const auto& child : arrChild) size += child->MeasureSize();
  return size;
}

uint64_t CVornChunk::GetChildOffset(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= arrChild.size()) return 0;
  // Children begin after the header and attributes: with nAttrSize 24 and a 128-byte first child,
  // child 1 starts at 16+24+128 = 168.
  uint64_t offset = kVornHeaderSize + uint64_t{nAttrSize};
  for (int i = 0; i < index; ++i) {
    const CVornChunk& c = *arrChild[static_cast<size_t>(i)];
    offset += kVornHeaderSize + uint64_t{c.nAttrSize} + c.nChildSize + c.nDataSize;
  }
  return offset;
}

uint64_t CVornChunk::FindChildOffset(const CVornChunk* child) const {
  for (size_t i = 0; i < arrChild.size(); ++i)
    if (arrChild[i].get() == child) return GetChildOffset(static_cast<int>(i));
  return 0;
}

bool CVornChunk::Write(IVornIO* out) {
  // Header and attributes go out in one write: a page record is a dozen small
  // fields, and the stream writes each call straight to the file.
  std::vector<uint8_t> front;
  front.reserve(kVornHeaderSize + nAttrSize);
  AppendHeader(front);
  if (!AppendAttributes(front)) return false;
  return WriteBytes(out, front) && WriteChildren(out) && WriteData(out);
}

bool CVornChunk::WriteHeader(IVornIO* out) {
  std::vector<uint8_t> header;
  AppendHeader(header);
  return WriteBytes(out, header);
}

bool CVornChunk::WriteAttributes(IVornIO* out) {
  std::vector<uint8_t> records;
  return AppendAttributes(records) && WriteBytes(out, records);
}

void CVornChunk::AppendHeader(std::vector<uint8_t>& to) const {
  for (uint32_t v : {nTag, nAttrSize, nChildSize, nDataSize}) AppendU32(to, v);
}

bool CVornChunk::AppendAttributes(std::vector<uint8_t>& to) const {
  for (const auto& attr : arrAttr) {
    // An attribute with no value is left out of the output.
    if (!attr->pData || attr->nSize == 0) continue;
    if (attr->nKey == 0) return false;
    AppendU32(to, attr->nKey);
    AppendU32(to, attr->nSize);
    to.insert(to.end(), attr->pData.get(), attr->pData.get() + attr->nSize);
  }
  return true;
}

bool CVornChunk::WriteChildren(IVornIO* out) {
  for (const auto& child : arrChild)
    if (!child->Write(out)) return false;
  return true;
}

bool CVornChunk::WriteData(IVornIO* out) {
  if (nDataSize == 0) return true;
  // A nonzero data count with no buffer fails rather than writing nothing.
  if (!pData) return false;
  return out->Write(pData.get(), nDataSize);
}
