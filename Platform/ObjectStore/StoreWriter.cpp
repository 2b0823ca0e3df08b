/*
 * Passes batches of changes from the owner to one writing thread through a single queue guarded by
 * a mutex. The thread takes the whole queue, writes it with the mutex released, and on failure
 * puts it back in front and sleeps. The recorded failure is what holds the thread back, so handing
 * over, finishing and closing each clear it to allow another try.
 */
#include "Platform/ObjectStore/StoreWriter.h"

#include <QtCore/QString>
#include <utility>

#include "Platform/PlatformLog.h"

namespace Platform {

StoreWriter::StoreWriter(SqliteStore& store) : _store(store), _thread([this] { run(); }) {}

StoreWriter::~StoreWriter()
{
    {
        const std::lock_guard lock(_mutex);
        _failure.reset();
        _ending = true;
    }
    _wake.notify_one();
    _thread.join();
    if (_failure)
        qCWarning(kavoPlatform).noquote()
            << "Store: changes saved before closing could not be written:" << QString::fromStdString(*_failure);
}

bool StoreWriter::hand(SqliteStore::Changes changes, std::string* error)
{
    std::unique_lock lock(_mutex);
    const std::optional<std::string> failure = std::exchange(_failure, std::nullopt);
    _waiting.append(std::move(changes));
    // False only when empty changes meet an empty queue; a failed save still queued makes it true
    // and is retried.
    const bool toWrite = !_waiting.empty();
    lock.unlock();
    if (toWrite)
        _wake.notify_one();
    if (failure && error)
        *error = *failure;
    return !failure;
}

bool StoreWriter::finish(std::string* error)
{
    std::unique_lock lock(_mutex);
    _failure.reset();
    _wake.notify_one();
    _idle.wait(lock, [this] { return isIdle(); });
    if (_failure && error)
        *error = *_failure;
    return !_failure;
}

SqliteStore& StoreWriter::settled()
{
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return isIdle(); });
    return _store;
}

bool StoreWriter::isWriting() const
{
    const std::lock_guard lock(_mutex);
    return !isIdle();
}

bool StoreWriter::holdsFailedSaves() const
{
    const std::lock_guard lock(_mutex);
    return _failure.has_value();
}

bool StoreWriter::isIdle() const
{
    // Failed saves count as idle: nothing writes them until the owner acts, so waiting for them
    // would never end.
    return !_writing && (_waiting.empty() || _failure);
}

void StoreWriter::run()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _ending || (!_failure && !_waiting.empty()); });
        // Only at the end: nothing left, or its last try failed.
        if (_failure || _waiting.empty())
            return;
        SqliteStore::Changes changes = std::exchange(_waiting, {});
        // Set under the same lock that empties the queue, so the owner never sees the store as
        // idle between the two.
        _writing = true;
        lock.unlock();
        std::string error;
        const bool written = _store.write(changes, &error);
        // Freed before taking the lock: a hand-over never waits for a large batch's memory to go.
        if (written)
            changes = {};
        lock.lock();
        _writing = false;
        if (!written) {
            // Nothing of them was written: they go back ahead of what was handed over meanwhile.
            changes.append(std::move(_waiting));
            _waiting = std::move(changes);
            // Set before the next wait: without it the refilled queue would let the thread through
            // at once, retrying without pause.
            _failure = error.empty() ? "the store could not be written" : error;
        }
        _idle.notify_all();
    }
}

} // namespace Platform
