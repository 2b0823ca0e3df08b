#pragma once
// Moves an unfinished download's package (its folder with the partial file, segment map, cookies and
// description) to another folder: renamed on its own volume, else copied, the copy compared with the original,
// and only then the original removed. Nothing at the destination is ever replaced, and a move that fails
// leaves the package where it was, whole, with no copy left behind. Plain file-system work; any thread.

#include <filesystem>
#include <string>

namespace PackageMove {

// Moves the folder `from` to `to`, which must not exist yet (its parent must). False, with `error` saying why,
// when the package stayed where it was.
bool movePackage(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr);

} // namespace PackageMove
