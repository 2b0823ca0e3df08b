#include "App/Events/EngineEventPump.h"

#include "App/Events/SliceTurns.h"
#include "Model/Helpers/FreeInSlices.h"
#include "Model/Records/StoreWriteGroup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

using EventsHandling::EngineEvent;

namespace {

QEvent::Type drainEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Lives on the main thread and drains the queue when the loop delivers a drain event (Qt hands events of user
// types to customEvent). The event is left unread: all an engine thread hands over goes through the queue's
// lock, which ThreadSanitizer sees, while Qt's own hand-over of the event is invisible to it.
class DrainReceiver : public QObject {
public:
    explicit DrainReceiver(std::function<void()> drain) : _drain(std::move(drain)) {}

protected:
    void customEvent(QEvent*) override { _drain(); }

private:
    std::function<void()> _drain;
};

// A handled event goes; its long lists (a folder listing of a hundred thousand files, a block each) a slice a pass.
void letGo(EngineEvent event)
{
    for (EventsHandling::EngineEntry& entry : event.info)
        if (auto* list = std::get_if<EventsHandling::EngineArray>(&entry.value))
            FreeInSlices::release(std::move(*list));
}

} // namespace

struct EngineEventPump::Queue {
    std::mutex lock;
    std::deque<EngineEvent> events; // guarded by lock
    // A drain is queued or running and will reach every queued event; guarded by lock.
    bool drainPending = false;
    bool closed = false; // guarded by lock
    // Where drains are posted; guarded by lock (gone once closed).
    QObject* receiver = nullptr;
    // Main thread only.
    const EngineEventPump* owner = nullptr;
    // What the end of the last pass's write group cost per event it handled: the next pass keeps room for its own.
    std::chrono::steady_clock::duration groupEndPerEvent{};
};

EngineEventPump::EngineEventPump() : _queue(std::make_shared<Queue>())
{
    drainEventType();
    _queue->owner = this;
    _queue->receiver = new DrainReceiver([weak = std::weak_ptr<Queue>(_queue)] {
        if (std::shared_ptr<Queue> queue = weak.lock())
            drain(queue);
    });
}

EngineEventPump::~EngineEventPump()
{
    QObject* receiver = nullptr;
    {
        std::lock_guard guard(_queue->lock);
        _queue->closed = true;
        _queue->events.clear();
        _queue->owner = nullptr;
        std::swap(receiver, _queue->receiver);
    }
    // Later: this may run inside one of its own drains.
    receiver->deleteLater();
}

void EngineEventPump::setHandler(std::string_view name, Handler handler)
{
    _handlers.insert_or_assign(std::string(name), std::move(handler));
}

EventsHandling::EngineEventSink EngineEventPump::sink() const
{
    return [queue = _queue](EngineEvent&& event) {
        std::lock_guard guard(queue->lock);
        if (queue->closed)
            return;
        queue->events.push_back(std::move(event));
        if (!queue->drainPending) {
            queue->drainPending = true;
            post(*queue);
        }
    };
}

void EngineEventPump::post(Queue& queue)
{
    // Under the queue's lock, so that the receiver cannot go meanwhile.
    QCoreApplication::postEvent(queue.receiver, new QEvent(drainEventType()));
}

void EngineEventPump::drain(const std::shared_ptr<Queue>& queue)
{
    // Only the events queued before this pass: those a handler causes (an engine call it makes posts at once)
    // wait for the next pass, as every event does. A long batch (the launch's thousands of added jobs) is
    // handled in slices, so the window paints and answers between them.
    // Another long work's slice ran in this turn of the loop (the intake's adds): this drain follows in the next.
    if (!SliceTurns::claim(queue.get())) {
        std::lock_guard guard(queue->lock);
        if (!queue->closed)
            post(*queue);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto sliceEnd = SliceTurns::sliceEnd();
    size_t count = 0;
    {
        std::lock_guard guard(queue->lock);
        count = queue->events.size();
    }
    size_t handled = 0;
    Clock::time_point groupEnds;
    {
        // The store and package writes of a pass's events (many downloads ending at once, each written several
        // times on its way) are saved once at its end, and the disk is flushed off the main thread. The clock is
        // read after every event: one finished download's handling takes milliseconds.
        const StoreWriteGroup writes;
        for (; handled < count; ++handled) {
            if (handled > 0 && Clock::now() + queue->groupEndPerEvent * int64_t(handled + 1) >= sliceEnd)
                break;
            EngineEvent event;
            {
                std::lock_guard guard(queue->lock);
                // A handler may have ended the pump.
                if (queue->closed)
                    return;
                event = std::move(queue->events.front());
                queue->events.pop_front();
            }
            queue->owner->dispatch(event);
            letGo(std::move(event));
        }
        groupEnds = Clock::now();
    }
    queue->groupEndPerEvent = (Clock::now() - groupEnds) / int64_t(std::max<size_t>(handled, 1));
    if (queue->owner && queue->owner->_passEnd)
        queue->owner->_passEnd();
    std::lock_guard guard(queue->lock);
    if (queue->closed)
        return;
    queue->drainPending = !queue->events.empty();
    if (queue->drainPending)
        post(*queue);
}

void EngineEventPump::dispatch(const EngineEvent& event) const
{
    const auto found = _handlers.find(event.name);
    if (found != _handlers.end())
        found->second(event);
}
