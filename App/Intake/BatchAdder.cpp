#include "App/Intake/BatchAdder.h"

#include "App/Events/SliceTurns.h"
#include "App/Intake/LinkCookies.h"
#include "App/Intake/LoginRound.h"
#include "App/Intake/UrlText.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Platform/MainThread.h"

#include <chrono>

namespace {

// Entries whose store writes share one flush of the disk: a crash loses at most these, and the disk is not
// flushed for every task of a long list.
constexpr size_t kAddsPerWriteGroup = 200;
// Entries planned in one slice (one hand-over between the threads per slice rather than two per entry: on a busy
// machine each costs a wait for a core): their packages are made before any of them is added, so the first downloads
// of a long list start after this many packages.
constexpr size_t kPlansPerSlice = 64;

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

bool BatchAdder::start(Platform::Dictionary&& params)
{
    if (isRunning())
        return false;
    if (_thread.joinable())
        _thread.join();
    _waits = MainThreadWaits::make();
    _done->store(false);
    _thread = std::thread([this, params = std::move(params)]() mutable { run(std::move(params)); });
    return true;
}

void BatchAdder::stop()
{
    if (_waits)
        _waits->stop();
    if (_thread.joinable())
        _thread.join();
    _writeGroup.reset();
    _logins.reset();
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

    // Held by the main-thread steps too: a step still in a modal question when the batch is stopped outlives
    // this thread's frame.
    auto pass = std::make_shared<Pass>();
    pass->urls = Platform::lookup(params, "urls").toArray();
    pass->batch = std::move(params);
    pass->batch.erase("urls");
    pass->linkCookies = LinkCookies::takeFrom(pass->batch);
    pass->batch["silentConvert"] = true;
    pass->startAfterwards = Platform::lookup(pass->batch, "startType").toInt64() == 1;
    _waits->post([this, count = pass->urls.size()] { _steps.setCount(count); });
    _breakAdding = false;
    // Added stopped, started in order once all are in.
    if (pass->startAfterwards)
        pass->batch["startType"] = 0;

    while (pass->next < pass->urls.size() && !pass->cancelled) {
        if (!addSlice(pass))
            return;
    }
    if (!onMain([this] {
            _writeGroup.reset();
            _logins.reset();
            _steps.finish();
        }))
        return;
    if (!pass->startAfterwards)
        pass->added.clear();
    _waits->post([this, added = pass->added] { _steps.startAndGoOn(added); });
}

bool BatchAdder::addSlice(const std::shared_ptr<Pass>& pass)
{
    pass->planned.clear();
    pass->plannedAdded = 0;
    if (!onMain([this, pass] { planSlice(*pass); }))
        return false;
    if (pass->cancelled)
        return true;
    for (NewTaskPlan& plan : pass->planned)
        _steps.makePackage(plan);
    bool going = true;
    while (going && !pass->cancelled && pass->plannedAdded < pass->planned.size())
        going = onMain([this, pass] { addPlanned(*pass); });
    for (size_t k = pass->plannedAdded; k < pass->planned.size(); ++k)
        _steps.dropPackage(pass->planned[k]);
    return going;
}

void BatchAdder::planSlice(Pass& pass)
{
    // Another long work's slice ran in this turn of the loop: the thread hands this one over again, for the next.
    if (!SliceTurns::claim(this))
        return;
    const auto sliceEnd = SliceTurns::sliceEnd();
    do {
        if (endsOnCancel(pass))
            return;
        planEntry(pass, pass.urls[pass.next++]);
        // A modal question may have run the loop, and the batch may have been stopped meanwhile.
        if (_waits->isStopped())
            return;
    } while (pass.next < pass.urls.size() && pass.planned.size() < kPlansPerSlice &&
             std::chrono::steady_clock::now() < sliceEnd);
}

bool BatchAdder::endsOnCancel(Pass& pass)
{
    if (!_breakAdding)
        return false;
    const bool confirmed = _steps.confirmCancel();
    if (_waits->isStopped())
        return true;
    if (!confirmed) {
        _breakAdding = false;
        return false;
    }
    _steps.deleteAdded(pass.added);
    pass.added.clear();
    pass.cancelled = true;
    return true;
}

void BatchAdder::planEntry(Pass& pass, const Platform::Value& entry)
{
    const std::string url = entry.isDictionary() ? entry["url"].toString() : entry.toString();
    ++pass.taken;
    if (UrlText::beginsWith(url, "magnet") && url.find("btih:") == std::string::npos)
        return;
    const bool known = _steps.isKnown(url, pass.planned);
    if (known && pass.askForKnown) {
        const KnownUrlAnswer answer = _steps.askKnown(url);
        pass.skipKnown = !answer.add;
        pass.askForKnown = !answer.forAllLinks;
        if (_waits->isStopped())
            return;
    }
    if (known && pass.skipKnown)
        return;
    _steps.updateProgress(pass.taken);
    pass.batch["url"] = url;
    if (pass.linkCookies)
        pass.batch["cookie"] = LinkCookies::of(*pass.linkCookies, url);
    if (std::optional<NewTaskPlan> plan = _steps.plan(pass.batch, pass.planned))
        pass.planned.push_back(std::move(*plan));
}

void BatchAdder::addPlanned(Pass& pass)
{
    if (!SliceTurns::claim(this))
        return;
    const auto sliceEnd = SliceTurns::sliceEnd();
    // The entries share each server's stored logins: a search of the keyring is a round trip to another process.
    if (!_logins)
        _logins = std::make_unique<LoginRound>();
    do {
        if (endsOnCancel(pass))
            return;
        if (!_writeGroup)
            _writeGroup = std::make_unique<StoreWriteGroup>();
        if (const std::optional<uint32_t> uid = _steps.addPlanned(std::move(pass.planned[pass.plannedAdded++]))) {
            pass.added.push_back(*uid);
            if (pass.startAfterwards)
                _steps.startsOnceAllAreIn(*uid);
        }
        if (++pass.grouped == kAddsPerWriteGroup) {
            _writeGroup.reset();
            pass.grouped = 0;
        }
        // An add may have run the loop, and the batch may have been stopped meanwhile: what is left is dropped.
        if (_waits->isStopped())
            return;
    } while (pass.plannedAdded < pass.planned.size() && std::chrono::steady_clock::now() < sliceEnd);
}
