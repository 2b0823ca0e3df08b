#pragma once
// A scratch folder on another volume than the temporary folder (tmpfs in /dev/shm), removed at the end; none
// where there is no such volume.

#include "support/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace AppTests {

class OtherVolume {
public:
    OtherVolume()
    {
        struct stat shm {};
        struct stat tmp {};
        std::string pattern = "/dev/shm/kavo-XXXXXX";
        const TestSupport::TempDir probe("kavo-volume");
        if (::stat("/dev/shm", &shm) != 0 || ::stat(probe.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
            !::mkdtemp(pattern.data()))
            return;
        _path = pattern;
    }
    ~OtherVolume()
    {
        std::error_code ignored;
        if (_path)
            std::filesystem::remove_all(*_path, ignored);
    }
    OtherVolume(const OtherVolume&) = delete;
    OtherVolume& operator=(const OtherVolume&) = delete;

    const std::optional<std::filesystem::path>& path() const { return _path; }

private:
    std::optional<std::filesystem::path> _path;
};

} // namespace AppTests
