#include "App/Session/PackageRemoval.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The file system of what is at the path itself (a link's own), when there is something; with `folderOnly`, only
// when that is a folder, not a link to one.
std::optional<dev_t> volumeOf(const fs::path& path, bool folderOnly = false)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || (folderOnly && !S_ISDIR(status.st_mode)))
        return std::nullopt;
    return status.st_dev;
}

bool isFolder(const fs::path& path)
{
    return volumeOf(path, true).has_value();
}

} // namespace

PackageRemoval::PackageRemoval(fs::path folder) : _folder(std::move(folder))
{
    std::error_code error;
    if (fs::exists(_folder, error))
        wake();
}

PackageRemoval::~PackageRemoval()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

fs::path PackageRemoval::binPath(unsigned long bin) const
{
    // A name no earlier process used either; a bin of ours left over would only be replaced by one that goes too.
    return _folder / (std::to_string(::getpid()) + "-" + std::to_string(bin));
}

void PackageRemoval::remove(const fs::path& package)
{
    const std::optional<dev_t> volume = volumeOf(package);
    if (!volume)
        return;
    std::error_code error;
    std::optional<dev_t> ours = volumeOf(_folder, true);
    if (!ours) {
        fs::create_directories(_folder, error);
        ours = volumeOf(_folder, true);
    }
    // A link in the folder's place would lead the later removal elsewhere, and on another file system there is no
    // cheap move: the package goes at once instead.
    bool placed = false;
    if (ours == volume) {
        fs::path bin;
        {
            std::lock_guard lock(_mutex);
            bin = binPath(_bin);
        }
        if (isFolder(bin) || (fs::create_directory(bin, error) && isFolder(bin))) {
            fs::rename(package, bin / std::to_string(++_moved), error);
            placed = !error;
        }
    }
    if (!placed) {
        fs::remove_all(package, error);
        return;
    }
    wake();
}

void PackageRemoval::finish()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return !_wanted && !_busy; });
}

void PackageRemoval::wake()
{
    {
        std::lock_guard lock(_mutex);
        _wanted = true;
        if (!_thread.joinable())
            _thread = std::thread([this] { run(); });
    }
    _changed.notify_all();
}

void PackageRemoval::empty(const fs::path& kept)
{
    std::error_code error;
    // A link in the folder's place would lead the removal elsewhere.
    if (!isFolder(_folder))
        return;
    for (fs::directory_iterator it(_folder, error), end; !error && it != end && !_stopping; it.increment(error)) {
        if (it->path() == kept)
            continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

void PackageRemoval::run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return _wanted || _stopping; });
        if (_stopping)
            return;
        _wanted = false;
        _busy = true;
        const fs::path next = binPath(_bin + 1);
        lock.unlock();
        // The next bin is made first, here: packages moved meanwhile go into the last one, which goes next time.
        std::error_code error;
        if (isFolder(_folder))
            fs::create_directory(next, error);
        lock.lock();
        ++_bin;
        lock.unlock();
        empty(next);
        lock.lock();
        _busy = false;
        _changed.notify_all();
    }
}
