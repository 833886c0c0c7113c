/*
 * Puts the program's settings behind ISettingsStore using a QSettings INI file. Each read looks up
 * the key and turns the Qt value into an optional result: a missing key or a value of the wrong
 * kind gives nullopt. Writes only hand values to QSettings, and Flush is what syncs them and
 * reports whether that worked.
 */
#include "app/QtSettingsStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tomelet {

namespace {
// Names are taken as Latin-1 bytes of the given length, so the view needs no terminator.
QString Key(std::string_view name) { return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())); }
}  // namespace

CQtSettingsStore::CQtSettingsStore(const std::filesystem::path& file)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat)) {}

CQtSettingsStore::~CQtSettingsStore() = default;

std::optional<std::u16string> CQtSettingsStore::ReadString(std::string_view name) {
  QVariant v = settings_->value(Key(name));
  // A byte array is binary data, so it is not read as text, even though Qt could convert it.
  if (!v.isValid() || v.typeId() == QMetaType::QByteArray) return std::nullopt;
  // An unquoted text with commas, as a hand edit leaves it, reads as a list.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", ")).toStdU16String();
  if (!v.canConvert<QString>()) return std::nullopt;
  return v.toString().toStdU16String();
}

std::optional<int64_t> CQtSettingsStore::ReadNumber(std::string_view name) {
  QVariant v = settings_->value(Key(name));
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  // Reading through text lets a number stored as a string count: " 42 " gives 42, while "12abc" or
  // an empty value gives nullopt.
  qlonglong n = v.toString().trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<int64_t>(n);
}

std::optional<std::vector<uint8_t>> CQtSettingsStore::ReadBinary(std::string_view name) {
  QVariant v = settings_->value(Key(name));
  // Only a stored byte array counts as binary; text under the same key gives nullopt.
  if (!v.isValid() || v.typeId() != QMetaType::QByteArray) return std::nullopt;
  QByteArray b = v.toByteArray();
  return std::vector<uint8_t>(b.begin(), b.end());
}

void CQtSettingsStore::WriteString(std::string_view name, std::u16string_view value) {
  settings_->setValue(Key(name), QString::fromUtf16(value.data(), static_cast<qsizetype>(value.size())));
}

// Numbers are written as 32 bits, but ReadNumber accepts up to 64.
void CQtSettingsStore::WriteNumber(std::string_view name, int32_t value) { settings_->setValue(Key(name), value); }

void CQtSettingsStore::WriteBinary(std::string_view name, const std::vector<uint8_t>& value) {
  settings_->setValue(Key(name),
                      QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

bool CQtSettingsStore::Flush() {
  // sync writes pending changes and rereads the file; status tells whether that went through.
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace tomelet
