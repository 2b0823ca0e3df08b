/*
 * Moves a database file and its SQLite companions out of the way by renaming them, and for a
 * restore renames the backup into the place left free. Both entry points use the same move, which
 * records each rename so that a failure part way can be undone from that record. The folder is
 * synced at the end, once the renames have succeeded, so that they outlast a power cut.
 */
#include "Platform/ObjectStore/StoreFiles.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform::StoreFiles {

namespace {

namespace fs = std::filesystem;

// SQLite's companions of a database file; a hot journal left beside the restored file would be replayed onto it.
constexpr const char* companions[] = {"-journal", "-wal", "-shm"};

bool present(const fs::path& path)
{
    // Looks at the entry itself, so a symbolic link whose target is gone still counts as present.
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

fs::path asideName(const fs::path& store)
{
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = store.string() + ".damaged-" + stamp;
    fs::path candidate = base;
    // The time has one-second steps: if the name is taken, "-2" is tried next, then "-3".
    for (int n = 2; present(candidate) && n < 1000; ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

void syncFolder(const fs::path& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

using Moves = std::vector<std::pair<fs::path, fs::path>>;

void putBack(const Moves& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        ::rename(it->second.c_str(), it->first.c_str());
}

// Moves the store and its companions aside; on failure puts back what was moved and says why.
bool moveAside(const fs::path& store, Moves& moved, std::string& why)
{
    const fs::path aside = asideName(store);
    Moves files{{store, aside}};
    // The suffix goes behind the new name, as SQLite finds a journal by its database's name: the
    // store set aside keeps its own.
    for (const char* suffix : companions)
        files.push_back({store.string() + suffix, aside.string() + suffix});
    for (auto& [from, to] : files) {
        // A missing store is no failure: companions left without it are still moved.
        if (!present(from))
            continue;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            // Composed before the undo, whose own renames may overwrite errno.
            why = "cannot move " + from.string() + " aside: " + std::strerror(errno);
            putBack(moved);
            moved.clear();
            return false;
        }
        moved.push_back({from, to});
    }
    return true;
}

} // namespace

bool restoreFromBackup(const fs::path& store, const fs::path& backup, std::string* error)
{
    auto failed = [&](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    if (!present(backup))
        return failed("cannot restore " + store.string() + ": the backup does not exist");

    // Keep the damaged store: it may hold what the backup lacks.
    Moves moved;
    std::string why;
    if (!moveAside(store, moved, why))
        return failed(why);
    // Both paths must be on one file system, since rename does not copy across.
    if (::rename(backup.c_str(), store.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        putBack(moved);
        return failed("cannot move the backup " + backup.string() + " into place: " + reason);
    }
    syncFolder(store.parent_path());
    return true;
}

bool setAside(const fs::path& store, std::string* error)
{
    Moves moved;
    std::string why;
    if (!moveAside(store, moved, why)) {
        if (error)
            *error = why;
        return false;
    }
    syncFolder(store.parent_path());
    return true;
}

} // namespace Platform::StoreFiles
