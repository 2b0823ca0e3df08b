#include "Platform/LoopTurns.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QObject>

#include <glib.h>

#include <utility>

namespace Platform::LoopTurns {
namespace {

// A source that is never ready: GLib calls its check after every turn's wait and its prepare before the next.
struct Counter {
    GSource source;
    uint64_t turn;
    std::chrono::steady_clock::time_point began;
};

TurnWatch& watcher()
{
    static TurnWatch turns;
    return turns;
}

void turnBegan(Counter& counter)
{
    ++counter.turn;
    counter.began = std::chrono::steady_clock::now();
    if (watcher().began)
        watcher().began();
}

void turnEnding()
{
    if (watcher().ending)
        watcher().ending();
}

gboolean prepare(GSource*, gint* timeout)
{
    turnEnding();
    *timeout = -1;
    return FALSE;
}

gboolean check(GSource* source)
{
    turnBegan(*reinterpret_cast<Counter*>(source));
    return FALSE;
}

gboolean dispatch(GSource*, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

GSourceFuncs functions{prepare, check, dispatch, nullptr, nullptr, nullptr};

Counter& counter()
{
    // Qt's loop on the main thread is GLib's default context, unless the environment turned GLib off: then the
    // dispatcher's own signals, at the start of each of its turns and before each wait, bound them. The counter
    // stays for the process.
    static Counter* const made = [] {
        auto* source = reinterpret_cast<Counter*>(g_source_new(&functions, sizeof(Counter)));
        source->turn = 0;
        source->began = std::chrono::steady_clock::now();
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher || dispatcher->inherits("QEventDispatcherGlib")) {
            g_source_attach(&source->source, g_main_context_default());
        } else {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [source] { turnBegan(*source); });
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { turnEnding(); });
        }
        return source;
    }();
    return *made;
}

} // namespace

uint64_t current()
{
    return counter().turn;
}

std::chrono::steady_clock::time_point began()
{
    return counter().began;
}

void watch(TurnWatch turns)
{
    counter();
    watcher() = std::move(turns);
}

} // namespace Platform::LoopTurns
