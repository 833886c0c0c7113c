#pragma once
// The user's settings: one field per stored value, named as the stored keys.
// Values come from a settings store (a QSettings INI file in the program, memory in
// tests). A value that is missing, unreadable or out of its range keeps its default.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tomelet {

// Where the settings live. Names are the stored keys ("sDestPathName", "UUID", ...).
// Reads give nothing when the value is missing or cannot be read as asked.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual std::optional<std::u16string> ReadString(std::string_view name) = 0;
  virtual std::optional<int64_t> ReadNumber(std::string_view name) = 0;
  virtual std::optional<std::vector<uint8_t>> ReadBinary(std::string_view name) = 0;
  virtual void WriteString(std::string_view name, std::u16string_view value) = 0;
  virtual void WriteNumber(std::string_view name, int32_t value) = 0;
  virtual void WriteBinary(std::string_view name, const std::vector<uint8_t>& value) = 0;
  // Pushes the written values to where they are kept; false when that failed.
  virtual bool Flush() { return true; }
};

}  // namespace tomelet

// Conversion modes, filters and directions as their stored numbers.
enum { kConvertNone = 0, kConvertJpegXR = 1, kConvertJpeg = 2 };
enum { kFilterBilinear = 0, kFilterBicubic = 1, kFilterLanczos = 2 };
enum { kDirectionNone = 0, kDirectionLeftToRight = 1, kDirectionRightToLeft = 2 };

struct SAppSettings {
  std::u16string sDestPathName;
  std::u16string sDestFileName;
  std::u16string sRecentFolder;
  int32_t nImageConvert = 0;
  int32_t nImageQualityHDP = 40;
  int32_t nImageQualityJPG = 80;
  int32_t bImageResize = 0;
  int32_t nImageResizeW = 1280;
  int32_t nImageResizeH = 960;
  int32_t nImageResizeFilter = 1;
  std::array<uint8_t, 16> UUID{};
  int32_t nBookbindingDirection = 0;
  int32_t bInsertTitlePage = 0;
  std::u16string sTitlePageImage;
  int32_t bInsertLastPage = 0;
  std::u16string sLastPageImage;
  int32_t bEncryptFile = 0;
  std::u16string sInfoTitle;
  std::u16string sInfoISBN;
  std::u16string sInfoWriter;
  std::u16string sInfoPublisher;
  std::u16string sInfoDate;
  std::u16string sInfoGenre;
  std::u16string sInfoCopyright;
  std::u16string sInfoLink;
  std::u16string sInfoMaker;
  std::u16string sInfoComment;
  int32_t bAutoResultFileName = 1;
  int32_t bAutoResultFolderName = 0;
  int32_t bClearListWhenDropFile = 1;
  int32_t bArchiveZBK = 1;

  // Every text empty, then SetDefaults.
  SAppSettings();
  // The defaults; the destination folder is the user's documents folder, with a
  // trailing "/". The metadata texts and the image paths are left as they are.
  void SetDefaults();

  // Replaces each field whose stored value can be read and lies in its range.
  // A missing identifier, or one that is not 16 bytes, is made anew.
  void Load(tomelet::ISettingsStore& store);
  // Writes every field; false when the store could not keep them.
  bool Save(tomelet::ISettingsStore& store) const;

  // The ten metadata texts in their stored order (title .. comment).
  std::array<std::u16string*, 10> InfoTexts();
  std::array<const std::u16string*, 10> InfoTexts() const;
};

namespace tomelet {

// Valid ranges of the numbers. Outside them, a stored value falls back to its default.
inline constexpr int kQualityMin = 1, kQualityMax = 100;
inline bool IsValidConvertMode(int v) { return v >= kConvertNone && v <= kConvertJpeg; }
inline bool IsValidFilter(int v) { return v >= kFilterBilinear && v <= kFilterLanczos; }
inline bool IsValidDirection(int v) { return v >= kDirectionNone && v <= kDirectionRightToLeft; }
inline bool IsValidQuality(int v) { return v >= kQualityMin && v <= kQualityMax; }
inline bool IsValidBoxSide(int v) { return v >= 1; }

// A combo whose selection is -1 (none) reads as its default.
inline int ComboOrDefault(int selection, int fallback, bool (*valid)(int)) { return valid(selection) ? selection : fallback; }

// A store in memory, for tests and for a run without a configuration folder.
class CMemorySettingsStore : public ISettingsStore {
 public:
  std::optional<std::u16string> ReadString(std::string_view name) override;
  std::optional<int64_t> ReadNumber(std::string_view name) override;
  std::optional<std::vector<uint8_t>> ReadBinary(std::string_view name) override;
  void WriteString(std::string_view name, std::u16string_view value) override;
  void WriteNumber(std::string_view name, int32_t value) override;
  void WriteBinary(std::string_view name, const std::vector<uint8_t>& value) override;

  struct Value {
    enum Kind { String, Number, Binary } kind = String;
    std::u16string text;
    int64_t number = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<std::pair<std::string, Value>> values;  // in the order first written
  Value* Find(std::string_view name);
};

}  // namespace tomelet
