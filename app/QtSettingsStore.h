#pragma once
// The settings store of the program: a QSettings INI file, keys named as the values.

#include <filesystem>
#include <memory>

#include "app/AppSettings.h"

class QSettings;

namespace tomelet {

class CQtSettingsStore : public ISettingsStore {
 public:
  // file: DefaultSettingsFile() in the program, any path in tests.
  explicit CQtSettingsStore(const std::filesystem::path& file);
  ~CQtSettingsStore() override;

  std::optional<std::u16string> ReadString(std::string_view name) override;
  std::optional<int64_t> ReadNumber(std::string_view name) override;
  std::optional<std::vector<uint8_t>> ReadBinary(std::string_view name) override;
  void WriteString(std::string_view name, std::u16string_view value) override;
  void WriteNumber(std::string_view name, int32_t value) override;
  void WriteBinary(std::string_view name, const std::vector<uint8_t>& value) override;
  bool Flush() override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tomelet
