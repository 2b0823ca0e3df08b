#pragma once
// Carries the engine's events to the main thread. The engine calls the sink on its own threads (and on the
// main thread for the events of engine calls made there), sometimes holding its locks: the sink only queues
// the event. The main thread then runs each event's handler in posting order, always in a later pass of its
// event loop, never inside the call that posted it. One queued call drains a batch, a long one in slices of
// some milliseconds, each a pass of its own, the end of its store write group included; there is no timer. A pass
// that another long work's slice took (SliceTurns) puts the drain off to the next.

#include "RavlinCore/EngineEvents.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Built and used on the main thread, with the QCoreApplication in place; only the sink crosses threads.
class EngineEventPump {
public:
    using Handler = std::function<void(const EventsHandling::EngineEvent&)>;

    EngineEventPump();
    // Events still queued, and every later one, are dropped.
    ~EngineEventPump();
    EngineEventPump(const EngineEventPump&) = delete;
    EngineEventPump& operator=(const EngineEventPump&) = delete;

    // The dispatch table: the handler of the events of that name. Events without a handler are dropped.
    void setHandler(std::string_view name, Handler handler);
    // Runs after the handlers of each pass, with the pass's writes still grouped.
    void setPassEnd(std::function<void()> passEnd) { _passEnd = std::move(passEnd); }

    // For EngineOps::SetEventSink; any thread. It outlives the pump safely: it then drops its events.
    EventsHandling::EngineEventSink sink() const;

private:
    struct Queue;
    static void post(Queue& queue);
    static void drain(const std::shared_ptr<Queue>& queue);
    void dispatch(const EventsHandling::EngineEvent& event) const;

    std::shared_ptr<Queue> _queue;
    std::map<std::string, Handler, std::less<>> _handlers;
    std::function<void()> _passEnd;
};
