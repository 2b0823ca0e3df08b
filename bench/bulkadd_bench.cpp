// Adding in bulk to a heavy user's store: 10,000 URL tasks (each in one of 8 tags) in a launched controller on the
// tests' recording engine, in a scratch home, with the new-download dialog off. Measures, each from a fresh store,
// the total time of every route by which outside input brings many links:
// - AddURLs: a list of links handed to the batch adder (what the URL-list window sends), until the last one is
//   added and saved;
// - FolderListing: an FTP folder's listing of that many files, each made a task;
// - BusOpen: the bus's Open with that many links in one call (a second Kavo handing its command line over), each
//   made a task;
// - ScriptAddURL: Scripting.AddURL called that many times in a burst, each link made a task;
// - ScriptAddURLs: Scripting.AddURLs with that many links, until the URL-list window shows them all;
// - ExtensionList: an extension URL carrying that many links through the bus's Open, until the URL-list window
//   shows them all;
// - ExtensionListDownloaded: the same list, downloaded whole from the URL-list window, each link made a task and
//   started.
// The bus routes go through the program's bus object on a bus daemon of the benchmark's own, sent by another
// process (bulkadd_bus_caller) as another program would. The URL-list window is its real model, filled as the
// window fills it; then the person cancels (or, downloading, presses Download on every link).
// Links that end in the store are timed until the task list shows them too.
// Beside the time, the longest pass of the main loop (`pass_ms`: the most the program spends before it answers a
// person again, see LoopPasses.h) and the longest stall: the longest wait of a short timer beyond its interval (up to
// two passes), and when it began after the hand-over (`stall_at_ms`, to find it in a profile); for
// the list routes also the longest while the window filled (`fill_stall_ms`), for the others the longest from the
// last link's arrival until the task list shows them all (`list_stall_ms`). For the bus routes, the longest wait
// of another program for the program's answer meanwhile (`answer_ms`).
// The scratch home's removal is not timed. Fails unless every link is a task in the store file afterwards, or a row
// of the URL-list window. Usage counts are off unless KAVO_BENCH_STATISTICS is set. The scratch home goes to
// $KAVO_BENCH_DIR, else the temporary folder.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Main/IntakeWiring.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "App/Seams/UrlListSide.h"
#include "App/Session/TaskSession.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/VisibleTasks.h"
#include "BulkLinks.h"
#include "FakeEngine.h"
#include "FakeKeyring.h"
#include "LoopPasses.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Folders.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreFiles.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "RavlinCore/EngineEventNames.h"
#include "SeededHome.h"
#include "UI/Intake/UrlListModel.h"
#include "support/PrivateBus.h"

namespace fs = std::filesystem;

namespace {

constexpr int storedTasks = 10000;
constexpr int tagCount = 8;

// Runs the main loop until the condition holds; false when it did not within the limit.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(3600)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The main loop's stalls: the longest wait of a short timer beyond its interval, over the whole run and over a span
// marked later.
class StallWatch {
 public:
  void start() {
    ticker = std::make_unique<QTimer>();
    ticker->setInterval(tick);
    lastTick = std::chrono::steady_clock::now();
    QObject::connect(ticker.get(), &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      const auto stall = now - lastTick - tick;
      if (stall > longest) {
        longest = stall;
        longestEnd = now;
      }
      if (stall > spanLongest) {
        spanLongest = stall;
        spanLongestEnd = now;
      }
      lastTick = now;
    });
    ticker->start();
  }
  void stop() { ticker.reset(); }
  void markSpan() { spanLongest = {}; }
  double longestMs() const { return ms(longest); }
  // When the longest stall began, counted from `since`: where to look for it in a profile of the run.
  double longestStartMs(std::chrono::steady_clock::time_point since) const { return ms(longestEnd - longest - since); }
  double spanLongestMs() const { return ms(spanLongest); }
  double spanLongestStartMs(std::chrono::steady_clock::time_point since) const {
    return ms(spanLongestEnd - spanLongest - since);
  }

 private:
  static double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  }
  static constexpr std::chrono::milliseconds tick{5};
  std::unique_ptr<QTimer> ticker;
  std::chrono::steady_clock::time_point lastTick;
  std::chrono::steady_clock::duration longest{};
  std::chrono::steady_clock::time_point longestEnd;
  std::chrono::steady_clock::duration spanLongest{};
  std::chrono::steady_clock::time_point spanLongestEnd;
};

// The windows' side: counts the tasks the intake added.
struct AddedTasks {
  size_t count = 0;
};

// The URL-list window: its model takes the list as the window gives it, a slice per pass of the main loop (the
// loop runs meanwhile, as under the modal window); once it shows the whole list the person cancels, or downloads
// every link as the window hands them over.
class ListWindow : public UrlListSide {
 public:
  explicit ListWindow(StallWatch& stalls) : stalls(stalls) {}
  std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string& referrer) override {
    stalls.markSpan();
    UrlListModel model({});
    bool filled = false;
    QObject::connect(&model, &UrlListModel::filled, [&filled] { filled = true; });
    model.setUrlsList(std::move(entries));
    runUntil([&] { return filled; });
    shown = model.count();
    fillStallMs = stalls.spanLongestMs();
    if (!downloads) return std::nullopt;
    return UrlListChoice{model.takeValidUrlList(), referrer};
  }
  StallWatch& stalls;
  bool downloads = false;
  size_t shown = 0;
  double fillStallMs = 0;
};

// The program's bus object served by the controller as Kavo serves it, on a bus daemon of its own, and a caller of
// the route's calls: another process (bulkadd_bus_caller, built beside this benchmark), as the route's real callers
// are, with the calls made before the clock.
class Bus {
 public:
  Bus(UrlIntake& intake, const char* route, size_t count)
      : service([&intake](const std::string& text) { intake.openServiceURL(text); }), scripting(service) {
    instance = std::make_unique<Platform::SingleInstance>(daemon.address());
    instance->checkScripts(&KavoApplication::checkScript);
    const Platform::SingleInstance::Handlers handlers{
        {},
        [&intake](std::vector<std::string> opened) { intake.openUris(std::move(opened)); },
        [this](Platform::SingleInstance::ScriptCall call) { scripting.script(std::move(call)); }};
    std::string why;
    if (instance->claim(handlers, &why) != Platform::SingleInstance::Claim::Owned) throw std::runtime_error(why);
    caller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    caller.start(QCoreApplication::applicationDirPath() + "/bulkadd_bus_caller",
                 {QString::fromStdString(daemon.address()), route, QString::number(count)});
    if (!caller.waitForReadyRead(-1) || caller.readLine() != "ready\n")
      throw std::runtime_error("the bus caller did not start");
  }
  ~Bus() {
    // The caller ends once its input does; it stays connected until then, so that the bus can still say who it is.
    caller.closeWriteChannel();
    caller.waitForFinished(-1);
    instance.reset();
  }

  // The caller sends its calls and asks its questions.
  void go() {
    caller.write("go\n");
    caller.waitForBytesWritten(-1);
  }
  // The caller stops asking; the longest wait for an answer, in milliseconds. The loop runs meanwhile: the caller's
  // last question waits for it.
  double longestAnswerMs() {
    caller.write("stop\n");
    caller.waitForBytesWritten(-1);
    if (!runUntil([this] { return caller.canReadLine() || caller.state() == QProcess::NotRunning; }) ||
        !caller.canReadLine())
      throw std::runtime_error("the bus caller did not say how it was answered");
    const QList<QByteArray> words = caller.readLine().trimmed().split(' ');
    if (words.size() != 4 || words[0] != "asked" || words[1].toULong() == 0)
      throw std::runtime_error("the bus caller was never answered");
    return words[3].toDouble();
  }

 private:
  TestSupport::PrivateBus daemon{"bulkadd-bus"};
  KavoService service;
  KavoApplication scripting;
  std::unique_ptr<Platform::SingleInstance> instance;
  QProcess caller;
};

struct Controller {
  fs::path home = SeededHome::make("bulkadd_bench", storedTasks, tagCount);
  std::shared_ptr<AppTests::FakeEngine> engine = std::make_shared<AppTests::FakeEngine>();
  std::shared_ptr<AddedTasks> added = std::make_shared<AddedTasks>();
  StallWatch stalls;
  std::shared_ptr<ListWindow> listWindow = std::make_shared<ListWindow>(stalls);
  std::unique_ptr<TaskStore> store;
  std::unique_ptr<AppDelegate> app;
  std::unique_ptr<UrlIntake> intake;
  std::unique_ptr<Bus> bus;

  Controller() {
    // The recording engine counts its job ids up from 1; the seeded tasks hold 100,000 to 109,999, which a real
    // engine would never hand out again.
    engine->ids.push_back(200000);
    AppEnvironment environment;
    environment.engine = engine;
    environment.keyring = std::make_shared<AppTests::FakeKeyring>();
    environment.dialogs.urlList = listWindow.get();
    store = std::make_unique<TaskStore>(*engine);
    LoggingPrompt storeAlerts;
    if (!store->lockAndOpen(storeAlerts)) throw std::runtime_error("the store did not open");
    app = std::make_unique<AppDelegate>(*store, std::move(environment));
    intake = std::make_unique<UrlIntake>(intakePartsOf(*store, *app));
    connectIntake(*app, *intake);
    QObject::connect(intake.get(), &UrlIntake::taskAdded, intake.get(), [added = added](uint32_t) { ++added->count; });
    app->launch();
    // Usage counts off (the launch's consent question said yes): each new task's sender goes into one user-defaults
    // dictionary that is copied whole for every task, which would hide what adding itself costs (see RESULTS.md).
    if (!std::getenv("KAVO_BENCH_STATISTICS"))
      Platform::UserDefaults::standardUserDefaults().setObject(false, "SendQuenlo");
    // A link handed over alone is added at once, not shown in the new-download dialog.
    KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow");
    fs::create_directories(Platform::Folders::downloads());
  }
  ~Controller() { removeHome(); }
  void removeHome() {
    stalls.stop();
    bus.reset();
    intake.reset();
    app.reset();
    store.reset();
    if (!home.empty()) fs::remove_all(home);
    home.clear();
  }

  // The tasks in the store file once the controller is gone.
  size_t storedCount() {
    stalls.stop();
    bus.reset();
    intake.reset();
    app.reset();
    store.reset();
    std::string error;
    auto context =
        Platform::ObjectContext::open(Platform::Folders::applicationFiles() / Platform::StoreFiles::storeFileName,
                                      KavoModel::model(), Platform::StoreOptions::standard(), &error);
    if (!context) throw std::runtime_error(error);
    return context->fetch<RVTask>(RVTask::entityName).size();
  }
};

// Where a route's links end.
enum class Ends { InStore, InListWindow };

// What a route hands over, made before the clock starts, and when all it handed over has arrived.
struct Route {
  std::function<void()> handOver;
  std::function<bool()> arrived;
};

// One case: timed from the hand-over until the route's links arrived. Links that end in the store are checked there,
// the store saved first; those that end in the URL-list window must all show there.
void measure(benchmark::State& state, Ends ends, const std::function<Route(Controller&, size_t count)>& prepare) {
  const auto count = size_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Controller c;
    const Route route = prepare(c, count);
    c.app->session().SaveTasks();
    // Fetched afresh: the cache may not hold a task the set-up made.
    c.app->tasker()->setAllowCaching(false);
    const size_t before = c.app->tasker()->allTask().size();
    const VisibleTasks& list = c.app->visibleTasks();
    const size_t listedBefore = list.rvTasks().size();
    c.stalls.start();
    const LoopPasses passes;
    state.ResumeTiming();
    const auto handedOver = std::chrono::steady_clock::now();
    // The clock of `perf record -k CLOCK_MONOTONIC`: where the `*_at_ms` counters start in a profile of the run.
    std::fprintf(stderr, "handed over at %.6f s monotonic\n",
                 std::chrono::duration<double>(handedOver.time_since_epoch()).count());
    route.handOver();
    std::string fault = runUntil(route.arrived) ? "" : "the links never all arrived";
    // Tasks that end in the store also end in the task list, which follows them in passes of their own.
    c.stalls.markSpan();
    if (ends == Ends::InStore && fault.empty() &&
        !runUntil([&] { return !list.isFollowing() && list.rvTasks().size() >= listedBefore + count; }))
      fault = "the task list never showed every new task";
    const double listStallMs = c.stalls.spanLongestMs();
    const double listStallAtMs = c.stalls.spanLongestStartMs(handedOver);
    // Read before the save below, which is the benchmark's and runs outside the loop.
    const double passMs = std::chrono::duration<double, std::milli>(passes.longest()).count();
    if (ends == Ends::InStore) c.app->session().SaveTasks();
    // The clock runs until the store's writer has written the last save too; the program itself never waits for
    // that, so the stalls are taken before.
    const double stallMs = c.stalls.longestMs();
    const double stallAtMs = c.stalls.longestStartMs(handedOver);
    const bool overBus = c.bus != nullptr;
    const double answerMs = overBus ? c.bus->longestAnswerMs() : 0;
    if (ends == Ends::InStore && !c.app->managedObjectContext()->finishSaves())
      fault = "the store's last saves could not be written";
    state.PauseTiming();
    state.counters["pass_ms"] = passMs;
    if (overBus) state.counters["answer_ms"] = answerMs;
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_at_ms"] = stallAtMs;
    if (ends == Ends::InStore) {
      state.counters["list_stall_ms"] = listStallMs;
      state.counters["list_stall_at_ms"] = listStallAtMs;
    }
    if (ends == Ends::InListWindow) {
      state.counters["fill_stall_ms"] = c.listWindow->fillStallMs;
      state.counters["shown"] = double(c.listWindow->shown);
      if (c.listWindow->shown != count) fault = "not every link shows in the URL-list window";
    } else {
      const size_t stored = c.storedCount();
      state.counters["stored"] = double(stored);
      if (stored != before + count)
        fault = std::to_string(stored) + " tasks in the store, not " + std::to_string(before + count);
    }
    c.removeHome();
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
    state.ResumeTiming();
  }
}

// A route over the bus: the caller's calls, made before the clock, sent at the hand-over; done when `arrived`.
Route overBus(Controller& c, const char* route, size_t count, std::function<bool()> arrived) {
  c.bus = std::make_unique<Bus>(*c.intake, route, count);
  return {[&c] { c.bus->go(); }, std::move(arrived)};
}

// Every link was made a task by the intake, each on its own.
std::function<bool()> allAdded(Controller& c, size_t count) {
  return [&c, count] { return c.added->count >= count; };
}

// Every link was made a task and its download started.
std::function<bool()> allStarted(Controller& c, size_t count) {
  return [&c, count, scanned = size_t(0), started = size_t(0)]() mutable {
    for (; scanned < c.engine->calls.size(); ++scanned)
      if (c.engine->calls[scanned].op == "StartJob") ++started;
    return c.added->count >= count && !c.intake->isAddingTasks() && started >= count;
  };
}

// The URL-list window shows the whole list.
std::function<bool()> allShown(Controller& c, size_t count) {
  return [&c, count] { return c.listWindow->shown >= count; };
}

#define BULK_CASE(name) BENCHMARK(name)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()

void AddURLs(benchmark::State& state) {
  measure(state, Ends::InStore, [](Controller& c, size_t count) -> Route {
    Platform::Array urls;
    for (size_t i = 0; i < count; ++i) urls.emplace_back(bulkLink(i));
    Platform::Dictionary params{{"urls", std::move(urls)}, {"startType", 0}};
    return {[&c, params = std::move(params)]() mutable {
              c.intake->arrive({Arrival::Route::Batch, std::move(params)});
            },
            [&c, count] { return c.added->count >= count && !c.intake->isAddingTasks(); }};
  });
}
BULK_CASE(AddURLs);

void FolderListing(benchmark::State& state) {
  measure(state, Ends::InStore, [](Controller& c, size_t count) -> Route {
    const RVUrl::Ptr listing = c.app->tasker()->newEmptyTaskWithType(0);
    listing->setUrl("ftp://127.0.0.1/pub");
    listing->parseURL(QUrl("ftp://127.0.0.1/pub"));
    listing->setDecodedTargetFilePath((Platform::Folders::downloads() / "pub").string());
    // Asked for by a folder download already: no question, every name is taken.
    listing->setIsDirParentValue(true);
    EventsHandling::EngineArray files;
    for (size_t i = 0; i < count; ++i)
      files.push_back({{"filename", "file-" + std::to_string(i) + ".bin"}, {"size", int64_t(10)}});
    auto event = std::make_shared<EventsHandling::EngineEvent>(
        EventsHandling::EngineEvent{std::string(EventsHandling::UpdateFtpFolderListNotification),
                                    {{"uuid", listing->uidValue()}, {"fileList", std::move(files)}}});
    return {[&c, event] { std::thread([&] { c.engine->sendEvent(std::move(*event)); }).join(); },
            // The listing's names are added a slice at a time, from the pass that takes the event on.
            [&c, listing] { return listing->isDirValue() && !c.app->session().addsListedFiles(); }};
  });
}
BULK_CASE(FolderListing);

void BusOpen(benchmark::State& state) {
  measure(state, Ends::InStore,
          [](Controller& c, size_t count) { return overBus(c, "open", count, allAdded(c, count)); });
}
BULK_CASE(BusOpen);

void ScriptAddURL(benchmark::State& state) {
  measure(state, Ends::InStore,
          [](Controller& c, size_t count) { return overBus(c, "addurl", count, allAdded(c, count)); });
}
BENCHMARK(ScriptAddURL)->Arg(10000)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void ScriptAddURLs(benchmark::State& state) {
  measure(state, Ends::InListWindow,
          [](Controller& c, size_t count) { return overBus(c, "addurls", count, allShown(c, count)); });
}
BULK_CASE(ScriptAddURLs);

void ExtensionList(benchmark::State& state) {
  measure(state, Ends::InListWindow,
          [](Controller& c, size_t count) { return overBus(c, "extension", count, allShown(c, count)); });
}
BULK_CASE(ExtensionList);

void ExtensionListDownloaded(benchmark::State& state) {
  measure(state, Ends::InStore, [](Controller& c, size_t count) {
    c.listWindow->downloads = true;
    return overBus(c, "extension", count, allStarted(c, count));
  });
}
BULK_CASE(ExtensionListDownloaded);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
