#pragma once
// A folder this process cannot write into, even as root: mode 0555, and the immutable flag where the
// permission bits alone do not stop the user. Put back as it was at destruction.

#include <filesystem>

namespace UiTest {

class UnwritableFolder {
public:
    explicit UnwritableFolder(std::filesystem::path folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // False when the folder could not be made unwritable here (a file system without the flag).
    bool ok() const { return _ok; }

private:
    std::filesystem::path _folder;
    bool _immutable = false;
    bool _ok = false;
};

} // namespace UiTest
