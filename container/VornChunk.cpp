#include "container/VornChunk.h"

#include <cstring>

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

CVornChunk::~CVornChunk() = default;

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
  if (data == nullptr || length == 0 || length > kVornMaxSize - kVornAttrHeaderSize) return false;
  auto value = std::make_unique<uint8_t[]>(length);
  std::memcpy(value.get(), data, length);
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
    fits = child->UpdateSizes() && fits;
    children += kVornHeaderSize + uint64_t{child->nAttrSize} + child->nChildSize + child->nDataSize;
  }
  nAttrSize = static_cast<uint32_t>(attrs);
  nChildSize = static_cast<uint32_t>(children);
  return fits && attrs <= kVornMaxSize && children <= kVornMaxSize &&
         kVornHeaderSize + attrs + children + nDataSize <= kVornMaxSize;
}

uint64_t CVornChunk::MeasureSize() const {
  uint64_t size = kVornHeaderSize + MeasureAttributes() + nDataSize;
  for (const auto& child : arrChild) size += child->MeasureSize();
  return size;
}

uint64_t CVornChunk::GetChildOffset(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= arrChild.size()) return 0;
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
  return WriteHeader(out) && WriteAttributes(out) && WriteChildren(out) && WriteData(out);
}

bool CVornChunk::WriteHeader(IVornIO* out) {
  uint8_t header[kVornHeaderSize];
  PutU32(header, nTag);
  PutU32(header + 4, nAttrSize);
  PutU32(header + 8, nChildSize);
  PutU32(header + 12, nDataSize);
  return out->Write(header, sizeof header);
}

bool CVornChunk::WriteAttributes(IVornIO* out) {
  for (const auto& attr : arrAttr) {
    if (!attr->pData || attr->nSize == 0) continue;
    if (attr->nKey == 0) return false;
    uint8_t key[4], length[4];
    PutU32(key, attr->nKey);
    PutU32(length, attr->nSize);
    if (!out->Write(key, 4) || !out->Write(length, 4) || !out->Write(attr->pData.get(), attr->nSize))
      return false;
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
  if (!pData) return false;
  return out->Write(pData.get(), nDataSize);
}
