/*
 * Brings engine events from whichever thread calls the sink to the application object's thread,
 * where their handlers run. The sink appends to a queue under its lock and posts a drain when none
 * is pending; the drain takes events out one by one, dispatches each by name and posts another
 * drain if more have come. Pump and sinks share the queue, and closing it makes later sink calls
 * drop their events.
 */
#include "App/EngineEventPump.h"

#include "App/AppLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <deque>
#include <mutex>

using EventsHandling::EngineEvent;

struct EngineEventPump::Queue {
    std::mutex lock;
    std::deque<EngineEvent> events; // guarded by lock
    // A drain is queued or running and will reach every queued event; guarded by lock.
    bool drainPending = false;
    bool closed = false; // guarded by lock
    // Main thread only.
    const EngineEventPump* owner = nullptr;
};

EngineEventPump::EngineEventPump() : _queue(std::make_shared<Queue>())
{
    _queue->owner = this;
}

EngineEventPump::~EngineEventPump()
{
    std::lock_guard guard(_queue->lock);
    _queue->closed = true;
    _queue->events.clear();
    _queue->owner = nullptr;
}

void EngineEventPump::setHandler(std::string_view name, Handler handler)
{
    // A second handler for the same name replaces the first.
    _handlers.insert_or_assign(std::string(name), std::move(handler));
}

EventsHandling::EngineEventSink EngineEventPump::sink() const
{
    return [queue = _queue](EngineEvent&& event) {
        bool postDrain = false;
        {
            std::lock_guard guard(queue->lock);
            if (queue->closed)
                return;
            queue->events.push_back(std::move(event));
            // Only the event that finds no drain pending posts one: three events queued before the
            // drain runs cost a single post.
            postDrain = !queue->drainPending;
            queue->drainPending = true;
        }
        if (postDrain)
            post(queue);
    };
}

void EngineEventPump::post(const std::shared_ptr<Queue>& queue)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The waiting call holds the queue weakly, so it does nothing once the pump and its sinks have
    // let go of it.
    const auto run = [weak = std::weak_ptr<Queue>(queue)] {
        if (std::shared_ptr<Queue> queue = weak.lock())
            drain(queue);
    };
    // The queued connection defers the drain even when the caller is already on the application's
    // thread, so no handler runs inside the sink call.
    if (!app || !QMetaObject::invokeMethod(app, run, Qt::QueuedConnection))
        qCWarning(kavoApp, "Engine events dropped: no application event loop");
}

void EngineEventPump::drain(const std::shared_ptr<Queue>& queue)
{
    // Only the events queued before this pass: those a handler causes (an engine call it makes posts at once)
    // wait for the next pass, as every event does.
    size_t count = 0;
    {
        std::lock_guard guard(queue->lock);
        count = queue->events.size();
    }
    for (size_t i = 0; i < count; ++i) {
        EngineEvent event;
        {
            std::lock_guard guard(queue->lock);
            // Checked again for each event, because the destructor sets closed together with
            // clearing owner, which the dispatch below dereferences.
            if (queue->closed || queue->events.empty())
                return;
            event = std::move(queue->events.front());
            queue->events.pop_front();
        }
        // Called with the lock released: a handler's engine call may reach the sink, which takes
        // this same non-recursive mutex.
        queue->owner->dispatch(event);
    }
    bool more = false;
    {
        std::lock_guard guard(queue->lock);
        if (queue->closed)
            return;
        more = !queue->events.empty();
        // Set under the same lock as the count: an event pushed earlier is seen in more, and one
        // pushed later finds the flag false and posts its own drain.
        queue->drainPending = more;
    }
    if (more)
        post(queue);
}

void EngineEventPump::dispatch(const EngineEvent& event) const
{
    const auto found = _handlers.find(event.name);
    if (found != _handlers.end())
        found->second(event);
}
