/*
 * Gives the front end its path-text helpers, which split on either separator, its file and folder
 * wrappers, the documents and settings locations read from the environment and user-dirs.dirs, and
 * the private temporary folder. CPrivateTempFolder makes a mkdtemp folder, holds it with an in-use
 * mark and writes an owner-mark file inside. RemoveAbandonedTempFolders removes only folders that
 * carry that file and that RemoveUnlessInUse finds unheld. The case-folding and white-space
 * helpers work one UTF-16 unit at a time.
 */
#include "app/Helpers.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tomelet {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Scans from the end, so the last of either separator wins; npos when the text holds none.
size_t LastSeparator(std::u16string_view text) {
  for (size_t i = text.size(); i-- > 0;)
    if (IsSeparator(text[i])) return i;
  return std::u16string_view::npos;
}

// The folder part with its trailing separator, as a path split gives it.
std::u16string_view DirectoryPart(std::u16string_view path) {
  size_t sep = LastSeparator(path);
  return sep == std::u16string_view::npos ? std::u16string_view() : path.substr(0, sep + 1);
}

std::u16string_view LastPart(std::u16string_view path) {
  size_t sep = LastSeparator(path);
  return sep == std::u16string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace

// Unlike the other splitters it also cuts at "|", so "box.zip|01.jpg" gives "01.jpg".
std::u16string GetPathFileName(std::u16string_view text) {
  size_t pos = text.find_last_of(u"/\\|");
  if (pos == std::u16string_view::npos) return std::u16string(text);
  return std::u16string(text.substr(pos + 1));
}

// Looks only in the last part, so a dot in a folder name is not taken: "a.d/b" gives empty, and
// ".bashrc" gives the whole name.
std::u16string GetPathExtension(std::u16string_view text) {
  std::u16string_view last = LastPart(text);
  size_t dot = last.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return std::u16string(last.substr(dot));
}

std::u16string GetPathTitle(std::u16string_view text) {
  std::u16string_view last = LastPart(text);
  size_t dot = last.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? last : last.substr(0, dot));
}

std::u16string GetParentFolderPath(std::u16string_view path) {
  // Dropping one trailing separator first makes "/a/b/c/" give "/a/b/" as a file path would; "/"
  // alone gives empty.
  if (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  return std::u16string(DirectoryPart(path));
}

std::u16string GetParentFolderName(std::u16string_view path) {
  std::u16string_view dir = DirectoryPart(path);
  if (dir.empty()) return {};
  // Example: "/photos/trip" gives the folder part "/photos/", which is cut to "/photos", whose
  // last part is "photos".
  dir.remove_suffix(1);
  return std::u16string(LastPart(dir));
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name, char16_t separator) {
  // Only one leading separator of name is dropped; an empty folder still yields a leading
  // separator, so "" and "b" give "/b".
  if (!name.empty() && name.front() == separator) name.remove_prefix(1);
  std::u16string out(folder);
  if (out.empty() || out.back() != separator) out += separator;
  out += name;
  return out;
}

std::u16string ReplaceExtension(std::u16string_view name, std::u16string_view extension) {
  // Searches the whole text, not only its last part; "c.tar.gz" with "zip" gives "c.tar.zip", so
  // the extension is passed without its dot.
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  std::u16string out(name.substr(0, dot + 1));
  out += extension;
  return out;
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

int64_t GetFileSizeByPath(const fs::path& path) {
  if (!IsRegularFile(path)) return -1;
  FileHandle file = FileHandle::Open(path, FileMode::Read);
  if (!file.IsOpen()) return -1;
  return file.Size();
}

bool MakeFolders(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

bool DeleteFolderContents(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (const fs::directory_entry& entry : it) {
    std::error_code entryEc;
    if (entry.is_directory(entryEc) && !entry.is_symlink(entryEc)) {
      DeleteFolderContents(entry.path());
      fs::remove(entry.path(), entryEc);
    } else {
      fs::remove(entry.path(), entryEc);
    }
  }
  // Failures on single entries are ignored: true says only that the folder could be listed.
  return true;
}

namespace {

std::string HomeFolder() {
  // An empty HOME counts as unset; the password entry comes next, and "/" is the last resort.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ConfigHome() {
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls back to .config under the home
  // folder.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
  return HomeFolder() + "/.config";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs, when it is set.
std::string XdgDocumentsFolder() {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // Only lines that begin exactly with the key count, so an indented or commented-out line is
    // skipped.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Example: "$HOME/Docs", once its quotes are stripped, becomes the home folder followed by
    // "/Docs"; a value that is still not absolute is passed over and the next line is tried.
    if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  // A missing or unreadable file leaves the stream failed, so the loop never runs and empty comes
  // back.
  return {};
}

}  // namespace

std::u16string GetDefaultDocumentsFolder() {
  std::error_code ec;
  std::string folder = XdgDocumentsFolder();
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    folder = HomeFolder() + "/Documents";
    // The home folder is taken without a check that it exists.
    if (!fs::is_directory(folder, ec)) folder = HomeFolder();
  }
  // The slash is added only when missing, so a home of "/" stays "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return Utf8ToUtf16(folder);
}

fs::path DefaultSettingsFile() { return fs::path(ConfigHome()) / "Tomelet" / "Tomelet.conf"; }

fs::path MakeUniqueFolder(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place in the writable string and creates the folder with mode
  // 0700.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return fs::path(pattern);
}

fs::path TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp == '/') ? fs::path(tmp) : fs::path("/tmp");
}

namespace {

// Inside each folder of CPrivateTempFolder: what tells the start-up sweep that the
// folder is the program's own, whatever else in the temporary directory bears a name
// like it.
constexpr char kOwnerMarkName[] = ".tomelet-private";
constexpr std::string_view kOwnerMarkText = "Tomelet private folder\n";

bool WriteOwnerMark(const fs::path& folder) {
  FileHandle mark = FileHandle::Open(folder / kOwnerMarkName, FileMode::CreateNew);
  // True only when the file was made, all of the text was written and the close succeeded.
  bool ok = mark.IsOpen() && mark.Write(kOwnerMarkText.data(), kOwnerMarkText.size());
  return mark.Close() && ok;
}

bool HasOwnerMark(const fs::path& folder) {
  // O_NOFOLLOW refuses a link in the mark's place and O_NONBLOCK keeps a named pipe from blocking
  // the open; the regular-file test then turns such a pipe away.
  FileHandle mark(::open((folder / kOwnerMarkName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // One byte more than the text lets a longer file show: a read that returns more than the text's
  // length fails the comparison.
  char text[kOwnerMarkText.size() + 1];
  return mark.IsOpen() && IsRegularFile(folder / kOwnerMarkName) &&
         mark.Read(text, sizeof text) == static_cast<int64_t>(kOwnerMarkText.size()) &&
         std::string_view(text, kOwnerMarkText.size()) == kOwnerMarkText;
}

}  // namespace

CPrivateTempFolder::~CPrivateTempFolder() { Remove(); }

bool CPrivateTempFolder::Create(std::string_view prefix) {
  // Removing first means a second Create drops the earlier folder and its mark.
  Remove();
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path_ = MakeUniqueFolder(TempDirectory(), prefix);
    // A mkdtemp failure ends the attempts at once; only a failure to mark the folder retries with
    // a new name.
    if (path_.empty()) return false;
    // The in-use mark is taken before the owner file exists; the sweep skips folders without that
    // file, so by the time it could recognise this folder the folder is already held.
    if (mark_.Mark(path_) && WriteOwnerMark(path_)) return true;
    // Another run's sweep took it before it was marked, or it cannot be marked.
    mark_.Release();
    std::error_code ec;
    fs::remove_all(path_, ec);
    path_.clear();
  }
  return false;
}

void CPrivateTempFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  path_.clear();
  // The in-use mark is released only after the folder is removed, so the folder stays held against
  // another run's sweep for as long as it exists.
  mark_.Release();
}

size_t RemoveAbandonedTempFolders(const fs::path& parent, std::string_view prefix) {
  // mkdtemp's names: the prefix and six letters or digits.
  constexpr size_t kUniqueChars = 6;
  // Example with the prefix "tomelet-": "tomelet-a1B2c3" matches, while "tomelet-a1B2c" (five
  // characters) or "tomelet-a1B2c_" does not.
  auto isOurs = [prefix](const std::string& name) {
    if (name.size() != prefix.size() + kUniqueChars || !name.starts_with(prefix)) return false;
    for (char c : std::string_view(name).substr(prefix.size()))
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
  };
  size_t removed = 0;
  std::error_code ec;
  // An error while listing ends the loop, and the count so far is returned.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // symlink_status keeps a link to a folder from counting as a folder; the checks run cheapest
    // first, and RemoveUnlessInUse, which deletes, runs last and only for names and marks that
    // match.
    if (it->symlink_status(typeEc).type() == fs::file_type::directory && isOurs(it->path().filename().string()) &&
        HasOwnerMark(it->path()) && RemoveUnlessInUse(it->path()))
      ++removed;
  }
  return removed;
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // Latin-1 capitals sit 32 below their small letters; 0xD7 is the multiplication sign, which has
  // no case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char16_t(c + 32);
  // 0x3A2 is skipped because no Greek capital stands there.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  // Cyrillic 0x400 to 0x40F fold 80 up, so Ё (0x401) becomes ё (0x451).
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
  return c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Units are compared one by one after folding, so texts of different lengths never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool IsWideSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into text, so the caller's string must outlive the result.
std::u16string_view TrimWide(std::u16string_view text) {
  while (!text.empty() && IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWideSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace tomelet
