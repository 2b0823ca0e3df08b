// The task list's visible list at the size a heavy user reaches: 10,000 URL tasks, each in one of 8 tags, in a
// launched controller (on a recording engine, in a scratch home). Measures rebuilding the list (applyFilter) and
// narrowing it by a search text (doSearch). The scratch home goes to $KAVO_BENCH_DIR, else the temporary folder.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "App/AppDelegate.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/VisibleTasks.h"
#include "FakeEngine.h"
#include "FakeKeyring.h"
#include "Model/Tags/KavoTagger.h"
#include "SeededHome.h"

namespace fs = std::filesystem;

namespace {

constexpr int taskCount = 10000;
constexpr int tagCount = 8;

struct Controller {
  fs::path home = SeededHome::make("filter_bench", taskCount, tagCount);
  std::shared_ptr<EngineOps> engine = std::make_shared<AppTests::FakeEngine>();
  std::unique_ptr<TaskStore> store = std::make_unique<TaskStore>(*engine);
  std::unique_ptr<AppDelegate> app;

  Controller() {
    AppEnvironment environment;
    environment.engine = engine;
    environment.keyring = std::make_shared<AppTests::FakeKeyring>();
    LoggingPrompt storeAlerts;
    if (!store->lockAndOpen(storeAlerts)) throw std::runtime_error("the store did not open");
    app = std::make_unique<AppDelegate>(*store, std::move(environment));
    app->launch();
  }
  ~Controller() {
    app.reset();
    store.reset();
    fs::remove_all(home);
  }
};

Controller& controller() {
  static Controller shared;
  return shared;
}

// The whole list rebuilt from the store: every task (0), under the completed filter with two tags selected (1), or
// every task with a search text in the field that nothing holds (2: the search looks at every field and tag).
void ApplyFilter(benchmark::State& state) {
  Controller& c = controller();
  const bool narrowed = state.range(0) == 1;
  std::vector<RVTag::Ptr> selected;
  if (narrowed) selected = {c.app->tagger()->tagWithName("Tag 1", false), c.app->tagger()->tagWithName("Tag 2", false)};
  c.app->tagger()->setSelectedTags(selected);
  c.app->viewState().setSearchString(state.range(0) == 2 ? "no such text" : "");
  for (auto _ : state) c.app->visibleTasks().applyFilter(narrowed ? 4 : 0);
  state.counters["shown"] = double(c.app->visibleTasks().rvVisibleTasks().size());
  c.app->tagger()->setSelectedTags({});
  c.app->viewState().setSearchString({});
}
BENCHMARK(ApplyFilter)->DenseRange(0, 2)->ArgName("case")->Unit(benchmark::kMillisecond);

// The search over the whole list: a text found in one task's name, one no field holds but a tag's name does, one
// nothing holds (every field and every tag looked at), and one beyond ASCII, which folds every field's text.
void DoSearch(benchmark::State& state) {
  Controller& c = controller();
  static const char* const texts[] = {"archive-4242.", "tag 3", "no such text", "café"};
  for (auto _ : state) {
    // The whole list again, unsearched.
    state.PauseTiming();
    // Every task visible again: the rebuild with no search text.
    c.app->viewState().setSearchString({});
    c.app->visibleTasks().applyFilter(0);
    c.app->viewState().setSearchString(texts[state.range(0)]);
    state.ResumeTiming();
    c.app->visibleTasks().doSearch();
  }
  state.SetLabel(texts[state.range(0)]);
  state.counters["shown"] = double(c.app->visibleTasks().rvVisibleTasks().size());
  c.app->viewState().setSearchString({});
}
BENCHMARK(DoSearch)->DenseRange(0, 3)->ArgName("text")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
