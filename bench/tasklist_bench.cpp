// The task list with 10,000 tasks in mixed states and tags, fed by a launched controller's filter and search (on
// the tests' recording engine, in a scratch home), shown in a plain window on the offscreen platform. Prints
// list_shown_ms (the visible tasks handed over until the list has painted), filter_ms_max (a state filter switch
// until the list has repainted), search_ms_max (one more character in the search field until the list has
// repainted), scroll_frame_ms_p95 (one page scrolled and painted) and rss_mib. With a folder as the only argument
// it also saves the window there as tasklist.png. The scratch home goes to $KAVO_BENCH_DIR, else the temporary
// folder.

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "App/AppDelegate.h"
#include "App/AppDelegateFace.h"
#include "App/Intake/UrlIntake.h"
#include "App/TaskList/VisibleTasks.h"
#include "FakeEngine.h"
#include "FakeKeyring.h"
#include "Program/WindowCommands.h"
#include "SeededHome.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/MainWindowPanes.h"

namespace fs = std::filesystem;

namespace {

constexpr int taskCount = 10000;
constexpr int tagCount = 8;

// The main window's controller as the controller's window side, timing each showing of the list to its first full
// paint.
class TimedWindows : public KavoMainWindowController {
 public:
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const fs::path home = SeededHome::make("tasklist_bench", taskCount, tagCount);

  auto windows = std::make_shared<TimedWindows>();
  AppEnvironment environment;
  environment.engine = std::make_shared<AppTests::FakeEngine>();
  environment.keyring = std::make_shared<AppTests::FakeKeyring>();
  environment.windows = windows;
  auto app = std::make_unique<AppDelegate>(std::move(environment));
  UrlIntake intake(app->intakeTasks());
  windows->setDelegate(faceOf(*app, intake));
  connectWindowCommands(*app, intake, *windows, windows.get());
  if (!app->launch() || !windows->window() || !windows->listView()) {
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

  if (argc > 1) {
    bar->setValue(0);
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    windows->window()->grab().save(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("tasklist.png")));
  }

  std::printf("tasks=%d shown_rows=%zu\n", taskCount, app->visibleTasks().rvVisibleTasks().size());
  std::printf("list_shown_ms=%.2f\nfilter_ms_max=%.2f\nsearch_ms_max=%.2f\nscroll_frame_ms_p95=%.2f\nrss_mib=%.1f\n",
              listShown, filterMax, searchMax, scrollP95, rssMib());
  app.reset();
  fs::remove_all(home);
  return 0;
}
