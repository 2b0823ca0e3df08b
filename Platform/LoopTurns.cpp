#include "Platform/LoopTurns.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QObject>

#include <glib.h>

namespace Platform::LoopTurns {
namespace {

// A source that is never ready: GLib calls its check after every turn's wait.
struct Counter {
    GSource source;
    uint64_t turn;
};

gboolean prepare(GSource*, gint* timeout)
{
    *timeout = -1;
    return FALSE;
}

gboolean check(GSource* source)
{
    ++reinterpret_cast<Counter*>(source)->turn;
    return FALSE;
}

gboolean dispatch(GSource*, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

GSourceFuncs functions{prepare, check, dispatch, nullptr, nullptr, nullptr};

} // namespace

uint64_t current()
{
    // Qt's loop on the main thread is GLib's default context, unless the environment turned GLib off: then the
    // dispatcher's own wake-up, once at the start of each of its turns, counts them. The counter stays for the
    // process.
    static Counter* const counter = [] {
        auto* made = reinterpret_cast<Counter*>(g_source_new(&functions, sizeof(Counter)));
        made->turn = 0;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher || dispatcher->inherits("QEventDispatcherGlib"))
            g_source_attach(&made->source, g_main_context_default());
        else
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [made] { ++made->turn; });
        return made;
    }();
    return counter->turn;
}

} // namespace Platform::LoopTurns
