#include "Model/Records/PackageFilesAside.h"

#include "Model/ModelLog.h"
#include "Platform/AtomicFile.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace PackageFilesAside {

namespace {

struct Waiting {
    std::string bytes;
    mode_t mode = 0;
    // Tells bytes put while the file was being written from those written.
    uint64_t version = 0;
};

struct Aside {
    std::mutex mutex;
    std::condition_variable written;
    // Guarded by mutex: the files waiting, in the order first put, and the file being written.
    std::map<fs::path, Waiting> files;
    std::vector<fs::path> order;
    fs::path writing;
    uint64_t versions = 0;
};

// Never destroyed: a flushing thread may still use it while the program's statics go.
Aside& aside()
{
    static Aside* const shared = new Aside;
    return *shared;
}

} // namespace

void put(const fs::path& file, std::string bytes, mode_t mode)
{
    Aside& a = aside();
    std::lock_guard lock(a.mutex);
    const auto [entry, isNew] = a.files.try_emplace(file);
    entry->second = {std::move(bytes), mode, ++a.versions};
    if (isNew)
        a.order.push_back(file);
}

std::optional<std::string> waiting(const fs::path& file)
{
    Aside& a = aside();
    std::lock_guard lock(a.mutex);
    const auto found = a.files.find(file);
    return found == a.files.end() ? std::nullopt : std::optional(found->second.bytes);
}

bool anyWaiting()
{
    Aside& a = aside();
    std::lock_guard lock(a.mutex);
    return !a.files.empty();
}

std::vector<fs::path> writeWaiting()
{
    Aside& a = aside();
    std::vector<fs::path> folders;
    std::unique_lock lock(a.mutex);
    for (const fs::path& file : std::exchange(a.order, {})) {
        const auto found = a.files.find(file);
        // Dropped meanwhile: its package went.
        if (found == a.files.end())
            continue;
        const Waiting next = found->second;
        a.writing = file;
        lock.unlock();
        std::string error;
        std::error_code gone;
        if (Platform::writeFileAtomically(file, next.bytes, next.mode, &error, Platform::Flush::byCaller))
            folders.push_back(file.parent_path());
        else if (fs::exists(file.parent_path(), gone)) // else its package went since: nothing to describe
            qCWarning(kavoModel).noquote() << QString::fromStdString(error);
        lock.lock();
        a.writing.clear();
        // Bytes put while it was written wait for the next round.
        if (const auto now = a.files.find(file); now != a.files.end()) {
            if (now->second.version == next.version)
                a.files.erase(now);
            else
                a.order.push_back(file);
        }
        a.written.notify_all();
    }
    return folders;
}

namespace {

// What waits for the file at `path` or the files of the package there, taken out of the waiting, once a write of
// them under way is done.
std::map<fs::path, Waiting> take(const fs::path& path)
{
    const auto touches = [&path](const fs::path& file) { return file == path || file.parent_path() == path; };
    Aside& a = aside();
    std::unique_lock lock(a.mutex);
    a.written.wait(lock, [&] { return a.writing.empty() || !touches(a.writing); });
    std::map<fs::path, Waiting> taken;
    for (auto it = a.files.begin(); it != a.files.end();) {
        if (touches(it->first))
            taken.insert(a.files.extract(it++));
        else
            ++it;
    }
    return taken;
}

} // namespace

void settle(const fs::path& path)
{
    take(path);
}

void writeNow(const fs::path& package)
{
    for (const auto& [file, next] : take(package)) {
        std::string error;
        if (!Platform::writeFileAtomically(file, next.bytes, next.mode, &error, Platform::Flush::byCaller))
            qCWarning(kavoModel).noquote() << QString::fromStdString(error);
    }
}

} // namespace PackageFilesAside
