#pragma once
// One opener at a time per store: an exclusive flock on "<store>.lock" beside it, held while the store is open.
// A second opener, in another process or in this one, is refused rather than left to overwrite the first's
// saves. The kernel drops the lock when the process ends, however it ends: a crash leaves nothing to clear.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class StoreLock {
public:
    static constexpr std::string_view suffix = ".lock";

    // None, with `error` set, when the lock file cannot be made or another opener holds the lock.
    static std::unique_ptr<StoreLock> acquire(const std::filesystem::path& store, std::string* error);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    explicit StoreLock(int fd) : _fd(fd) {}
    int _fd;
};

} // namespace Platform
