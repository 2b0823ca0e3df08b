#include "App/Session/PackageRemoval.h"

#include <unistd.h>

#include <string>
#include <system_error>

namespace fs = std::filesystem;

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

void PackageRemoval::remove(const fs::path& package)
{
    std::error_code error;
    if (!fs::exists(fs::symlink_status(package, error)))
        return;
    fs::create_directories(_folder, error);
    // A link in the folder's place would lead the later removal elsewhere: the package goes at once instead.
    if (!fs::is_directory(fs::symlink_status(_folder, error))) {
        fs::remove_all(package, error);
        return;
    }
    // A name no earlier process used either; a package of ours left over would only be replaced by a folder that
    // goes too.
    const fs::path moved = _folder / (std::to_string(::getpid()) + "-" + std::to_string(++_moved));
    fs::rename(package, moved, error);
    if (error) {
        // Another file system: there is no cheap move.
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

void PackageRemoval::empty()
{
    std::error_code error;
    // A link in the folder's place would lead the removal elsewhere.
    if (!fs::is_directory(fs::symlink_status(_folder, error)))
        return;
    for (fs::directory_iterator it(_folder, error), end; !error && it != end && !_stopping; it.increment(error)) {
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
        lock.unlock();
        empty();
        lock.lock();
        _busy = false;
        _changed.notify_all();
    }
}
