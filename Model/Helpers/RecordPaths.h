#pragma once
// Paths as task records keep them: decoded once, never into new path components.

#include <optional>
#include <string>
#include <string_view>

namespace RecordPaths {

// "~" and "~/..." become the home folder; anything else stays as it is.
std::string expandTilde(std::string_view path);

// A full path with its percent escapes decoded folder by folder. A folder whose decoding would make a
// separator, a NUL, "." or ".." stays as written; the file name goes through SafeFileName. None when no
// usable file name is left ("/d/..", "/d/%2e%2e").
std::optional<std::string> decodedPath(std::string_view path);
// A path as the file system names it, with nothing left to decode: unchanged but for trailing separators.
// None when no usable file name is left ("", "/", "/d/..") or when it holds a NUL.
std::optional<std::string> plainPath(std::string_view path);

// The text after the last "/" (trailing separators ignored); "" for an empty path.
std::string lastPathComponent(std::string_view path);
// Everything before the last component, without its trailing "/"; "/" for a file at the root.
std::string deletingLastPathComponent(std::string_view path);

} // namespace RecordPaths
