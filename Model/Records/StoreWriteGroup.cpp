#include "Model/Records/StoreWriteGroup.h"

#include "Model/ModelLog.h"
#include "Platform/AtomicFile.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <map>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct Pending {
    int depth = 0;
    // By owner, in no particular order: each store is saved on its own.
    std::map<const void*, std::function<void()>> saves;
    // One folder written to on each file system (by device).
    std::map<dev_t, fs::path> unflushed;
};

Pending& pending()
{
    static Pending shared;
    return shared;
}

} // namespace

StoreWriteGroup::StoreWriteGroup()
{
    ++pending().depth;
}

StoreWriteGroup::~StoreWriteGroup()
{
    Pending& group = pending();
    if (--group.depth > 0)
        return;
    // The package files first: a store that names a task is never flushed ahead of the task's description.
    for (auto [device, folder] : std::exchange(group.unflushed, {})) {
        // The package may be gone by now (a cancelled batch deletes its tasks); its file system is not.
        std::error_code ec;
        while (!fs::exists(folder, ec) && folder.has_relative_path())
            folder = folder.parent_path();
        std::string error;
        if (!Platform::flushFileSystem(folder, &error))
            qCWarning(kavoModel).noquote() << QString::fromStdString(error);
    }
    for (auto& [owner, save] : std::exchange(group.saves, {}))
        save();
}

bool StoreWriteGroup::isOpen()
{
    return pending().depth > 0;
}

void StoreWriteGroup::putOff(const void* owner, std::function<void()> save)
{
    pending().saves[owner] = std::move(save);
}

void StoreWriteGroup::runNow(const void* owner)
{
    std::map<const void*, std::function<void()>>& saves = pending().saves;
    const auto found = saves.find(owner);
    if (found == saves.end())
        return;
    const std::function<void()> save = std::move(found->second);
    saves.erase(found);
    save();
}

void StoreWriteGroup::noteUnflushed(const fs::path& file)
{
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // Without its device the folder cannot be told apart; flush it on its own.
        std::string error;
        if (!Platform::flushFileSystem(folder, &error))
            qCWarning(kavoModel).noquote() << QString::fromStdString(error);
        return;
    }
    pending().unflushed.emplace(info.st_dev, folder);
}
