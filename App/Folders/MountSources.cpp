/*
 * Reads and extends one list of volume entries in user defaults. Recording finds the volume of a
 * path's folder through a replaceable lookup, passes over volumes that need no entry and appends
 * the rest; searching walks the same list and compares mount paths. Network entries are written
 * without a mount path, so the search passes over them.
 */
#include "App/Folders/MountSources.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

using Platform::Dictionary;
using Platform::Value;
namespace fs = std::filesystem;
namespace Keys = MountSourceKeys;

namespace {

// Compares whole path parts, purely as text: links are not resolved and the disk is not read. The
// folder "/media/usb/" gives "/", "media", "usb" and an empty last part; against
// "/media/usb/a.iso" the first three match, the empty one is skipped and the answer is true. A
// folder also holds itself.
bool holds(const fs::path& folder, const fs::path& path)
{
    const fs::path normalFolder = folder.lexically_normal();
    const fs::path normalPath = path.lexically_normal();
    auto inner = normalPath.begin();
    for (const fs::path& part : normalFolder) {
        if (part.empty())
            continue; // a folder written with a trailing "/"
        if (inner == normalPath.end() || *inner != part)
            return false;
        ++inner;
    }
    return true;
}

bool matches(const Value& entry, std::string_view key, std::string_view type, const std::string& value)
{
    return entry[Keys::type].toString() == type && entry[key].toString() == value;
}

} // namespace

MountSources::MountSources(Platform::UserDefaults& defaults)
    : _defaults(defaults), _volumeAt([](const fs::path& path) { return Platform::Volumes::volumeAtPath(path); })
{
}

std::optional<Dictionary> MountSources::sourceForPath(const fs::path& path) const
{
    for (const Value& entry : _defaults.arrayForKey(Keys::list)) {
        const std::string* mountPath = entry[Keys::mountPath].asString();
        // The test for an empty mount path matters: an empty folder has no parts to compare, so
        // holds() would accept every path.
        if (mountPath && !mountPath->empty() && holds(*mountPath, path))
            return entry.toDictionary();
    }
    return std::nullopt;
}

void MountSources::recordVolumeOfPath(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    // Null when no set is being kept; the lookup below then runs on every call.
    std::set<fs::path>* lookedAt = _foldersLookedAt.get();
    if (lookedAt && lookedAt->count(folder))
        return;
    const std::optional<Platform::Volumes::Volume> volume = _volumeAt(folder);
    // A folder not made yet is looked at again once it is.
    if (volume && lookedAt)
        lookedAt->insert(folder);
    if (!volume || volume->isStartup)
        return;
    Platform::Array sources = _defaults.arrayForKey(Keys::list);
    Dictionary entry;
    if (!volume->isNetwork) {
        if (!volume->uuid)
            return;
        // The UUID alone decides, so a volume later mounted elsewhere keeps the mount path first
        // recorded for it.
        const auto known = [&](const Value& e) { return matches(e, Keys::diskId, Keys::diskIdType, *volume->uuid); };
        if (std::any_of(sources.begin(), sources.end(), known))
            return;
        entry = {{std::string(Keys::diskId), *volume->uuid},
                 {std::string(Keys::mountPath), volume->mountPoint.string()},
                 {std::string(Keys::type), Keys::diskIdType}};
    } else {
        const auto known = [&](const Value& e) { return matches(e, Keys::url, Keys::urlType, volume->url); };
        if (std::any_of(sources.begin(), sources.end(), known))
            return;
        entry = {{std::string(Keys::url), volume->url}, {std::string(Keys::type), Keys::urlType}};
    }
    sources.emplace_back(std::move(entry));
    // The list was changed in a local copy, so it has to be written back whole.
    _defaults.setObject(std::move(sources), Keys::list);
    _defaults.synchronize();
}
