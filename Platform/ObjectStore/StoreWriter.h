#pragma once
// Writes the store's saves on a thread of its own, so that the thread that saves never waits on the disk. Each
// save handed over is written in one transaction, strictly in the order handed over; saves that wait behind a
// write under way go into one transaction together. A save that cannot be written is kept, with every save after
// it, and tried again when the next one is handed over or the writes are finished: nothing handed over is dropped
// while the writer lives. The owner (one thread) hands over and reads; the store is the writer's while a write is
// under way and the owner's once `settled` returned, until the owner hands over again.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Platform/ObjectStore/SqliteStore.h"

namespace Platform {

class StoreWriter {
public:
    explicit StoreWriter(SqliteStore& store);
    // Writes what waits (a save that failed gets one more try), then ends the thread. What still cannot be
    // written is logged.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Queues a save's changes behind those handed over before; empty changes only try a failed save again. False,
    // with the error of its last try, when a save handed over before could not be written: it stays queued and is
    // tried again now, with these.
    bool hand(SqliteStore::Changes changes, std::string* error);
    // Waits until everything handed over is written, a failed save tried once more. False, with `error`, when that
    // try failed too; the saves stay queued.
    bool finish(std::string* error);
    // Waits until no write is under way or waiting, and gives the store to read. Saves that failed stay queued.
    SqliteStore& settled();
    // Whether saves handed over are being written or wait for the thread (not those whose last try failed).
    bool isWriting() const;
    // Whether saves handed over wait because their last try failed.
    bool holdsFailedSaves() const;

private:
    void run();
    bool isIdle() const; // with the mutex held

    SqliteStore& _store;
    mutable std::mutex _mutex;
    std::condition_variable _wake; // to the thread: something to write, or the end
    std::condition_variable _idle; // to the owner: a write ended
    SqliteStore::Changes _waiting; // handed over and not written yet
    bool _writing = false; // the thread writes what it took from `_waiting`
    std::optional<std::string> _failure; // why the last try failed, while its saves wait in `_waiting`
    bool _ending = false;
    std::thread _thread; // last: it starts once the rest is made
};

} // namespace Platform
