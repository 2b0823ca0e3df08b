// When all downloads are done: the countdown to shut down, sleep or quit; the notice of each finished
// download; keeping the machine awake while tasks download.
#include "App/AppDelegate.h"

#include "App/Completion/CompletionCountdown.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/TaskLogTexts.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Debouncer.h"
#include "Platform/LocalizedStrings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>

using namespace std::chrono_literals;
using Action = CompletionCountdown::Action;

namespace {

constexpr auto notificationDelay = 100ms;
constexpr auto assertionDelay = 500ms;
// The user's setting: 0 shut down, 1 sleep, 2 quit.
constexpr int64_t settingShutdown = 0;
constexpr int64_t settingSleep = 1;
constexpr int64_t settingQuit = 2;

// Engine job states (GetJobState) in which a failed task's job comes back by itself: its last worker has just
// failed with retries left, it waits for its retry, or the retry is starting it again.
constexpr uint32_t jobRetryStates[] = {11, 7, 10};

// Work is left while a task downloads, waits for its turn or waits for a retry.
bool isWorkLeft(KavoTasker& tasker, EngineOps& engine)
{
    for (const RVTask::Ptr& task : tasker.allTask()) {
        const int state = task->stateValue();
        if (state == TaskState::downloading || state == TaskState::queued)
            return true;
        if (state != TaskState::resumableError)
            continue;
        try {
            const uint32_t job = engine.GetJobState(task->uidValue());
            if (std::find(std::begin(jobRetryStates), std::end(jobRetryStates), job) != std::end(jobRetryStates))
                return true;
        } catch (const std::exception& error) {
            KavoLogger::debug("GetJobState %u: %s", task->uidValue(), error.what());
        }
    }
    return false;
}

std::string countdownMessage(Action action, int secondsLeft)
{
    const char* key = action == Action::Shutdown ? "ShutdownAfterSeconds"
                      : action == Action::Sleep  ? "SleepAfterSeconds"
                                                 : "QuitAfterSeconds";
    return TaskLogTexts::formatted(Platform::localizedStringForKey(key), std::to_string(secondsLeft));
}

} // namespace

void AppDelegate::initCompletionActions()
{
    CompletionCountdown::World world;
    world.ticks = _environment.ticks.get();
    world.windows = _environment.windows.get();
    world.message = countdownMessage;
    world.workLeft = [this] { return _tasker && isWorkLeft(*_tasker, engine()); };
    world.perform = [this](Action action) {
        if (action == Action::Shutdown)
            desktop().shutdown();
        else if (action == Action::Sleep) {
            // Our own inhibitor would hold the suspend off.
            iompAssertionRelease();
            desktop().sleep();
        } else
            terminate();
    };
    _countdown = std::make_unique<CompletionCountdown>(std::move(world));
    _assertionDebouncer = std::make_unique<Platform::Debouncer>();
    _noticeContext = std::make_unique<QObject>();
    desktop().setNotificationActivated([this] { userNotificationCenterDidActivateNotification(); });
}

void AppDelegate::OnAllTasksCompleteAction()
{
    const Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    if (!Platform::lookup(settings, "AllTasksCompleteActionEnabled").toBool() || isWorkLeft(*_tasker, engine()))
        return;
    _countdown->clear();
    const int64_t action = Platform::lookup(settings, "AllTasksCompleteAction").toInt64(-1);
    _countdown->set(Action::Shutdown, action == settingShutdown);
    _countdown->set(Action::Quit, action == settingQuit);
    _countdown->set(Action::Sleep, action == settingSleep);
    completedAll();
}

void AppDelegate::completedAll()
{
    _countdown->completedAll();
}

void AppDelegate::killWindow()
{
    _countdown->killWindow();
}

void AppDelegate::alertDidEnd(int returnCode)
{
    _countdown->alertDidEnd(returnCode);
}

bool AppDelegate::shutdownAfterCompletedAll() const
{
    return _countdown->isSet(Action::Shutdown);
}

bool AppDelegate::sleepAfterCompletedAll() const
{
    return _countdown->isSet(Action::Sleep);
}

bool AppDelegate::closeAfterCompletedAll() const
{
    return _countdown->isSet(Action::Quit);
}

void AppDelegate::setShutdownAfterCompletedAll(bool on)
{
    _countdown->set(Action::Shutdown, on);
}

void AppDelegate::setSleepAfterCompletedAll(bool on)
{
    _countdown->set(Action::Sleep, on);
}

void AppDelegate::setCloseAfterCompletedAll(bool on)
{
    _countdown->set(Action::Quit, on);
}

void AppDelegate::setCompletedAllAction(int action)
{
    setShutdownAfterCompletedAll(action == 0);
    setSleepAfterCompletedAll(action == 1);
    setCloseAfterCompletedAll(action == 2);
}

void AppDelegate::terminate()
{
    if (requestQuit(true))
        QCoreApplication::exit(exitStatus());
}

void AppDelegate::taskCompleteNotification(const std::string& fileName)
{
    if (!windows().isMainWindowKey() && !windows().isCompactView())
        desktop().incrementBadge();
    // Each finished download gets its own notification: a timer per call, not one re-armed.
    QTimer::singleShot(notificationDelay, _noticeContext.get(),
                       [this, fileName] { desktop().deliverNotification("Task complete", fileName); });
}

void AppDelegate::userNotificationCenterDidActivateNotification()
{
    windows().showMainWindow();
}

void AppDelegate::checkAssertion()
{
    _assertionDebouncer->arm(assertionDelay, [this] { checkAssertionHandler(); });
}

void AppDelegate::checkAssertionHandler()
{
    windows().compactInitView();
    if (!_tasker)
        return;
    const std::vector<RVTask::Ptr> tasks = _tasker->allTask();
    const bool downloading = std::any_of(tasks.begin(), tasks.end(), [](const RVTask::Ptr& task) {
        return task->stateValue() == TaskState::downloading;
    });
    if (!downloading)
        iompAssertionRelease();
    else if (!_assertionHeld)
        iompAssertionCreateWithName();
}

void AppDelegate::iompAssertionCreateWithName()
{
    std::string why;
    _assertionHeld = desktop().preventIdleSleep(&why);
    if (_assertionHeld) {
        _sleepRefusalLogged.clear();
    } else if (why != _sleepRefusalLogged) {
        // Without a system bus every check is refused alike; one line says it.
        KavoLogger::error("IOPMAssertionCreateWithName fail: %s", why.c_str());
        _sleepRefusalLogged = why;
    }
}

void AppDelegate::iompAssertionRelease()
{
    _assertionDebouncer->cancel();
    if (!_assertionHeld)
        return;
    std::string why;
    if (!desktop().allowIdleSleep(&why))
        KavoLogger::error("IOPMAssertionRelease fail: %s", why.c_str());
    _assertionHeld = false;
}
