// The task list with 10,000 tasks in mixed states and tags, fed by a launched controller's filter and search (on
// the tests' recording engine, in a scratch home), shown in a plain window on the offscreen platform. Prints
// list_shown_ms (the visible tasks handed over until the list has painted), filter_ms_max (a state filter switch
// until the list has repainted), search_ms_max (one more character in the search field until the list has
// repainted), scroll_frame_ms_p95 (one page scrolled and painted) and rss_mib. Then the longest pass of the main
// loop within two seconds of each of the changes that rebuild the list (pass_ms_<change>: the change itself is one
// pass, the rebuild and whatever it defers are the others), by the clock and by the main thread's processor time,
// and the change's own pass alone (change_ms, change_cpu_ms); and the same for the windows that follow the running
// tasks (the speed graph's sample, the compact window). While a tenth of the tasks download, a round of progress
// reports (one per downloading task, as the engine sends each second) and the list's rows each round repainted:
// download_rows (downloading rows shown), rows_repainted_max (rows a round repainted), other_rows_repainted (rows
// repainted that had no report, over every round), paints_per_row_max, whole_list_paints.
// `--tasks=N` seeds N tasks instead; with a folder as the other argument it also saves the window there as
// tasklist.png. The scratch home goes to $KAVO_BENCH_DIR, else the temporary folder.

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Main/FaceWiring.h"
#include "App/Main/IntakeWiring.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "FakeEngine.h"
#include "FakeKeyring.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Program/WindowCommands.h"
#include "RavlinCore/EngineEventNames.h"
#include "SeededHome.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskCommands.h"
#include "support/ui/RowPaints.h"

namespace fs = std::filesystem;

namespace {

constexpr int tagCount = 8;

// The main window's controller as the controller's window side, timing each showing of the list to its first full
// paint.
class TimedWindows : public KavoMainWindowController {
 public:
  using KavoMainWindowController::KavoMainWindowController;
  double lastShownMs = 0;

  QAbstractScrollArea* listView() const {
    return taskManager() ? qobject_cast<QAbstractScrollArea*>(taskManager()->view()) : nullptr;
  }
  void visibleTasksChanged() override {
    QElapsedTimer clock;
    clock.start();
    KavoMainWindowController::visibleTasksChanged();
    if (QAbstractScrollArea* view = listView()) view->viewport()->repaint();
    lastShownMs = double(clock.nsecsElapsed()) / 1e6;
  }
};

// States as a busy list has them, with speeds for the running ones.
void mixStates(const std::vector<RVTask::Ptr>& tasks) {
  static const int states[] = {9, 9, 9, 9, 2, 5, 6, 7, 8, 14};
  for (size_t i = 0; i < tasks.size(); ++i) {
    const int state = states[i % std::size(states)];
    tasks[i]->setStateValue(state);
    tasks[i]->setLoadSpeedValue(state == 2 ? int64_t(100'000 + i) : 0);
    if (state != 9) tasks[i]->setPriorityValue(uint32_t(i));
  }
}

double rssMib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double msSince(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The main thread's processor time: what the pass itself spent, which a busy machine does not stretch.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Pass {
  double ms = 0;
  // When it began, on the clock of `perf record -k CLOCK_MONOTONIC`.
  double startS = 0;
  // The longest pass by processor time, which may be another pass.
  double cpuMs = 0;
  // The change's own pass, by the clock and by processor time.
  double changeMs = 0;
  double changeCpuMs = 0;
};

// The longest pass of the main loop from `change` (one pass of its own) until two seconds later: long enough for
// the deferred rebuilds it asks for (a second at most) to be done.
Pass longestPass(const std::function<void()>& change) {
  Pass longest;
  const auto timed = [&](const std::function<void()>& pass) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    pass();
    longest.cpuMs = std::max(longest.cpuMs, threadCpuMs() - cpuStart);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > longest.ms) {
      longest.ms = ms;
      longest.startS = std::chrono::duration<double>(start.time_since_epoch()).count();
    }
    return ms;
  };
  const double cpuBefore = threadCpuMs();
  longest.changeMs = timed(change);
  longest.changeCpuMs = threadCpuMs() - cpuBefore;
  QElapsedTimer window;
  window.start();
  while (window.elapsed() < 2000)
    if (timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents); }) < 1) QThread::usleep(500);
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int taskCount = 10000;
  const char* pictures = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--tasks=", 0) == 0)
      taskCount = std::stoi(arg.substr(8));
    else
      pictures = argv[i];
  }
  const fs::path home = SeededHome::make("tasklist_bench", taskCount, tagCount);

  // Made first, as the program makes it; it ends after its controller.
  KavoMainWindow mainWindow;
  AppEnvironment environment;
  const auto engine = std::make_shared<AppTests::FakeEngine>();
  environment.engine = engine;
  environment.keyring = std::make_shared<AppTests::FakeKeyring>();
  auto store = std::make_unique<TaskStore>(*engine);
  LoggingPrompt storeAlerts;
  if (!store->lockAndOpen(storeAlerts)) {
    std::fprintf(stderr, "the store did not open\n");
    return 1;
  }
  auto app = std::make_unique<AppDelegate>(*store, std::move(environment));
  auto intake = std::make_unique<UrlIntake>(intakePartsOf(*store, *app));
  connectIntake(*app, *intake);
  auto windows = std::make_unique<TimedWindows>(
      mainWindow, KavoMainWindowController::Faces{taskListFaceOf(*app), tagPanelFaceOf(*app), mainWindowFaceOf(*app),
                                                  companionFaceOf(*app), *intake});
  connectWindowCommands(*app, *intake, *windows, windows.get());
  app->launch();
  if (!windows->window() || !windows->listView()) {
    std::fprintf(stderr, "the controller or its window did not start\n");
    return 1;
  }
  mixStates(app->visibleTasks().rvTasks());
  windows->window()->resize(900, 900);
  windows->window()->show();
  QApplication::processEvents();

  // The first showing: an empty list, then every task.
  app->visibleTasks().loadTasks({});
  windows->visibleTasksChanged();
  app->visibleTasks().applyFilter(0);
  const double listShown = windows->lastShownMs;

  double filterMax = 0;
  for (int round = 0; round < 3; ++round)
    for (int filter : {1, 2, 3, 4, 0}) {
      QElapsedTimer clock;
      clock.start();
      app->visibleTasks().applyFilter(filter);
      filterMax = std::max(filterMax, msSince(clock));
    }

  double searchMax = 0;
  const std::string typed = "archive-4242.";
  for (size_t length = 1; length <= typed.size(); ++length) {
    windows->window()->searchText()->setText(QString::fromStdString(typed.substr(0, length)));
    QElapsedTimer clock;
    clock.start();
    app->visibleTasks().searchAction();
    searchMax = std::max(searchMax, msSince(clock));
  }
  windows->window()->searchText()->clear();
  app->visibleTasks().searchAction();

  std::vector<double> frames;
  QAbstractScrollArea* list = windows->listView();
  QScrollBar* bar = list->verticalScrollBar();
  for (int frame = 0; frame < 300 && bar->value() < bar->maximum(); ++frame) {
    QElapsedTimer clock;
    clock.start();
    bar->setValue(bar->value() + bar->pageStep());
    list->viewport()->repaint();
    frames.push_back(msSince(clock));
  }
  std::sort(frames.begin(), frames.end());
  const double scrollP95 = frames.empty() ? 0 : frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];

  if (pictures) {
    bar->setValue(0);
    QDir().mkpath(QString::fromLocal8Bit(pictures));
    windows->window()->grab().save(QDir(QString::fromLocal8Bit(pictures)).filePath(QStringLiteral("tasklist.png")));
  }

  // While downloads run: rounds of progress reports for the downloading tasks the list shows, handed over from
  // another thread as the engine does, and the rows each round repainted.
  bar->setValue(0);
  QApplication::processEvents();
  auto* itemView = qobject_cast<QAbstractItemView*>(list);
  if (!itemView) {
    std::fprintf(stderr, "the task list is not an item view\n");
    return 1;
  }
  const auto uidOfRow = [&](int row) { return app->visibleTasks().rvVisibleTasks().at(size_t(row))->uidValue(); };
  std::vector<uint32_t> downloading;
  // Each report adds a second to the task's time: the check that every report was handled.
  std::map<uint32_t, int64_t> secondsBefore;
  constexpr int64_t rounds = 5;
  int rowsRepaintedMax = 0;
  int otherRowsRepainted = 0;
  int paintsPerRowMax = 0;
  int wholeListPaints = 0;
  {
    // Watching the list's paints only while the rounds run: the passes timed below pay nothing for it.
    TestSupport::RowPaints paints(*itemView, uidOfRow);
    for (const auto& [row, rect] : paints.shownRows())
      if (app->tasker()->taskWithUID(uidOfRow(row))->stateValue() == 2) downloading.push_back(uidOfRow(row));
    if (downloading.empty()) {
      std::fprintf(stderr, "no downloading task is shown at the top of the list\n");
      return 1;
    }
    for (uint32_t uid : downloading) secondsBefore[uid] = app->tasker()->taskWithUID(uid)->elapsedTimeSecValue();
    for (int64_t round = 1; round <= rounds; ++round) {
      paints.painted.clear();
      std::thread([&] {
        for (uint32_t uid : downloading)
          engine->sendEvent({std::string(EventsHandling::UpdateJobProgressNotification),
                             {{"uuid", uid}, {"loaded", round * 100'000}}});
      }).join();
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 200) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(1000);
      }
      rowsRepaintedMax = std::max(rowsRepaintedMax, int(paints.painted.size()));
      for (const auto& [uid, count] : paints.painted) {
        paintsPerRowMax = std::max(paintsPerRowMax, count);
        if (std::find(downloading.begin(), downloading.end(), uid) == downloading.end()) ++otherRowsRepainted;
      }
    }
    wholeListPaints = paints.wholeList;
  }
  for (uint32_t uid : downloading)
    if (app->tasker()->taskWithUID(uid)->elapsedTimeSecValue() != secondsBefore[uid] + rounds) {
      std::fprintf(stderr, "the progress reports of task %u were not all handled\n", uid);
      return 1;
    }

  // The changes that rebuild the list, each on the whole list with two tasks selected where it acts on a selection.
  std::unique_ptr<TaskListFace> face = taskListFaceOf(*app);
  VisibleTasks& rows = app->visibleTasks();
  const auto selectTwo = [&] {
    const std::vector<RVTask::Ptr>& shown = rows.rvVisibleTasks();
    std::vector<uint32_t> uids = {shown[shown.size() / 3]->uidValue(), shown[shown.size() / 2]->uidValue()};
    app->viewState().setSelectedTasksUids(uids);
    return uids;
  };
  std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"filter", [&] { windows->setStateFilterControl(4); }},
      {"filter_back", [&] { windows->setStateFilterControl(0); }},
      {"sort",
       [&] {
         // What the sort menu does.
         rows.setSortString("fileSize");
         rows.setSortAsk(false);
         rows.followNewTasks();
       }},
      {"tags",
       [&] {
         app->tagger()->setSelectedTags({app->tagger()->tagWithName("Tag 1", false)});
         app->selectedTagsChanged(app->tagger()->selectedTags());
       }},
      {"tags_none",
       [&] {
         app->tagger()->setSelectedTags({});
         app->selectedTagsChanged({});
       }},
      {"priority", [&] { TaskCommands::menuPriorUp(*face, selectTwo()); }},
      {"top",
       [&] {
         selectTwo();
         face->moveSelectedTasksTo(true);
       }},
      {"bottom",
       [&] {
         selectTwo();
         face->moveSelectedTasksTo(false);
       }},
      {"start", [&] { TaskCommands::menuStartAction(*face, selectTwo()); }},
      {"stop", [&] { TaskCommands::menuStopAction(*face, selectTwo()); }},
      {"delete", [&] { TaskCommands::menuDeleteAction(*face, selectTwo(), false, true); }},
      {"one_link",
       [&] {
         intake->addTaskHandler({{"url", Platform::Value(std::string("http://127.0.0.1/one/added.bin"))}});
       }},
      {"search_in_force",
       [&] {
         app->viewState().setSearchString("archive-4242.");
         windows->setStateFilterControl(1);
       }},
      {"search_cleared",
       [&] {
         app->viewState().setSearchString({});
         windows->setStateFilterControl(0);
       }},
      // The list model's reset alone: every visible row handed to the list again, and the list repainted.
      {"list_reset", [&] { windows->visibleTasksChanged(); }},
      // The windows that follow the running tasks, while a tenth of the tasks download and the rest sit: the speed
      // graph's sample of each second, the compact window shown (its list built), and its rebuild after a task
      // started or stopped.
      {"speed_tick", [&] { windows->commands()->speedWindow().speedUpdate(); }},
      {"compact_window", [&] { windows->showCompactWindow(); }},
      {"compact_rebuild", [&] { windows->compactInitView(); }},
  };
  Platform::UserDefaults::standardUserDefaults().setObject(true, "dontShowAgainDeleteMess");
  std::vector<std::pair<std::string, Pass>> passes;
  for (const auto& [name, change] : changes) passes.emplace_back(name, longestPass(change));

  std::printf("tasks=%d shown_rows=%zu active=%zu\n", taskCount, app->visibleTasks().rvVisibleTasks().size(),
              app->tasker()->activeTasks().size());
  std::printf("list_shown_ms=%.2f\nfilter_ms_max=%.2f\nsearch_ms_max=%.2f\nscroll_frame_ms_p95=%.2f\nrss_mib=%.1f\n",
              listShown, filterMax, searchMax, scrollP95, rssMib());
  std::printf(
      "download_rows=%zu rows_repainted_max=%d other_rows_repainted=%d paints_per_row_max=%d "
      "whole_list_paints=%d\n",
      downloading.size(), rowsRepaintedMax, otherRowsRepainted, paintsPerRowMax, wholeListPaints);
  for (const auto& [name, pass] : passes)
    std::printf("pass_ms_%s=%.2f (at %.6f s monotonic) pass_cpu_ms=%.2f change_ms=%.2f change_cpu_ms=%.2f\n",
                name.c_str(), pass.ms, pass.startS, pass.cpuMs, pass.changeMs, pass.changeCpuMs);
  // The windows go first, then the intake, then the controller.
  windows.reset();
  intake.reset();
  app.reset();
  store.reset();
  fs::remove_all(home);
  return 0;
}
