#include "LoopPasses.h"

#include <glib.h>

#include <algorithm>

// A source that is never ready: GLib calls its prepare at the start of every turn and its check after the turn's
// wait, which is all it needs.
struct LoopPasses::Source {
  GSource source;
  std::chrono::steady_clock::time_point waitEnded;
  bool waited;
  std::chrono::steady_clock::duration longest;
};

namespace {

gboolean prepare(GSource* source, gint* timeout) {
  auto* passes = reinterpret_cast<LoopPasses::Source*>(source);
  if (passes->waited) passes->longest = std::max(passes->longest, std::chrono::steady_clock::now() - passes->waitEnded);
  passes->waited = false;
  *timeout = -1;
  return FALSE;
}

gboolean check(GSource* source) {
  auto* passes = reinterpret_cast<LoopPasses::Source*>(source);
  passes->waitEnded = std::chrono::steady_clock::now();
  passes->waited = true;
  return FALSE;
}

gboolean dispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs functions{prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

LoopPasses::LoopPasses() : _source(reinterpret_cast<Source*>(g_source_new(&functions, sizeof(Source)))) {
  _source->waited = false;
  _source->longest = {};
  // Qt's loop on the main thread is GLib's default context.
  g_source_attach(&_source->source, g_main_context_default());
}

LoopPasses::~LoopPasses() {
  g_source_destroy(&_source->source);
  g_source_unref(&_source->source);
}

std::chrono::steady_clock::duration LoopPasses::longest() const {
  // A pass still running counts too: the one in which the awaited work ends is read before the loop turns again.
  if (!_source->waited) return _source->longest;
  return std::max(_source->longest, std::chrono::steady_clock::now() - _source->waitEnded);
}

void LoopPasses::reset() {
  _source->longest = {};
  _source->waited = false;
}
