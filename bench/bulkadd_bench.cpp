// Adding in bulk to a heavy user's store: 10,000 URL tasks (each in one of 8 tags) in a launched controller on the
// tests' recording engine, in a scratch home. Measures, each from a fresh store, the total time of
// - AddURLs: a list of links handed to the batch adder (what the URL-list window sends), until the last one is
//   added and saved;
// - FolderListing: an FTP folder's listing of that many files, each made a task.
// Beside the time, the longest stall of the main loop: the longest wait of a short timer beyond its interval (what a
// window would not answer for). The scratch home's removal is not timed.
// Fails unless every link is a task in the store file afterwards. Usage counts are off unless KAVO_BENCH_STATISTICS
// is set. The scratch home goes to $KAVO_BENCH_DIR, else the temporary folder.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "App/AppDelegate.h"
#include "App/Intake/ArrivalNames.h"
#include "App/Intake/UrlIntake.h"
#include "App/Session/TaskSession.h"
#include "FakeEngine.h"
#include "FakeKeyring.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Folders.h"
#include "Platform/MainThread.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreFiles.h"
#include "Platform/UserDefaults.h"
#include "RavlinCore/EngineEventNames.h"
#include "SeededHome.h"

namespace fs = std::filesystem;

namespace {

constexpr int storedTasks = 10000;
constexpr int tagCount = 8;

struct Controller {
  fs::path home = SeededHome::make("bulkadd_bench", storedTasks, tagCount);
  std::shared_ptr<AppTests::FakeEngine> engine = std::make_shared<AppTests::FakeEngine>();
  std::unique_ptr<AppDelegate> app;
  std::unique_ptr<UrlIntake> intake;
  static constexpr std::chrono::milliseconds tick{5};
  std::unique_ptr<QTimer> ticker;
  std::chrono::steady_clock::time_point lastTick;
  std::chrono::steady_clock::duration longestStall{};

  Controller() {
    // The recording engine counts its job ids up from 1; the seeded tasks hold 100,000 to 109,999, which a real
    // engine would never hand out again.
    engine->ids.push_back(200000);
    AppEnvironment environment;
    environment.engine = engine;
    environment.keyring = std::make_shared<AppTests::FakeKeyring>();
    app = std::make_unique<AppDelegate>(std::move(environment));
    intake = std::make_unique<UrlIntake>(app->intakeTasks());
    if (!app->launch()) throw std::runtime_error("the controller did not start");
    // Usage counts off (the launch's consent question said yes): each new task's sender goes into one user-defaults
    // dictionary that is copied whole for every task, which would hide what adding itself costs (see RESULTS.md).
    if (!std::getenv("KAVO_BENCH_STATISTICS"))
      Platform::UserDefaults::standardUserDefaults().setObject(false, "SendQuenlo");
    fs::create_directories(Platform::Folders::downloads());
  }
  ~Controller() { removeHome(); }
  void removeHome() {
    ticker.reset();
    intake.reset();
    app.reset();
    if (!home.empty()) fs::remove_all(home);
    home.clear();
  }

  // Measures the main loop's stalls from now on.
  void watchStalls() {
    ticker = std::make_unique<QTimer>();
    ticker->setInterval(tick);
    lastTick = std::chrono::steady_clock::now();
    QObject::connect(ticker.get(), &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      longestStall = std::max(longestStall, now - lastTick - tick);
      lastTick = now;
    });
    ticker->start();
  }
  double longestStallMs() const { return std::chrono::duration<double, std::milli>(longestStall).count(); }

  // Runs the main loop until the condition holds; false when it did not within the limit.
  static bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(3600)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  // The main loop once through: what was posted to it so far has run.
  static void drain() {
    bool reached = false;
    Platform::MainThread::dispatch([&reached] { reached = true; });
    runUntil([&] { return reached; });
  }

  // The tasks in the store file once the controller is gone.
  size_t storedCount() {
    intake.reset();
    app.reset();
    std::string error;
    auto context =
        Platform::ObjectContext::open(Platform::Folders::applicationFiles() / Platform::StoreFiles::storeFileName,
                                      KavoModel::model(), Platform::StoreOptions::standard(), &error);
    if (!context) throw std::runtime_error(error);
    return context->fetch<RVTask>(RVTask::entityName).size();
  }
};

void AddURLs(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Controller c;
    Platform::Array urls;
    for (size_t i = 0; i < count; ++i)
      urls.emplace_back("http://127.0.0.1/bulk/" + std::to_string(i / 1000) + "/file-" + std::to_string(i) + ".bin");
    Platform::Dictionary params{{"urls", std::move(urls)}, {"startType", 0}};
    c.watchStalls();
    state.ResumeTiming();
    Platform::NotificationCenter::defaultCenter().postNotificationName(KavoAddedNewDownloadTasksNotification, nullptr,
                                                                       std::move(params));
    Controller::drain();
    if (!Controller::runUntil([&] { return !c.intake->isAddingTasks(); })) state.SkipWithError("the batch never ended");
    c.app->session().SaveTasks();
    state.PauseTiming();
    state.counters["stall_ms"] = c.longestStallMs();
    const size_t stored = c.storedCount();
    state.counters["stored"] = double(stored);
    if (stored != storedTasks + count) state.SkipWithError("not every link is a task in the store");
    c.removeHome();
    state.ResumeTiming();
  }
}
BENCHMARK(AddURLs)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void FolderListing(benchmark::State& state) {
  const auto count = size_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Controller c;
    const RVUrl::Ptr listing = c.app->tasker()->newEmptyTaskWithType(0);
    listing->setUrl("ftp://127.0.0.1/pub");
    listing->parseURL(QUrl("ftp://127.0.0.1/pub"));
    listing->setDecodedTargetFilePath((Platform::Folders::downloads() / "pub").string());
    // Asked for by a folder download already: no question, every name is taken.
    listing->setIsDirParentValue(true);
    c.app->session().SaveTasks();
    EventsHandling::EngineArray files;
    for (size_t i = 0; i < count; ++i)
      files.push_back({{"filename", "file-" + std::to_string(i) + ".bin"}, {"size", int64_t(10)}});
    EventsHandling::EngineEvent event{std::string(EventsHandling::UpdateFtpFolderListNotification),
                                      {{"uuid", listing->uidValue()}, {"fileList", std::move(files)}}};
    c.watchStalls();
    state.ResumeTiming();
    std::thread([&] { c.engine->sendEvent(std::move(event)); }).join();
    // The listing's names are added a slice at a time, from the pass that takes the event on.
    if (!Controller::runUntil([&] { return listing->isDirValue() && !c.app->session().addsListedFiles(); }))
      state.SkipWithError("the listing never ended");
    state.PauseTiming();
    state.counters["stall_ms"] = c.longestStallMs();
    const size_t stored = c.storedCount();
    state.counters["stored"] = double(stored);
    if (stored != storedTasks + 1 + count) state.SkipWithError("not every listed file is a task in the store");
    c.removeHome();
    state.ResumeTiming();
  }
}
BENCHMARK(FolderListing)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
