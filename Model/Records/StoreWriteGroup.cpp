#include "Model/Records/StoreWriteGroup.h"

#include "Model/ModelLog.h"
#include "Model/Records/PackageFilesAside.h"
#include "Platform/AtomicFile.h"
#include "Platform/MainThread.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <cstdint>
#include <future>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// One folder written to on each file system (by device).
using Folders = std::map<dev_t, fs::path>;

struct Pending {
    int depth = 0;
    // By owner, in no particular order: each store is saved on its own.
    std::map<const void*, std::function<void()>> saves;
    Folders unflushed;
    // The outermost group's saves put off are running.
    bool ending = false;
    // Of the groups that ended: the flush under way (its number tells its end from a later one's), and what waits
    // for the next one (with the descriptions put aside, PackageFilesAside).
    std::future<void> flushing;
    uint64_t flushNumber = 0;
    Folders toFlush;
};

Pending& pending()
{
    static Pending shared;
    return shared;
}

// Any thread: the descriptions put aside written, then the file systems of the folders and of those descriptions
// flushed, each once.
void writeAndFlush(Folders folders)
{
    for (const fs::path& folder : PackageFilesAside::writeWaiting()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0)
            folders.emplace(info.st_dev, folder);
    }
    for (auto [device, folder] : folders) {
        // The package may be gone by now (a cancelled batch deletes its tasks); its file system is not.
        std::error_code ec;
        while (!fs::exists(folder, ec) && folder.has_relative_path())
            folder = folder.parent_path();
        std::string error;
        if (!Platform::flushFileSystem(folder, &error))
            qCWarning(kavoModel).noquote() << QString::fromStdString(error);
    }
}

void flushAside();

void flushEnded(uint64_t number)
{
    Pending& group = pending();
    // Waited for already (finishFlushes), and maybe followed by another.
    if (number != group.flushNumber || !group.flushing.valid())
        return;
    group.flushing.get();
    flushAside();
}

// One flush at a time: what groups wrote while one runs goes into the next, started when it is done.
void flushAside()
{
    Pending& group = pending();
    if (group.flushing.valid() || (group.toFlush.empty() && !PackageFilesAside::anyWaiting()))
        return;
    // Without an event loop to hear of its end, the flush is waited for.
    if (!Platform::MainThread::isMainThread()) {
        writeAndFlush(std::exchange(group.toFlush, {}));
        return;
    }
    const uint64_t number = ++group.flushNumber;
    group.flushing = std::async(std::launch::async, [folders = std::exchange(group.toFlush, {}), number]() mutable {
        writeAndFlush(std::move(folders));
        Platform::MainThread::dispatch([number] { flushEnded(number); });
    });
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
    // The descriptions put off are the group's own writes: flushed aside with the rest, not each on its own.
    group.ending = true;
    for (auto& [owner, save] : std::exchange(group.saves, {}))
        save();
    group.ending = false;
    group.toFlush.merge(group.unflushed);
    group.unflushed.clear();
    flushAside();
}

bool StoreWriteGroup::isOpen()
{
    return pending().depth > 0;
}

bool StoreWriteGroup::flushesAside()
{
    return pending().depth > 0 || pending().ending;
}

bool StoreWriteGroup::isFlushing()
{
    return pending().flushing.valid() || !pending().toFlush.empty() || PackageFilesAside::anyWaiting();
}

void StoreWriteGroup::finishFlushes()
{
    Pending& group = pending();
    if (group.flushing.valid())
        group.flushing.get();
    writeAndFlush(std::exchange(group.toFlush, {}));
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
