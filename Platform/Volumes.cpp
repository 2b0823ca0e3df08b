/*
 * Finds the mount that holds a path and describes it well enough to be mounted again. volumeAtPath
 * resolves the path, parses the mount table and picks the deepest mount point above it; the file
 * system type then decides between a network URL rebuilt from the source and a file URL with a
 * UUID. Nothing is kept between calls, so each sees the current table and links.
 * isOnRemovableMountRoot looks at the path's text alone and so also answers for folders that do
 * not exist.
 */
#include "Platform/Volumes.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace Platform::Volumes {

namespace {

struct MountEntry {
    // Mounts of one file system share this number, which is how volumeAtPath recognises a bind
    // mount of the root.
    std::string device; // "major:minor"
    fs::path mountPoint;
    std::string fileSystemType;
    std::string source;
};

// The table writes blanks, tabs, line breaks and backslashes as three octal digits after a backslash.
std::string unescaped(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // In "My\040Disk" the digits give 0*64 + 4*8 + 0 = 32, a blank. A backslash without three
        // octal digits after it is copied as it stands.
        const bool octal =
            field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// One line: id parent major:minor root mount-point options [optional fields...] - type source super-options
std::optional<MountEntry> parsedLine(const std::string& line)
{
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;)
        words.push_back(std::move(word));
    const auto separator = std::find(words.begin(), words.end(), "-");
    // Six words must stand before the separator, and a type and source after it. The optional
    // fields vary in number, so type and source are counted from the separator. Splitting at
    // blanks works because names have theirs escaped; unescaping must therefore come afterwards.
    if (words.size() < 5 || separator == words.end() || words.end() - separator < 3 || separator - words.begin() < 6)
        return std::nullopt;
    return MountEntry{words[2], fs::path(unescaped(words[4])), unescaped(*(separator + 1)),
                      unescaped(*(separator + 2))};
}

// Keeps the file's order, which mountHolding relies on. Lines that do not parse are skipped, and
// an unreadable file gives an empty table.
std::vector<MountEntry> mountTable(const fs::path& file)
{
    std::vector<MountEntry> entries;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (std::optional<MountEntry> entry = parsedLine(line))
            entries.push_back(std::move(*entry));
    return entries;
}

// Compares whole path elements, so "/mnt/a" does not hold "/mnt/ab" as a text prefix test would
// claim. A folder holds itself.
bool contains(const fs::path& folder, const fs::path& path)
{
    auto inner = path.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++inner) {
        if (part->empty())
            continue; // the empty last element of a folder written with a trailing "/"
        if (inner == path.end() || *inner != *part)
            return false;
    }
    return true;
}

// The innermost mount holding the path; of mounts on one point, the last (it covers the others).
const MountEntry* mountHolding(const std::vector<MountEntry>& table, const fs::path& path)
{
    const MountEntry* holder = nullptr;
    for (const MountEntry& entry : table) {
        // Depth counts elements: "/" has 1, "/media/u" has 3. Two mount points of equal depth that
        // both hold the path are the same point, so >= lets the later entry win. The result points
        // into the table, which must outlive it.
        const size_t depth = std::distance(entry.mountPoint.begin(), entry.mountPoint.end());
        const size_t holderDepth = holder ? std::distance(holder->mountPoint.begin(), holder->mountPoint.end()) : 0;
        if (contains(entry.mountPoint, path) && (!holder || depth >= holderDepth))
            holder = &entry;
    }
    return holder;
}

// Types are matched exactly; one missing from these lists is treated as a local volume.
constexpr std::array<std::string_view, 2> kNfsTypes = {"nfs", "nfs4"};
constexpr std::array<std::string_view, 3> kSmbTypes = {"cifs", "smb3", "smbfs"};
constexpr std::array<std::string_view, 2> kSshTypes = {"fuse.sshfs", "sshfs"};

bool isOneOf(std::string_view type, const auto& types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// "host:/path" or "user@host:path" as "<scheme>://host/path".
std::string hostPathUrl(std::string_view scheme, const std::string& source)
{
    const size_t colon = source.find(':');
    if (colon == std::string::npos)
        return std::string(scheme) + "://" + source;
    std::string path = source.substr(colon + 1);
    if (!path.starts_with('/'))
        path.insert(0, 1, '/');
    return std::string(scheme) + "://" + source.substr(0, colon) + path;
}

std::optional<std::string> networkUrl(const MountEntry& entry)
{
    if (isOneOf(entry.fileSystemType, kNfsTypes))
        return hostPathUrl("nfs", entry.source);
    if (isOneOf(entry.fileSystemType, kSmbTypes))
        return "smb:" + (entry.source.starts_with("//") ? entry.source : "//" + entry.source);
    if (isOneOf(entry.fileSystemType, kSshTypes))
        return hostPathUrl("sftp", entry.source);
    return std::nullopt;
}

std::string localUrl(const fs::path& mountPoint)
{
    std::string url = QUrl::fromLocalFile(QString::fromStdString(mountPoint.string())).toEncoded().toStdString();
    if (!url.ends_with('/'))
        url += '/';
    return url;
}

// The name of the link in the UUID folder that leads to the device.
std::optional<std::string> uuidOfDevice(const fs::path& links, const std::string& device)
{
    std::error_code ec;
    if (!device.starts_with('/'))
        return std::nullopt;
    // Both the device and each link are resolved before comparing, because the source may itself
    // be a link to the device node.
    const fs::path target = fs::weakly_canonical(device, ec);
    if (ec)
        return std::nullopt;
    for (const fs::directory_entry& link : fs::directory_iterator(links, ec)) {
        std::error_code linkError;
        // linkError is tested last because the call before it sets it. A link that fails is passed
        // over and the search goes on.
        if (link.is_symlink(linkError) && fs::weakly_canonical(link.path(), linkError) == target && !linkError)
            return link.path().filename().string();
    }
    return std::nullopt;
}

} // namespace

std::optional<Volume> volumeAtPath(const fs::path& path, const Sources& sources)
{
    std::error_code ec;
    // Resolving first matters: a link may lead to another volume than the one it lies on. A path
    // that does not exist fails here.
    const fs::path resolved = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    const std::vector<MountEntry> table = mountTable(sources.mountInfo);
    const MountEntry* holder = mountHolding(table, resolved);
    if (!holder)
        return std::nullopt;
    const MountEntry* root = mountHolding(table, "/");

    Volume volume;
    volume.mountPoint = holder->mountPoint;
    volume.fileSystemType = holder->fileSystemType;
    volume.source = holder->source;
    // Device numbers are compared rather than mount points, so a bind mount of the root's file
    // system counts too.
    volume.isStartup = root && root->device == holder->device;
    if (std::optional<std::string> url = networkUrl(*holder)) {
        volume.url = std::move(*url);
        volume.isNetwork = true;
    } else {
        volume.url = localUrl(holder->mountPoint);
        volume.uuid = uuidOfDevice(sources.uuidLinks, holder->source);
    }
    return volume;
}

bool isOnRemovableMountRoot(const fs::path& path)
{
    static const std::array<fs::path, 3> roots = {"/media", "/run/media", "/mnt"};
    // Normalised as text, without touching the disk: "/media/../home" becomes "/home" and is not
    // counted. A trailing slash is dropped so that "/media/" equals its root, which does not count
    // either.
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    return std::any_of(roots.begin(), roots.end(),
                       [&](const fs::path& root) { return normal != root && contains(root, normal); });
}

} // namespace Platform::Volumes
