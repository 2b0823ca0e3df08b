#include "App/Intake/BatchAdder.h"

#include "App/Intake/UrlText.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Platform/MainThread.h"

namespace {

// Entries whose store writes share one flush of the disk: a crash loses at most these, and the disk is not
// flushed for every task of a long list.
constexpr size_t kAddsPerWriteGroup = 200;

} // namespace

// The waits of one adder: the loop waits for a main-thread step, or for the adder to be stopped.
class BatchAdder::MainThreadWaits {
public:
    // False when stopped before the work ran; the work then never runs.
    bool run(std::function<void()> work)
    {
        auto finished = std::make_shared<bool>(false);
        Platform::MainThread::dispatch([this, self = _self.lock(), work = std::move(work), finished] {
            {
                std::lock_guard lock(_mutex);
                if (_stopped)
                    return;
            }
            work();
            std::lock_guard lock(_mutex);
            *finished = true;
            _changed.notify_all();
        });
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return *finished || _stopped; });
        return *finished;
    }
    void post(std::function<void()> work)
    {
        Platform::MainThread::dispatch([this, self = _self.lock(), work = std::move(work)] {
            if (!isStopped())
                work();
        });
    }
    void stop()
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
        _changed.notify_all();
    }
    bool isStopped()
    {
        std::lock_guard lock(_mutex);
        return _stopped;
    }
    static std::shared_ptr<MainThreadWaits> make()
    {
        auto waits = std::make_shared<MainThreadWaits>();
        waits->_self = waits;
        return waits;
    }

private:
    std::weak_ptr<MainThreadWaits> _self;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _stopped = false;
};

BatchAdder::BatchAdder(Steps steps) : _steps(std::move(steps)) {}

BatchAdder::~BatchAdder()
{
    stop();
}

bool BatchAdder::start(const Platform::Dictionary& params)
{
    if (isRunning())
        return false;
    if (_thread.joinable())
        _thread.join();
    _waits = MainThreadWaits::make();
    _done->store(false);
    _thread = std::thread([this, params] { run(params); });
    return true;
}

void BatchAdder::stop()
{
    if (_waits)
        _waits->stop();
    if (_thread.joinable())
        _thread.join();
    _writeGroup.reset();
}

bool BatchAdder::onMain(const std::function<void()>& work)
{
    return _waits->run(work);
}

void BatchAdder::run(Platform::Dictionary params)
{
    struct DoneOnExit {
        std::shared_ptr<std::atomic<bool>> done;
        ~DoneOnExit() { done->store(true); }
    } doneOnExit{_done};

    const Platform::Array urls = Platform::lookup(params, "urls").toArray();
    Platform::Dictionary batch = params;
    batch.erase("urls");
    batch["silentConvert"] = true;
    const bool startAfterwards = Platform::lookup(batch, "startType").toInt64() == 1;
    _waits->post([this, count = urls.size()] { _steps.setCount(count); });
    _breakAdding = false;
    // Added stopped, started in order once all are in.
    if (startAfterwards)
        batch["startType"] = 0;

    std::vector<uint32_t> added;
    bool askForKnown = true;
    bool skipKnown = false;
    size_t taken = 0;
    size_t grouped = 0;
    for (const Platform::Value& entry : urls) {
        if (_breakAdding) {
            bool confirmed = false;
            if (!onMain([&] { confirmed = _steps.confirmCancel(); }))
                return;
            if (confirmed) {
                if (!onMain([&] { _steps.deleteAdded(added); }))
                    return;
                added.clear();
                break;
            }
            _breakAdding = false;
        }
        const std::string url = entry.isDictionary() ? entry["url"].toString() : entry.toString();
        ++taken;
        if (UrlText::beginsWith(url, "magnet") && url.find("btih:") == std::string::npos)
            continue;
        bool known = false;
        if (!onMain([&] {
                known = _steps.isKnown(url);
                if (known && askForKnown) {
                    const KnownUrlAnswer answer = _steps.askKnown(url);
                    skipKnown = !answer.add;
                    askForKnown = !answer.forAllLinks;
                }
            }))
            return;
        if (known && skipKnown)
            continue;
        if (!onMain([&] {
                if (!_writeGroup)
                    _writeGroup = std::make_unique<StoreWriteGroup>();
                _steps.updateProgress(taken);
                batch["url"] = url;
                if (const std::optional<uint32_t> uid = _steps.add(batch))
                    added.push_back(*uid);
                if (++grouped == kAddsPerWriteGroup) {
                    _writeGroup.reset();
                    grouped = 0;
                }
            }))
            return;
    }
    if (!onMain([this] {
            _writeGroup.reset();
            _steps.finish();
        }))
        return;
    if (!startAfterwards)
        added.clear();
    _waits->post([this, added] { _steps.startAndGoOn(added); });
}
