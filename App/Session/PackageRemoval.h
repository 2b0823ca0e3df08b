#pragma once
// The packages of finished downloads, removed in the background: removing a folder waits for the disk (each of its
// files released), which the caller must not. A package is moved at once, by one rename, into a folder of our own
// that holds nothing else, so its place is free when the call returns and a later removal can reach nothing but what
// was moved there; a thread of its own then empties that folder. A package on another file system than ours is
// removed at once, as before. What a killed process left in the folder goes at the next start.
//
// Packages are moved into a bin inside the folder, never into the folder itself: removing a package locks the folder
// that holds it while the disk catches up, and a rename into that folder would wait for it. The thread makes the
// next bin before it empties the others, and packages go into the newest; only the first bin of a process is made
// by the caller.
// One calling thread (the finished files' thread); the thread it owns touches nothing but the folder.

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
    // Waits until everything moved is removed (the folder holds no more than an empty bin): for the tests.
    void finish();

private:
    std::filesystem::path binPath(unsigned long bin) const;
    void wake();
    // Removes everything in the folder but the bin `kept`.
    void empty(const std::filesystem::path& kept);
    void run();

    const std::filesystem::path _folder;
    unsigned long _moved = 0;
    std::mutex _mutex;
    std::condition_variable _changed;
    // Guarded by _mutex: what the thread has to do, whether it is at work, and the bin packages go into.
    bool _wanted = false;
    bool _busy = false;
    unsigned long _bin = 0;
    // Also read by the thread between packages, so that a quit does not wait for a long list of them.
    std::atomic<bool> _stopping = false;
    // Started at the first package.
    std::thread _thread;
};
