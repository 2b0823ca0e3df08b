// When all downloads are done: the countdown to shut down, sleep or quit; the notice of each finished
// download; keeping the machine awake while tasks download.
#include "App/Completion/CompletionActions.h"

#include "App/Completion/CompletionCountdown.h"
#include "App/Log/KavoLogger.h"
#include "App/Seams/DesktopSide.h"
#include "App/Seams/EngineOps.h"
#include "App/TaskList/ViewState.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Debouncer.h"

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

std::vector<RVTask::Ptr> allTasks(KavoTasker& tasker)
{
    return tasker.managedObjectContext() ? tasker.allTask() : std::vector<RVTask::Ptr>();
}

// Work is left while a task downloads, has its file placed, waits for its turn or waits for a retry.
bool isWorkLeft(const std::vector<RVTask::Ptr>& tasks, EngineOps& engine)
{
    for (const RVTask::Ptr& task : tasks) {
        const int state = task->stateValue();
        if (state == TaskState::downloading || state == TaskState::finalization || state == TaskState::queued)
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

} // namespace

CompletionActions::CompletionActions(KavoTasker& tasker, World world)
    : _tasker(tasker),
      _world(std::move(world)),
      _assertionDebouncer(std::make_unique<Platform::Debouncer>()),
      _noticeContext(std::make_unique<QObject>())
{
    _countdown = std::make_unique<CompletionCountdown>(*_world.ticks, *_world.alertSheets);
    connect(_countdown.get(), &CompletionCountdown::confirmed, this, &CompletionActions::countdownConfirmed);
    connect(_countdown.get(), &CompletionCountdown::mainWindowRequested, this, &CompletionActions::mainWindowRequested);
    _world.desktop->setNotificationActivated([this] { userNotificationCenterDidActivateNotification(); });
}

CompletionActions::~CompletionActions() = default;

void CompletionActions::OnAllTasksCompleteAction()
{
    const Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    if (!Platform::lookup(settings, "AllTasksCompleteActionEnabled").toBool() ||
        isWorkLeft(allTasks(_tasker), *_world.engine))
        return;
    _countdown->clear();
    const int64_t action = Platform::lookup(settings, "AllTasksCompleteAction").toInt64(-1);
    _countdown->set(Action::Shutdown, action == settingShutdown);
    _countdown->set(Action::Quit, action == settingQuit);
    _countdown->set(Action::Sleep, action == settingSleep);
    completedAll();
}

void CompletionActions::completedAll()
{
    _countdown->completedAll();
}

void CompletionActions::killWindow()
{
    _countdown->killWindow();
}

void CompletionActions::alertDidEnd(int returnCode)
{
    _countdown->alertDidEnd(returnCode);
}

void CompletionActions::countdownConfirmed()
{
    // A download may have started while the alert was up.
    if (isWorkLeft(allTasks(_tasker), *_world.engine)) {
        KavoLogger::info("the countdown ended while downloads are still to come: nothing done");
        return;
    }
    if (_countdown->isSet(Action::Shutdown))
        _world.desktop->shutdown();
    if (_countdown->isSet(Action::Sleep)) {
        // Our own inhibitor would hold the suspend off.
        iompAssertionRelease();
        _world.desktop->sleep();
    }
    if (_countdown->isSet(Action::Quit))
        Q_EMIT terminateRequested();
}

bool CompletionActions::shutdownAfterCompletedAll() const
{
    return _countdown->isSet(Action::Shutdown);
}

bool CompletionActions::sleepAfterCompletedAll() const
{
    return _countdown->isSet(Action::Sleep);
}

bool CompletionActions::closeAfterCompletedAll() const
{
    return _countdown->isSet(Action::Quit);
}

void CompletionActions::setShutdownAfterCompletedAll(bool on)
{
    _countdown->set(Action::Shutdown, on);
}

void CompletionActions::setSleepAfterCompletedAll(bool on)
{
    _countdown->set(Action::Sleep, on);
}

void CompletionActions::setCloseAfterCompletedAll(bool on)
{
    _countdown->set(Action::Quit, on);
}

void CompletionActions::setCompletedAllAction(int action)
{
    setShutdownAfterCompletedAll(action == 0);
    setSleepAfterCompletedAll(action == 1);
    setCloseAfterCompletedAll(action == 2);
}

void CompletionActions::taskCompleteNotification(const std::string& fileName)
{
    if (!_world.view->isMainWindowKey() && !_world.view->isCompactView())
        _world.desktop->incrementBadge();
    // Each finished download gets its own notification: a timer per call, not one re-armed.
    QTimer::singleShot(notificationDelay, _noticeContext.get(),
                       [this, fileName] { _world.desktop->deliverNotification("Task complete", fileName); });
}

void CompletionActions::userNotificationCenterDidActivateNotification()
{
    Q_EMIT mainWindowRequested();
}

void CompletionActions::checkAssertion()
{
    _assertionDebouncer->arm(assertionDelay, [this] { checkAssertionHandler(); });
}

void CompletionActions::checkAssertionHandler()
{
    Q_EMIT downloadingTasksChecked();
    const std::vector<RVTask::Ptr> tasks = allTasks(_tasker);
    const bool downloading = std::any_of(tasks.begin(), tasks.end(), [](const RVTask::Ptr& task) {
        return task->stateValue() == TaskState::downloading || task->stateValue() == TaskState::finalization;
    });
    if (!downloading)
        iompAssertionRelease();
    else if (!_assertionHeld)
        iompAssertionCreateWithName();
}

void CompletionActions::iompAssertionCreateWithName()
{
    std::string why;
    _assertionHeld = _world.desktop->preventIdleSleep(&why);
    if (_assertionHeld) {
        _sleepRefusalLogged.clear();
    } else if (why != _sleepRefusalLogged) {
        // Without a system bus every check is refused alike; one line says it.
        KavoLogger::error("IOPMAssertionCreateWithName fail: %s", why.c_str());
        _sleepRefusalLogged = why;
    }
}

void CompletionActions::iompAssertionRelease()
{
    _assertionDebouncer->cancel();
    if (!_assertionHeld)
        return;
    std::string why;
    if (!_world.desktop->allowIdleSleep(&why))
        KavoLogger::error("IOPMAssertionRelease fail: %s", why.c_str());
    _assertionHeld = false;
}
