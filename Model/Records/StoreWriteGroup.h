#pragma once
// Groups the store writes of a burst (many tasks added in one go) so that the disk is flushed once per group
// instead of once per task. While a group is open, the task store's saves are put off to its end, package files
// are replaced without a flush of their own (each still replaced whole, so a killed process leaves the old content
// or the new) and package descriptions are put aside (PackageFilesAside); closing the outermost group runs the saves
// put off, each once, and hands the descriptions and the file systems written to to a thread of its own, which
// writes the one and then flushes the other, so that the main loop never waits on the disk (the flush is for the
// machine that goes down). A group is a burst (Platform::BurstScope):
// each folder's checks are done once while it is open. Groups nest. Main thread only.

#include "Platform/BurstScope.h"

#include <filesystem>
#include <functional>

class StoreWriteGroup {
public:
    StoreWriteGroup();
    ~StoreWriteGroup();
    StoreWriteGroup(const StoreWriteGroup&) = delete;
    StoreWriteGroup& operator=(const StoreWriteGroup&) = delete;

    static bool isOpen();
    // Whether a package file replaced now is flushed with the group's end rather than on its own (and a description
    // put aside, PackageFilesAside, to be written then): while a group is open, and while the outermost one's saves
    // put off run at its end.
    static bool flushesAside();
    // Puts the owner's save off to the end of the open group; a later call of the same owner replaces it.
    static void putOff(const void* owner, std::function<void()> save);
    // Runs the owner's save put off, if any, now: for an owner that goes before the group ends.
    static void runNow(const void* owner);
    // Notes a file replaced without a flush; its file system is flushed when the group ends.
    static void noteUnflushed(const std::filesystem::path& file);
    // Whether a flush of the groups that ended is still under way or waiting for one.
    static bool isFlushing();
    // Waits for the flush under way and flushes what waits for the next one: for a store that goes, before the
    // event loop that would hear of the flush's end.
    static void finishFlushes();

private:
    Platform::BurstScope _burst;
};
