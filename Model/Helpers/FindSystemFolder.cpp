/*
 * Answers questions about folders and volumes and makes changes to items on disk for the model.
 * Standard locations, the Trash and extended attributes are handed on to the Platform layer, while
 * directory creation, free space, volume details and device numbers come from the file system
 * itself. Failures come back as an empty optional or false rather than as exceptions from the file
 * system calls, which mostly take an error code. No state is kept between calls.
 */
#include "Model/Helpers/FindSystemFolder.h"

#include "Model/ModelLog.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/Folders.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDebug>
#include <QtCore/QStorageInfo>

#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace FindSystemFolder {

namespace fs = std::filesystem;

namespace {

fs::path expandTilde(const fs::path& path)
{
    const std::string text = path.string();
    // Only the user's own home is expanded; "~name" stays as it is. The cut is capped at the
    // text's length because "~" alone has one character: it leaves an empty rest, where "~/a"
    // leaves "a".
    if (text == "~" || text.starts_with("~/"))
        return Platform::Folders::home() / text.substr(std::min<size_t>(2, text.size()));
    return path;
}

// The "removable" flag of the block device that holds a mount ("/dev/sda1" -> sda's flag).
bool isRemovableDevice(const QByteArray& device)
{
    // Mounts without a device node, such as tmpfs or network shares, have no block device to ask.
    if (!device.startsWith("/dev/"))
        return false;
    std::error_code ec;
    // The entries in /sys/class/block are links. Resolving them leads to the real device tree,
    // where a partition's directory lies inside its disk's; the parent step below depends on that.
    fs::path block = fs::canonical(fs::path("/sys/class/block") / fs::path(device.toStdString()).filename(), ec);
    if (ec)
        return false;
    if (fs::exists(block / "partition", ec))
        block = block.parent_path();
    std::ifstream flag(block / "removable");
    // Stays '0' when the flag cannot be read, so an unknown device counts as fixed.
    char value = '0';
    flag >> value;
    return value == '1';
}

} // namespace

std::optional<fs::path> getHomeDirectory(const std::string& userName)
{
    // sysconf gives -1 when the system sets no limit, hence the fallback size.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown name is no error for getpwnam_r: it returns 0 and leaves the result null, so both
    // are tested. The entry's strings lie in the buffer, so the path must be copied out before
    // returning.
    if (::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return fs::path(found->pw_dir);
}

fs::path downloadsDirectory()
{
    return Platform::Folders::downloads();
}

fs::path libraryDirectory()
{
    return Platform::Folders::applicationSupport();
}

fs::path appSupportDirectory()
{
    return Platform::Folders::applicationSupport();
}

std::optional<fs::path> findSystemFolderType(uint32_t type, int domain)
{
    if (domain != kUserDomain)
        return std::nullopt;
    fs::path folder;
    switch (type) {
    case kApplicationSupportFolderType:
        folder = appSupportDirectory();
        break;
    case kDomainLibraryFolderType:
        folder = libraryDirectory();
        break;
    case kPreferencesFolderType:
        folder = Platform::Folders::configHome();
        break;
    case kDownloadsFolderType:
        folder = downloadsDirectory();
        break;
    default:
        return std::nullopt;
    }
    // Reached only for a known type, so an unknown one never creates a folder.
    if (!createDirectoryAtPath(folder))
        return std::nullopt;
    return folder;
}

bool createDirectoryAtPath(const fs::path& path)
{
    // Normalized before anything is made, so "/a/x/../b" creates no "x" on the way to "/a/b".
    const fs::path target = expandTilde(path).lexically_normal();
    std::error_code ec;
    if (fs::exists(target, ec))
        return fs::is_directory(target, ec);
    fs::path prefix;
    // The prefix grows by one component per round: "/", "/a", "/a/b" for "/a/b". Folders made
    // before a failure are left in place.
    for (const fs::path& part : target) {
        prefix /= part;
        // This follows links, so a link to a folder serves as a folder on the way.
        const fs::file_status status = fs::status(prefix, ec);
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status))
            return false;
        // Another process may create the folder between the test and this call; the second check
        // accepts that as success.
        if (!fs::create_directory(prefix, ec) && !fs::is_directory(prefix, ec))
            return false;
    }
    return fs::is_directory(target, ec);
}

std::optional<uint64_t> systemFreeSpace(const fs::path& path)
{
    struct statvfs stats {};
    if (::statvfs(path.c_str(), &stats) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. Both are widened first so that the product cannot
    // overflow a narrower type.
    return uint64_t(stats.f_bavail) * uint64_t(stats.f_frsize);
}

bool isDiskHasSpace(double bytes, const fs::path& path, const FreeSpace& freeSpace)
{
    std::optional<uint64_t> available = freeSpace(path);
    // Goes up one level only: a path whose folder is missing too gets no figure and the answer is
    // false.
    if (!available)
        available = freeSpace(path.parent_path());
    if (!available)
        return false;
    // A reading of zero gets a second opinion from the volume's attributes; if they are missing,
    // zero stands.
    if (*available == 0) {
        if (auto attributes = getVolumeAttributes(path))
            available = Platform::lookup(*attributes, "fSize").toUInt64();
    }
    return double(*available) > bytes;
}

std::optional<Platform::Dictionary> getVolumeAttributes(const fs::path& path)
{
    const QStorageInfo volume(QString::fromStdString(path.string()));
    if (!volume.isValid() || volume.bytesTotal() < 1)
        return std::nullopt;
    const bool removable = isRemovableDevice(volume.device());
    return Platform::Dictionary{
        {"vSize", int64_t(volume.bytesTotal())},
        {"fSize", int64_t(volume.bytesAvailable())},
        {"type", volume.fileSystemType().toStdString()},
        {"description", volume.displayName().toStdString()},
        // Only removable media are offered for unmounting.
        {"unmountable", removable},
        {"removable", removable},
        {"isWritable", !volume.isReadOnly()},
    };
}

std::optional<uint64_t> diskNumberAtPath(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return uint64_t(info.st_dev);
}

uint64_t diskNumberValueAtPath(const fs::path& path)
{
    // Zero stands for a failed lookup here, so two zeros do not prove that two items share a
    // volume.
    return diskNumberAtPath(path).value_or(0);
}

bool trashFileAtPath(const fs::path& path)
{
    std::error_code ec;
    // Looks at the item itself, so a link whose target is gone still counts as present and is
    // moved.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return true;
    std::string error;
    if (Platform::Folders::moveToTrash(path, &error))
        return true;
    qCWarning(kavoModel).noquote() << "Error:" << QString::fromStdString(error);
    return false;
}

void setCommentForFolder(const std::string& comment, const fs::path& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    Platform::ExtendedAttributes::setFileComment(path, comment);
}

bool setCommentForPath(const std::string& comment, const fs::path& path)
{
    setCommentForFolder(comment, path);
    return true;
}

void setMetaData(const std::optional<Platform::Data>& data, std::string_view key, const fs::path& path,
                 bool traverseLink)
{
    if (!data || key.empty() || path.empty()) {
        qCWarning(kavoModel) << "Set MetaData Error";
        return;
    }
    // A view with an explicit length, so zero bytes within the data do not end it.
    const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    Platform::ExtendedAttributes::set(path, key, bytes, traverseLink);
}

void setExternalArtibuteFileTraverseLinkKeyObject(const fs::path& path, bool traverseLink, std::string_view key,
                                                   const Platform::Value& object)
{
    // An object with no XML form leaves the attribute as it was.
    if (const std::optional<std::string> xml = Platform::propertyListXML(object))
        Platform::ExtendedAttributes::set(path, key, *xml, traverseLink);
}

void setExternalArtibuteFileTraverseLinkKeyString(const fs::path& path, bool traverseLink, std::string_view key,
                                                   std::string_view text)
{
    Platform::ExtendedAttributes::set(path, key, text, traverseLink);
}

} // namespace FindSystemFolder
