#pragma once
// The user's own folders: where books go by default and where the settings live.

#include <filesystem>
#include <string>

namespace tomelet {

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents when it exists,
// else the home folder), as text ending in "/".
std::u16string GetDefaultDocumentsFolder();
// ~/.config/Tomelet/Tomelet.conf, or under XDG_CONFIG_HOME when that is set.
std::filesystem::path DefaultSettingsFile();

}  // namespace tomelet
