#pragma once
// Small helpers of the front end: name texts, files and folders, the documents
// folder, the private temporary folder. They report failure only through their
// results and never show anything.
//
// Name texts (display names, archive-entry keys) use "\" as in the stored book;
// file-system paths use "/". The text functions below accept both separators.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/InUse.h"

namespace tomelet {

// The text after the last "/", "\" or "|"; the whole text when it holds none;
// empty when it ends with one.
std::u16string GetPathFileName(std::u16string_view text);
// The extension of the last part with its dot (".jpg"), or empty.
std::u16string GetPathExtension(std::u16string_view text);
// The last part without its extension.
std::u16string GetPathTitle(std::u16string_view text);
// The folder part up to and including its last separator, after one trailing
// separator has been dropped ("/a/b/" for "/a/b/c.jpg" and for "/a/b/c/"); empty
// when there is no separator.
std::u16string GetParentFolderPath(std::u16string_view path);
// The name of the innermost folder of the path's folder part ("trip" for
// "/photos/trip/01.jpg" and "/photos/trip/", "photos" for "/photos/trip").
std::u16string GetParentFolderName(std::u16string_view path);
// folder + separator + name, without doubling the separator; a name that is
// exactly the separator counts as empty.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name, char16_t separator);
// The text up to its last ".", then ".", then the extension; empty when the text
// holds no ".".
std::u16string ReplaceExtension(std::u16string_view name, std::u16string_view extension);

// True for a regular file (links followed). Only such files are opened: opening a
// named pipe or a device for reading can wait for ever.
bool IsRegularFile(const std::filesystem::path& path);
// Size in bytes (64 bits), or -1 when it is no regular file or cannot be opened for
// reading.
int64_t GetFileSizeByPath(const std::filesystem::path& path);
// Creates every missing folder of the path; true when it is a folder at the end.
bool MakeFolders(const std::filesystem::path& path);
// Deletes the folder's files and removes its sub-folders after emptying them; the
// folder itself stays. Links are removed, never followed. False when the folder
// cannot be listed.
bool DeleteFolderContents(const std::filesystem::path& folder);

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents when it exists,
// else the home folder), as text ending in "/".
std::u16string GetDefaultDocumentsFolder();
// ~/.config/Tomelet/Tomelet.conf, or under XDG_CONFIG_HOME when that is set.
std::filesystem::path DefaultSettingsFile();

// The temporary directory: TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path TempDirectory();

// A folder of this process alone (mode 0700, mkdtemp) in the temporary directory,
// named prefix and six characters. Removed with everything in it when the object
// goes; marked in use while it lives, so that RemoveAbandonedTempFolders can tell
// it from the folder of a process that was killed.
class CPrivateTempFolder {
 public:
  CPrivateTempFolder() = default;
  ~CPrivateTempFolder();
  CPrivateTempFolder(const CPrivateTempFolder&) = delete;
  CPrivateTempFolder& operator=(const CPrivateTempFolder&) = delete;
  // false when the folder could not be made.
  bool Create(std::string_view prefix = "tomelet-");
  const std::filesystem::path& path() const { return path_; }
  bool IsValid() const { return !path_.empty(); }
  void Remove();

 private:
  std::filesystem::path path_;
  CInUseMark mark_;
};

// Removes the folders of CPrivateTempFolder with this prefix in parent that no
// living process holds (those of killed runs); a folder without the mark that
// CPrivateTempFolder puts inside its own is never touched. Returns how many were
// removed.
size_t RemoveAbandonedTempFolders(const std::filesystem::path& parent, std::string_view prefix);

// A new folder under parent, mode 0700, unique name; empty on failure.
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix);

// Simple case folding of one UTF-16 unit (ASCII, Latin-1, Greek, Cyrillic, full-width
// Latin): what comparisons "without regard to case" use.
char16_t FoldCase(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// White space as the C runtime's iswspace sees it, for trimming texts.
bool IsWideSpace(char16_t c);
std::u16string_view TrimWide(std::u16string_view text);

}  // namespace tomelet
