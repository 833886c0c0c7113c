#pragma once
// Names that come from outside (archive entries, display names) use "\" as the
// separator. They become file-system paths only inside the folder they belong in.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tomelet {

// Joins a relative "\"- or "/"-separated name onto base. Refuses (empty result) a
// name that is empty, has a ".." part, starts at a root, or carries a drive
// ("C:") or any other colon-qualified part; "." parts and doubled separators are dropped.
std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& base, std::u16string_view name);

std::filesystem::path PathFromUtf16(std::u16string_view text);
std::u16string Utf16FromPath(const std::filesystem::path& path);

}  // namespace tomelet
