// The task list's thumbnail thread: which requests it answers, in which order, and its end while requests wait.

#include "UI/MainWindow/TaskList/ThumbnailLoader.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Stands in for the look at the disk: records the tasks asked about and where, and holds the first look until let go.
class HeldLooks {
public:
    ThumbnailLoader::Looker looker()
    {
        return [this](const ThumbnailLoader::Request& request) {
            std::unique_lock lock(_mutex);
            _looked.push_back(request.uid);
            _threads.push_back(std::this_thread::get_id());
            _changed.notify_all();
            _changed.wait(lock, [this] { return _released; });
            return ThumbnailLoader::Answer{request, request.file, TaskListThumbnails::FileLook{}};
        };
    }

    // Waits (bounded) until `count` looks began.
    bool waitForLooks(size_t count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _looked.size() >= count; });
    }

    void release()
    {
        std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

    std::vector<uint32_t> looked()
    {
        std::lock_guard lock(_mutex);
        return _looked;
    }

    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(_mutex);
        return _threads;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<uint32_t> _looked;
    std::vector<std::thread::id> _threads;
    bool _released = false;
};

ThumbnailLoader::Request requestFor(uint32_t uid)
{
    return {uid,
            QStringLiteral("/downloads/%1.png").arg(uid),
            QStringLiteral("/downloads/%1.kavo").arg(uid),
            QSize(32, 32),
            {}};
}

class TaskListThumbnailLoaderTest : public UiTest::UiFixture {
protected:
    HeldLooks looks;
    std::vector<uint32_t> answered;
};

// A list scrolled fast asks for far more rows than it shows: only the newest few wait, each once, and a row asked for
// again goes to the back; the one being looked at is not asked for twice. All looks run off the main thread.
TEST_F(TaskListThumbnailLoaderTest, KeepsTheNewestRequestsOnceEach)
{
    constexpr size_t bound = 8;
    ThumbnailLoader loader(bound, looks.looker());
    QObject::connect(&loader, &ThumbnailLoader::answered,
                     [this](const ThumbnailLoader::Answer& answer) { answered.push_back(answer.request.uid); });
    loader.request(requestFor(0));
    ASSERT_TRUE(looks.waitForLooks(1));
    for (uint32_t uid = 1; uid <= 20; ++uid)
        loader.request(requestFor(uid));
    loader.request(requestFor(14));
    loader.request(requestFor(0));
    ThumbnailLoader::Request resized = requestFor(20);
    resized.size = QSize(16, 16);
    loader.request(resized);

    looks.release();
    const std::vector<uint32_t> expected{0, 15, 16, 17, 18, 19, 20, 14, 20};
    ASSERT_TRUE(UiTest::waitUntil([&] { return answered.size() >= expected.size(); }, 20000));
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(looks.looked(), expected);
    for (std::thread::id thread : looks.threads())
        EXPECT_NE(thread, std::this_thread::get_id());
}

// At quit the thread ends after the file in hand and drops what waits; an answer still on its way to the list is not
// delivered once the loader is gone.
TEST_F(TaskListThumbnailLoaderTest, EndsAfterTheFileInHandAndDeliversNothingOnceGone)
{
    const struct {
        const char* what;
        bool stopWhileLooking;
    } cases[] = {
        {"stopped while a file is looked at", true},
        {"gone with its answer queued", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldLooks held;
        answered.clear();
        auto loader = std::make_unique<ThumbnailLoader>(ThumbnailLoader::defaultBound, held.looker());
        QObject receiver;
        QObject::connect(loader.get(), &ThumbnailLoader::answered, &receiver,
                         [this](const ThumbnailLoader::Answer& answer) { answered.push_back(answer.request.uid); });
        for (uint32_t uid = 0; uid < 5; ++uid)
            loader->request(requestFor(uid));
        ASSERT_TRUE(held.waitForLooks(1));
        if (c.stopWhileLooking)
            loader->stop();
        held.release();
        if (!c.stopWhileLooking) {
            ASSERT_TRUE(held.waitForLooks(5));
        }
        loader.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(answered, std::vector<uint32_t>{});
        const std::vector<uint32_t> looked =
            c.stopWhileLooking ? std::vector<uint32_t>{0} : std::vector<uint32_t>{0, 1, 2, 3, 4};
        EXPECT_EQ(held.looked(), looked);
    }
}

} // namespace
