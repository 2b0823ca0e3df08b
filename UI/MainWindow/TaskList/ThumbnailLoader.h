#pragma once
// Looks at finished tasks' files on a thread of its own, so that painting the task list never waits on the disk
// while downloads are being written: whether the task's file is there (its package when not), what it is, and an
// image's thumbnail. Each answer comes back on the main thread as `answered`, queued to this object: once it is
// gone nothing more is delivered.
//
// One request waits per task, files and size: a row painted again while its request waits moves it to the back of
// the queue instead of adding one. Rows ask as they are painted, so a long list scrolled fast asks for many a row
// already out of sight: only the newest `bound` requests wait, the oldest is dropped for a new one (its row asks
// again when it is painted again).
// Main thread only; the thread it owns touches nothing but the files it is asked about and the queue.

#include "UI/MainWindow/TaskList/TaskListThumbnails.h"

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    struct Request {
        uint32_t uid = 0;
        // The task's file, and the package looked at when the file is not there.
        QString file;
        QString package;
        QSize size;
        // The path whose picture the row already has: when it is still the one to show and still there, it is not
        // looked at again.
        QString shown;
    };
    struct Answer {
        Request request;
        // The file, or the package when the file is not there.
        QString path;
        // None when `path` is the request's `shown` and still there.
        std::optional<TaskListThumbnails::FileLook> look;
    };
    // What the thread does with a request: lookAtFiles, or a stand-in for the tests.
    using Looker = std::function<Answer(const Request&)>;
    static constexpr size_t defaultBound = 256;

    explicit ThumbnailLoader(size_t bound = defaultBound, Looker looker = lookAtFiles, QObject* parent = nullptr);
    // Stops, waiting for the file in hand.
    ~ThumbnailLoader() override;
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Any thread, on the disk: the answer to a request.
    static Answer lookAtFiles(const Request& request);

    void request(Request request);
    // The thread ends after the file in hand, whose answer is not delivered; what waits is dropped, and later
    // requests are too.
    void stop();

signals:
    void answered(const ThumbnailLoader::Answer& answer);

private:
    void run();

    const size_t _bound;
    const Looker _looker;
    std::mutex _mutex;
    std::condition_variable _wake;
    // Guarded by _mutex: the requests waiting, oldest first, the one the thread is at, and the end.
    std::deque<Request> _waiting;
    std::optional<Request> _inHand;
    bool _stopping = false;
    // Started at the first request.
    std::thread _thread;
};
