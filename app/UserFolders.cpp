/*
 * Finds the user's folders from the environment, the passwd entry and user-dirs.dirs. The home
 * folder and the config folder feed both the default documents folder and the settings file path.
 */
#include "app/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/Text.h"

namespace tomelet {

namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
  // An empty HOME falls through to the passwd entry, and failing that to "/".
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ConfigHome() {
  // XDG_CONFIG_HOME counts only when it is absolute.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
  return HomeFolder() + "/.config";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs, when it is set.
std::string XdgDocumentsFolder() {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // The first matching line giving an absolute path wins; other lines, comments included, are
    // skipped.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With HOME=/home/u, "$HOME/Docs" becomes "/home/u/Docs".
    if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

}  // namespace

std::u16string GetDefaultDocumentsFolder() {
  std::error_code ec;
  std::string folder = XdgDocumentsFolder();
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    folder = HomeFolder() + "/Documents";
    if (!fs::is_directory(folder, ec)) folder = HomeFolder();
  }
  // A trailing slash is ensured; "/" stays as it is.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return Utf8ToUtf16(folder);
}

fs::path DefaultSettingsFile() { return fs::path(ConfigHome()) / "Tomelet" / "Tomelet.conf"; }

}  // namespace tomelet
