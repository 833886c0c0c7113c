#pragma once
// Name texts: display names, archive-entry keys and paths as text. They use "\" as
// in the stored book; file-system paths use "/". These functions accept both
// separators.

#include <string>
#include <string_view>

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

}  // namespace tomelet
