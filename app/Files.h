#pragma once
// Files and folders as the front end uses them. Failure shows only in the results.

#include <cstdint>
#include <filesystem>

namespace tomelet {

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

}  // namespace tomelet
