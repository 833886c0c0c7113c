/*
 * Loads and saves SAppSettings through an ISettingsStore by walking kOrder, a fixed list of slots
 * that interleaves the text fields, the number fields and the 16-byte identifier in their stored
 * order. Each text or number row pairs a key with a pointer to its member, and each number row
 * also carries a range check. Load keeps a field's current value when the store gives nothing
 * usable, and makes a new identifier when none of the right size is stored. Save writes every slot
 * in that same order and then flushes. CMemorySettingsStore keeps the values as typed entries in
 * the order each name was first written.
 */
#include "app/AppSettings.h"

#include "app/UserFolders.h"
#include "platform/Guid.h"

namespace {

using tomelet::ISettingsStore;

// One row per stored value, in the stored order.
struct TextField {
  const char* name;
  // A pointer to a member, so that one loop in Load and Save can reach any text field through
  // this->*member.
  std::u16string SAppSettings::*member;
};
struct NumberField {
  const char* name;
  int32_t SAppSettings::*member;
  // Checks the stored number after it has been narrowed to int; when it gives false, the field
  // keeps its current value.
  bool (*valid)(int);
};

// Range check for the b-prefixed fields: a stored 2 is refused and the default stays.
bool IsFlag(int v) { return v == 0 || v == 1; }

// Kinds are interleaved in the stored order; kOrder lists them as (kind, index).
constexpr TextField kTexts[] = {
    {"sDestPathName", &SAppSettings::sDestPathName},   {"sDestFileName", &SAppSettings::sDestFileName},
    {"sRecentFolder", &SAppSettings::sRecentFolder},   {"sTitlePageImage", &SAppSettings::sTitlePageImage},
    {"sLastPageImage", &SAppSettings::sLastPageImage}, {"sInfoTitle", &SAppSettings::sInfoTitle},
    {"sInfoISBN", &SAppSettings::sInfoISBN},           {"sInfoWriter", &SAppSettings::sInfoWriter},
    {"sInfoPublisher", &SAppSettings::sInfoPublisher}, {"sInfoDate", &SAppSettings::sInfoDate},
    {"sInfoGenre", &SAppSettings::sInfoGenre},         {"sInfoCopyright", &SAppSettings::sInfoCopyright},
    {"sInfoLink", &SAppSettings::sInfoLink},           {"sInfoMaker", &SAppSettings::sInfoMaker},
    {"sInfoComment", &SAppSettings::sInfoComment},
};
const NumberField kNumbers[] = {
    {"nImageConvert", &SAppSettings::nImageConvert, tomelet::IsValidConvertMode},
    {"nImageQualityHDP", &SAppSettings::nImageQualityHDP, tomelet::IsValidQuality},
    {"nImageQualityJPG", &SAppSettings::nImageQualityJPG, tomelet::IsValidQuality},
    {"bImageResize", &SAppSettings::bImageResize, IsFlag},
    {"nImageResizeW", &SAppSettings::nImageResizeW, tomelet::IsValidBoxSide},
    {"nImageResizeH", &SAppSettings::nImageResizeH, tomelet::IsValidBoxSide},
    {"nImageResizeFilter", &SAppSettings::nImageResizeFilter, tomelet::IsValidFilter},
    {"nBookbindingDirection", &SAppSettings::nBookbindingDirection, tomelet::IsValidDirection},
    {"bInsertTitlePage", &SAppSettings::bInsertTitlePage, IsFlag},
    {"bInsertLastPage", &SAppSettings::bInsertLastPage, IsFlag},
    {"bEncryptFile", &SAppSettings::bEncryptFile, IsFlag},
    {"bAutoResultFileName", &SAppSettings::bAutoResultFileName, IsFlag},
    {"bAutoResultFolderName", &SAppSettings::bAutoResultFolderName, IsFlag},
    {"bClearListWhenDropFile", &SAppSettings::bClearListWhenDropFile, IsFlag},
    {"bArchiveZBK", &SAppSettings::bArchiveZBK, IsFlag},
};

// Picks the table that Slot.index points into; U has a single slot and its index is never read.
enum Kind { T, N, U };
struct Slot {
  Kind kind;
  int index;
};
// The stored order of every value (texts T, numbers N, the identifier U).
constexpr Slot kOrder[] = {
    {T, 0},  {T, 1},  {T, 2},  {N, 0}, {N, 1},  {N, 2},  {N, 3},  {N, 4},  {N, 5},  {N, 6},  {U, 0},
    {N, 7},  {N, 8},  {T, 3},  {N, 9}, {T, 4},  {N, 10}, {T, 5},  {T, 6},  {T, 7},  {T, 8},  {T, 9},
    {T, 10}, {T, 11}, {T, 12}, {T, 13}, {T, 14}, {N, 11}, {N, 12}, {N, 13}, {N, 14},
};

// Key of the identifier, which is stored as a binary value, not as text.
constexpr char kUuidName[] = "UUID";

}  // namespace

SAppSettings::SAppSettings() { SetDefaults(); }

// Leaves sTitlePageImage, sLastPageImage and the ten info texts as they are, and zeroes UUID; Load
// then replaces UUID with a stored value or a newly made one.
void SAppSettings::SetDefaults() {
  sDestPathName = tomelet::GetDefaultDocumentsFolder();
  sDestFileName = u"SAMPLE.ZBK";
  sRecentFolder.clear();
  nImageConvert = kConvertNone;
  nImageQualityHDP = 40;
  nImageQualityJPG = 80;
  bImageResize = 0;
  nImageResizeW = 1280;
  nImageResizeH = 960;
  nImageResizeFilter = kFilterBicubic;
  UUID.fill(0);
  nBookbindingDirection = kDirectionNone;
  bInsertTitlePage = 0;
  bInsertLastPage = 0;
  bEncryptFile = 0;
  bAutoResultFileName = 1;
  bAutoResultFolderName = 0;
  bClearListWhenDropFile = 1;
  bArchiveZBK = 1;
}

void SAppSettings::Load(ISettingsStore& store) {
  for (const Slot& slot : kOrder) {
    switch (slot.kind) {
      case T: {
        const TextField& f = kTexts[slot.index];
        auto v = store.ReadString(f.name);
        // An empty destination would only be refused at Start: keep the default.
        if (v && !(v->empty() && f.member == &SAppSettings::sDestPathName)) this->*f.member = *v;
        break;
      }
      case N: {
        const NumberField& f = kNumbers[slot.index];
        auto v = store.ReadNumber(f.name);
        // The int32 range is checked before the cast, so a stored 4294967297 is refused instead of
        // wrapping to 1 and passing the range check.
        if (v && *v >= INT32_MIN && *v <= INT32_MAX && f.valid(static_cast<int>(*v)))
          this->*f.member = static_cast<int32_t>(*v);
        break;
      }
      case U: {
        auto v = store.ReadBinary(kUuidName);
        // A stored value of any length other than 16 counts as missing; the new GUID reaches the
        // store only on the next Save.
        if (v && v->size() == UUID.size()) {
          std::copy(v->begin(), v->end(), UUID.begin());
        } else {
          tomelet::Guid g;
          tomelet::NewGuid(g);
          UUID = g.bytes;
        }
        break;
      }
    }
  }
}

// Single writes report nothing, so the only failure Save can return is the one that Flush reports.
bool SAppSettings::Save(ISettingsStore& store) const {
  for (const Slot& slot : kOrder) {
    switch (slot.kind) {
      case T:
        store.WriteString(kTexts[slot.index].name, this->*kTexts[slot.index].member);
        break;
      case N:
        store.WriteNumber(kNumbers[slot.index].name, this->*kNumbers[slot.index].member);
        break;
      case U:
        store.WriteBinary(kUuidName, std::vector<uint8_t>(UUID.begin(), UUID.end()));
        break;
    }
  }
  return store.Flush();
}

// Returns the fields in the same order as kTexts rows 5 to 14, so index i always names the same
// metadata text.
std::array<std::u16string*, 10> SAppSettings::InfoTexts() {
  return {&sInfoTitle, &sInfoISBN,      &sInfoWriter, &sInfoPublisher, &sInfoDate,
          &sInfoGenre, &sInfoCopyright, &sInfoLink,   &sInfoMaker,     &sInfoComment};
}

std::array<const std::u16string*, 10> SAppSettings::InfoTexts() const {
  // Calls the non-const overload only to collect the addresses; no field is changed through them.
  auto texts = const_cast<SAppSettings*>(this)->InfoTexts();
  std::array<const std::u16string*, 10> out;
  std::copy(texts.begin(), texts.end(), out.begin());
  return out;
}

namespace tomelet {

// Linear scan over the entries. Adding an entry to values may move them, so a pointer from an
// earlier Find must not be kept across a write that adds a name.
CMemorySettingsStore::Value* CMemorySettingsStore::Find(std::string_view name) {
  for (auto& [key, value] : values)
    if (key == name) return &value;
  return nullptr;
}

std::optional<std::u16string> CMemorySettingsStore::ReadString(std::string_view name) {
  Value* v = Find(name);
  // A name that holds another kind reads as missing: a value written by WriteNumber comes back
  // from ReadString as nullopt.
  if (!v || v->kind != Value::String) return std::nullopt;
  return v->text;
}

std::optional<int64_t> CMemorySettingsStore::ReadNumber(std::string_view name) {
  Value* v = Find(name);
  if (!v || v->kind != Value::Number) return std::nullopt;
  return v->number;
}

std::optional<std::vector<uint8_t>> CMemorySettingsStore::ReadBinary(std::string_view name) {
  Value* v = Find(name);
  if (!v || v->kind != Value::Binary) return std::nullopt;
  return v->bytes;
}

void CMemorySettingsStore::WriteString(std::string_view name, std::u16string_view value) {
  Value* v = Find(name);
  // A new name is appended with an empty value, which is then overwritten. Rewriting a name keeps
  // its position but replaces both its kind and its value.
  if (!v) v = &values.emplace_back(std::string(name), Value{}).second;
  *v = Value{Value::String, std::u16string(value), 0, {}};
}

// The int32 value is widened into the int64 number that ReadNumber returns.
void CMemorySettingsStore::WriteNumber(std::string_view name, int32_t value) {
  Value* v = Find(name);
  if (!v) v = &values.emplace_back(std::string(name), Value{}).second;
  *v = Value{Value::Number, {}, value, {}};
}

void CMemorySettingsStore::WriteBinary(std::string_view name, const std::vector<uint8_t>& value) {
  Value* v = Find(name);
  if (!v) v = &values.emplace_back(std::string(name), Value{}).second;
  *v = Value{Value::Binary, {}, 0, value};
}

}  // namespace tomelet
