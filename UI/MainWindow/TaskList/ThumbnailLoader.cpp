/*
 * Requests pass through a bounded queue guarded by one mutex to a single worker thread, which runs
 * the looker and posts each answer back to this object. The first accepted request starts the
 * thread, and the destructor stops and joins it.
 */
#include "UI/MainWindow/TaskList/ThumbnailLoader.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

bool sameFiles(const ThumbnailLoader::Request& one, const ThumbnailLoader::Request& other)
{
    // `shown` is left out, so a repeated request replaces the waiting one and brings its newer
    // `shown` along.
    return one.uid == other.uid && one.size == other.size && one.file == other.file && one.package == other.package;
}

} // namespace

// At least 1: with a bound of 0, request() would pop from an empty queue.
ThumbnailLoader::ThumbnailLoader(size_t bound, Looker looker, QObject* parent)
    : QObject(parent), _bound(std::max<size_t>(bound, 1)), _looker(std::move(looker))
{
}

ThumbnailLoader::~ThumbnailLoader()
{
    stop();
    if (_thread.joinable())
        _thread.join();
}

ThumbnailLoader::Answer ThumbnailLoader::lookAtFiles(const Request& request)
{
    const bool fileThere = !request.file.isEmpty() && QFileInfo::exists(request.file);
    const QString path = fileThere ? request.file : request.package;
    // A file found above is not checked again; only the package needs its own check here.
    if (!path.isEmpty() && path == request.shown && (fileThere || QFileInfo::exists(path)))
        return {request, path, std::nullopt};
    return {request, path, TaskListThumbnails::lookAt(path, request.size)};
}

void ThumbnailLoader::request(Request request)
{
    {
        std::lock_guard lock(_mutex);
        const auto same = [&request](const Request& other) { return sameFiles(other, request); };
        if (_stopping || (_inHand && same(*_inHand)))
            return;
        // A repeat frees its own place, so it pushes nobody out; with a bound of 256, a 257th
        // different request drops the oldest.
        if (const auto waiting = std::find_if(_waiting.begin(), _waiting.end(), same); waiting != _waiting.end())
            _waiting.erase(waiting);
        else if (_waiting.size() >= _bound)
            _waiting.pop_front();
        _waiting.push_back(std::move(request));
        if (!_thread.joinable())
            _thread = std::thread([this] { run(); });
    }
    _wake.notify_one();
}

void ThumbnailLoader::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _waiting.clear();
    }
    _wake.notify_one();
}

void ThumbnailLoader::run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopping || !_waiting.empty(); });
        if (_stopping)
            return;
        _inHand = std::move(_waiting.front());
        _waiting.pop_front();
        // A copy for the looker to read unlocked, while _inHand stays set so that request() can
        // turn away duplicates.
        const Request request = *_inHand;
        // Unlocked during the look, so request() and stop() don't wait for the disk.
        lock.unlock();
        Answer answer = _looker(request);
        lock.lock();
        _inHand.reset();
        if (_stopping)
            return;
        // Queued to this object: the event goes with it when it is deleted first.
        QMetaObject::invokeMethod(
            this, [this, answer = std::move(answer)] { emit answered(answer); }, Qt::QueuedConnection);
    }
}
