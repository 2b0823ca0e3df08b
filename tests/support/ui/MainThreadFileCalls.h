#pragma once
// The calls that look a path up on the disk (stat, statx, access, open and their variants), made by the thread that
// made this object while it lives, of paths under a folder: for checking that painting leaves the disk to a worker
// thread. The calls are caught where the program's libraries enter the C library, so Qt's look-ups are seen too. One
// at a time.

#include <string>
#include <vector>

namespace UiTest {

class MainThreadFileCalls {
public:
    explicit MainThreadFileCalls(std::string folder);
    ~MainThreadFileCalls();
    MainThreadFileCalls(const MainThreadFileCalls&) = delete;
    MainThreadFileCalls& operator=(const MainThreadFileCalls&) = delete;

    // The paths looked up so far, in order.
    std::vector<std::string> paths() const;
};

} // namespace UiTest
