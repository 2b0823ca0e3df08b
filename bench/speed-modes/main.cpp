// Whether the speed limits hold for real: the controller on the real engine and store, in a scratch home, against
// nginx on loopback, one download per case, the local time set by the benchmark. Prints a Markdown table.
//
// Each limited case is measured over the engine's progress reports from 2 s to 12 s after the download started:
// the mean rate must be within 3 % of the limit; the worst one-second rate is shown beside it. A case whose limit
// does not apply must reach at least ten times the limit.

#include "App/AppDelegate.h"
#include "App/Engine/FacadeEngineOps.h"
#include "App/Intake/UrlIntake.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Main/IntakeWiring.h"
#include "App/Seams/LocalClock.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/Store/TaskStore.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/UserDefaults.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int limitKilobytes = 500;
constexpr double limitBytes = limitKilobytes * 1000.0;
constexpr uint64_t fileSize = 256ull << 20;
constexpr auto measureFrom = 2s;
constexpr auto measureTo = 12s;

Platform::Date localTime(int day, int hour, int minute, int second = 0) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = day;  // 15 December 2026 is a Tuesday
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::time_point_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::from_time_t(std::mktime(&local)));
}
constexpr int tuesday = 15;

// The main window as far as the benchmark needs it: each row refresh (one per progress report, followed from the
// session) noted with the task's loaded bytes.
struct BenchWindows {
  std::function<void(uint32_t)> refreshed;
};

// The local time the speed limits read: each case's own hour, running on from the case's start.
class CaseClock : public LocalClock {
 public:
  Clock::time_point start = Clock::now();
  Platform::Date startsAt = localTime(tuesday, 10, 0);
  Platform::Date now() const override {
    return startsAt + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }
};

struct Sample {
  double seconds;
  int64_t loaded;
};

struct Case {
  std::string name;
  bool limited;  // else: the limit must not apply
  std::function<void(AppDelegate&)> setUp;
  Platform::Date startsAt = localTime(tuesday, 10, 0);
  bool perTask = false;
  bool windowEdge = false;
};

void runLoopFor(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Mean rate between the first sample at or after `from` and the last at or before `to`; the worst second in it.
struct Rates {
  double mean = 0;
  double worst = 0;  // the one-second rate farthest from the limit
  double seconds = 0;
};

Rates measure(const std::vector<Sample>& samples, double from, double to) {
  Rates rates;
  const Sample* first = nullptr;
  const Sample* last = nullptr;
  for (const Sample& s : samples) {
    if (s.seconds >= from && !first) first = &s;
    if (s.seconds <= to) last = &s;
  }
  if (!first || !last || last->seconds <= first->seconds) return rates;
  rates.seconds = last->seconds - first->seconds;
  rates.mean = double(last->loaded - first->loaded) / rates.seconds;
  rates.worst = rates.mean;
  for (const Sample* s = first; s < last; ++s) {
    const double rate = double(s[1].loaded - s[0].loaded) / (s[1].seconds - s[0].seconds);
    if (std::abs(rate - limitBytes) > std::abs(rates.worst - limitBytes)) rates.worst = rate;
  }
  return rates;
}

void setWindow(bool on, bool tuesdayOn) {
  Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
  Platform::Array days(7, true);
  days[2] = tuesdayOn;
  settings["AutoSpeedLimitationValue"] = limitKilobytes;
  settings["SchedulerSpeedLimitEnable"] = on;
  settings["SpeedLimitWeekDays"] = days;
  settings["SpeedLimitStartTime"] = localTime(1, 9, 0);
  settings["SpeedLimitStopTime"] = localTime(1, 17, 0);
  KavoSettingsSingleton::save();
}

}  // namespace

int main(int argc, char** argv) {
  TestSupport::TempDir home{"speed-modes"};
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.pathOf(".config").c_str(), 1);
  setenv("XDG_DATA_HOME", home.pathOf(".local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", home.pathOf(".local/state").c_str(), 1);
  setenv("XDG_CACHE_HOME", home.pathOf(".cache").c_str(), 1);
  home.makeDir("Downloads");
  QCoreApplication application(argc, argv);
  Platform::UserDefaults::setStandardFile(Platform::UserDefaults::fileForDomain("com.tarvex.Kavo3"));

  TestSupport::NginxPeer nginx;
  nginx.putRandomFile("a.bin", fileSize, 7);

  auto windows = std::make_shared<BenchWindows>();
  AppEnvironment environment;
  environment.engine = std::make_shared<FacadeEngineOps>();
  const auto clock = std::make_shared<CaseClock>();
  environment.clock = clock;
  TaskStore store(*environment.engine);
  LoggingPrompt storeAlerts;
  if (!store.lockAndOpen(storeAlerts)) {
    std::fprintf(stderr, "speed-modes: the store did not open\n");
    return 1;
  }
  AppDelegate app(store, environment);
  QObject::connect(&app.session(), &TaskSession::taskChanged, &app.session(), [windows](uint32_t uid) {
    if (windows->refreshed) windows->refreshed(uid);
  });
  // Progress comes once per pass of the engine's events, for every task it moved.
  QObject::connect(&app.session(), &TaskSession::tasksProgressed, &app.session(),
                   [windows](const std::vector<uint32_t>& uids) {
                     for (uint32_t uid : uids)
                       if (windows->refreshed) windows->refreshed(uid);
                   });
  UrlIntake intake(intakePartsOf(store, app));
  connectIntake(app, intake);
  app.launch();
  auto& defaults = Platform::UserDefaults::standardUserDefaults();
  defaults.setObject(limitKilobytes, "BandLimitationValue");

  const std::vector<Case> cases = {
      {"unlimited", false, [](AppDelegate& a) { setWindow(false, true), a.speed().unlimSpeed(); }},
      {"manual", true, [](AppDelegate& a) { setWindow(false, true), a.speed().limitSpeed(); }},
      {"automatic, inside the window", true, [](AppDelegate& a) { setWindow(true, true), a.speed().autoSpeed(); }},
      {"automatic, outside the window", false, [](AppDelegate& a) { setWindow(true, true), a.speed().autoSpeed(); },
       localTime(tuesday, 18, 0)},
      {"automatic, today switched off", false, [](AppDelegate& a) { setWindow(true, false), a.speed().autoSpeed(); }},
      {"automatic, the window ends 4 s in", true, [](AppDelegate& a) { setWindow(true, true), a.speed().autoSpeed(); },
       localTime(tuesday, 16, 59, 56), false, true},
      {"per-task limit from the menu, global unlimited", true,
       [](AppDelegate& a) { setWindow(false, true), a.speed().unlimSpeed(); }, localTime(tuesday, 10, 0), true},
  };

  std::printf("| Case | limit | mean, 2-12 s | off by | worst second | verdict |\n|---|---|---|---|---|---|\n");
  bool allMet = true;
  int number = 0;
  for (const Case& c : cases) {
    clock->startsAt = c.startsAt;
    clock->start = Clock::now();
    c.setUp(app);
    // The timer restarts as the preferences do when they close: its ticks come at 0, 15, 30 s of the case.
    app.speed().initSpeedSheduler();
    runLoopFor(200ms);

    std::vector<Sample> samples;
    uint32_t uid = 0;
    windows->refreshed = [&](uint32_t refreshedUid) {
      if (refreshedUid != uid || !app.tasker()) return;
      if (const RVTask::Ptr task = app.tasker()->taskWithUID(uid))
        samples.push_back(
            {std::chrono::duration<double>(Clock::now() - clock->start).count(), task->loadedSizeValue()});
    };
    clock->start = Clock::now();
    clock->startsAt = c.startsAt;
    const std::string url = nginx.httpUrl("/a.bin") + "?case=" + std::to_string(++number);
    Platform::Dictionary params{{"url", url}, {"filename", "case" + std::to_string(number) + ".bin"}};
    // A task limited from its menu is added stopped and started once limited: on loopback the whole file would
    // be in before the first second otherwise.
    if (c.perTask) params["startType"] = 0;
    const std::optional<uint32_t> added = intake.addTaskNOWindows(params);
    if (!added) {
      std::fprintf(stderr, "speed-modes: %s: not added\n", c.name.c_str());
      return 1;
    }
    uid = *added;
    if (c.perTask) {
      app.viewState().setSelectedTasksUids({uid});
      app.speed().changeDownloadSpeedLimitForTask(limitKilobytes);
      app.engine().StartJob(uid);
    }
    const auto runFor = c.windowEdge ? 20s : c.limited ? measureTo + 1s : 8s;
    const auto end = Clock::now() + runFor;
    double finishedAt = -1;
    while (Clock::now() < end && finishedAt < 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (const RVTask::Ptr task = app.tasker()->taskWithUID(uid); task && task->stateValue() == 9) {
        finishedAt = std::chrono::duration<double>(Clock::now() - clock->start).count();
        samples.push_back({finishedAt, int64_t(fileSize)});
      }
    }
    app.engine().StopJob(uid);
    windows->refreshed = nullptr;
    runLoopFor(500ms);
    // 256 MiB a case: the scratch home keeps none of them.
    for (const char* suffix : {".bin", ".bin.kavo"})
      std::filesystem::remove_all(home.pathOf("Downloads/case" + std::to_string(number) + suffix));

    const double to = c.windowEdge ? 14.0 : std::chrono::duration<double>(measureTo).count();
    const Rates rates = measure(samples, std::chrono::duration<double>(measureFrom).count(), to);
    char line[512];
    if (c.limited) {
      const double off = (rates.mean - limitBytes) / limitBytes * 100;
      const bool met = rates.seconds >= 8 && std::abs(off) <= 3;
      allMet = allMet && met;
      std::snprintf(line, sizeof line, "| %s | %d KB/s | %.1f KB/s over %.1f s | %+.2f %% | %.1f KB/s | %s |",
                    c.name.c_str(), limitKilobytes, rates.mean / 1000, rates.seconds, off, rates.worst / 1000,
                    met ? "met" : "NOT met");
      std::printf("%s\n", line);
      if (c.windowEdge) {
        // When the rate left the limit: the first report of more than twice the limit; from the report before
        // it to the end, the rest of the file.
        // Reports that add nothing (the row refreshes of the completion) would make zero-length intervals.
        samples.erase(std::unique(samples.begin(), samples.end(),
                                  [](const Sample& a, const Sample& b) { return a.loaded == b.loaded; }),
                      samples.end());
        size_t fast = 1;
        while (fast < samples.size() && (samples[fast].loaded - samples[fast - 1].loaded) /
                                                (samples[fast].seconds - samples[fast - 1].seconds) <=
                                            2 * limitBytes)
          ++fast;
        double lifted = -1, after = 0;
        if (fast < samples.size()) {
          const Sample& before = samples[fast - 1];
          lifted = samples[fast].seconds;
          after = (samples.back().loaded - before.loaded) / (samples.back().seconds - before.seconds);
        }
        const bool liftMet = lifted >= 14 && lifted <= 17 && after >= 10 * limitBytes;
        allMet = allMet && liftMet;
        std::printf("| ... after the next tick (15 s) | none | %.1f MB/s, the first fast report at %.1f s | | | %s |\n",
                    after / 1e6, lifted, liftMet ? "met" : "NOT met");
      }
    } else {
      // The whole file from the add to its completion.
      const double mean = finishedAt > 0 ? double(fileSize) / finishedAt : 0;
      const bool met = mean >= 10 * limitBytes;
      allMet = allMet && met;
      std::printf("| %s | none (10 x %d KB/s to reach) | %.1f MB/s (256 MiB in %.2f s) | | | %s |\n", c.name.c_str(),
                  limitKilobytes, mean / 1e6, finishedAt, met ? "met" : "NOT met");
    }
    std::fflush(stdout);
  }
  app.requestQuit(false);
  return allMet ? 0 : 2;
}
