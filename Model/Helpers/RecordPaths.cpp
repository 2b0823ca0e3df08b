/*
 * Takes record paths apart and decodes them as plain text, without asking the file system whether
 * anything exists. Trailing slashes are dropped first, so that the last component is a name;
 * decodedPath then treats folders and file name by different rules, while plainPath only checks
 * the name.
 */
#include "Model/Helpers/RecordPaths.h"

#include "Model/Helpers/SafeFileName.h"
#include "Model/Helpers/StringFormSize.h"
#include "Platform/Folders.h"

#include <vector>

namespace RecordPaths {

namespace {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stops at one character so that the root stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string decodedFolder(std::string_view component)
{
    const std::string decoded = StringFormSize::stringRemovingPercentEncoding(component);
    // The explicit length 2 brings the NUL into the search set. "a%20b" becomes "a b", but "a%2Fb"
    // and "%2e%2e" stay as written, since decoding them would change which folder the path leads
    // to.
    const bool newComponent = decoded.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
                              ((decoded == "." || decoded == "..") && decoded != component);
    return newComponent ? std::string(component) : decoded;
}

} // namespace

std::string expandTilde(std::string_view path)
{
    if (path == "~")
        return Platform::Folders::home().string();
    // Both characters are cut: a rest that began with a slash would be absolute and replace the
    // home folder when joined.
    if (path.starts_with("~/"))
        return (Platform::Folders::home() / std::string(path.substr(2))).string();
    return std::string(path);
}

std::optional<std::string> decodedPath(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    const std::optional<std::string> name =
        SafeFileName(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (!name)
        return std::nullopt;
    std::string result;
    if (slash != std::string_view::npos) {
        std::string_view folder = path.substr(0, slash + 1);
        // The folder text ends in a slash, so the search in each round succeeds. In "/d/a%20b/"
        // the empty first component yields the leading "/", then come "d/" and "a b/".
        while (!folder.empty()) {
            const size_t end = folder.find('/');
            result += decodedFolder(folder.substr(0, end));
            result += '/';
            folder.remove_prefix(end + 1);
        }
    }
    return result + *name;
}

std::optional<std::string> plainPath(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const std::string name = lastPathComponent(path);
    // The name is "/" only for the root itself, which has no file name to offer.
    if (name.empty() || name == "/" || name == "." || name == ".." || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

std::string lastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    if (path == "/")
        return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // For "/f" the text before the slash is empty, which would read as a relative path.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

} // namespace RecordPaths
