#pragma once
// The words a Kavo is started with, as the running Kavo's Open takes them, and back: which of them are files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace LaunchUris {

// A word that starts with a URI scheme stays as it is; any other word is a path, made absolute against `cwd`
// because the process that opens it may run elsewhere.
std::vector<std::string> fromArguments(const std::vector<std::string>& words, const std::filesystem::path& cwd);

// The local file an Open entry names: an absolute path, or a "file:" URI of this machine; none for any other
// text, which is a URL to download.
std::optional<std::filesystem::path> localFile(const std::string& uri);

} // namespace LaunchUris
