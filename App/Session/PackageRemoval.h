#pragma once
// The packages of finished downloads, removed off the main thread: removing a folder waits for the disk (each of
// its files released), which the main loop must not. A package is moved at once, by one rename, into a folder of
// our own that holds nothing else, so its place is free when the call returns and a later removal can reach nothing
// but what was moved there; a thread of its own then empties that folder. A package on another file system than
// ours is removed at once, as before. What a killed process left in the folder goes at the next start.
// Main thread only; the thread it owns touches nothing but the folder.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

class PackageRemoval {
public:
    // `folder` is ours alone: everything in it is removed.
    explicit PackageRemoval(std::filesystem::path folder);
    // Leaves what is not yet removed to the next start.
    ~PackageRemoval();
    PackageRemoval(const PackageRemoval&) = delete;
    PackageRemoval& operator=(const PackageRemoval&) = delete;

    // The package leaves its place now and is removed later; nothing happens when nothing is there.
    void remove(const std::filesystem::path& package);
    // Waits until the folder is empty: for the tests.
    void finish();

private:
    void wake();
    void empty();
    void run();

    const std::filesystem::path _folder;
    unsigned long _moved = 0;
    std::mutex _mutex;
    std::condition_variable _changed;
    // Guarded by _mutex: what the thread has to do, and whether it is at work.
    bool _wanted = false;
    bool _busy = false;
    // Also read by the thread between packages, so that a quit does not wait for a long list of them.
    std::atomic<bool> _stopping = false;
    // Started at the first package.
    std::thread _thread;
};
