#pragma once
// When all downloads are done: the chosen action (shut down, sleep or quit) after its countdown; the notice of
// each finished download; the machine kept from idle sleep while a task downloads. The tasks come from the task
// manager, the engine's job states from the engine; the application's quit is asked for by a signal. Main thread
// only.

#include <QtCore/QObject>

#include <memory>
#include <string>

class CompletionCountdown;
class AlertSheetSide;
class DesktopSide;
class EngineOps;
class KavoTasker;
class TickSource;
class ViewState;

namespace Platform {
class Debouncer;
}

class CompletionActions : public QObject {
    Q_OBJECT

public:
    struct World {
        EngineOps* engine = nullptr;
        // Which windows show: the launcher count waits while the person is away from them.
        const ViewState* view = nullptr;
        DesktopSide* desktop = nullptr;
        TickSource* ticks = nullptr;
        // The countdown's alert.
        AlertSheetSide* alertSheets = nullptr;
    };

    // The task manager is none until the store is open: no tasks until then.
    CompletionActions(KavoTasker& tasker, World world);
    ~CompletionActions() override;
    CompletionActions(const CompletionActions&) = delete;
    CompletionActions& operator=(const CompletionActions&) = delete;

    // When the setting asks for it, the chosen action (shut down, sleep, quit) after the countdown.
    void OnAllTasksCompleteAction();
    // The countdown for the actions already set (the scheduler's stop action sets its own).
    void completedAll();
    void killWindow();
    void alertDidEnd(int returnCode);
    bool shutdownAfterCompletedAll() const;
    bool sleepAfterCompletedAll() const;
    bool closeAfterCompletedAll() const;
    void setShutdownAfterCompletedAll(bool on);
    void setSleepAfterCompletedAll(bool on);
    void setCloseAfterCompletedAll(bool on);
    // Sets the flag of one action and clears the others (0 shut down, 1 sleep, 2 quit).
    void setCompletedAllAction(int action);
    // The notice of one finished download: the launcher count while the main window is away, and a
    // notification a moment later.
    void taskCompleteNotification(const std::string& fileName);
    // The user clicked one of our notifications.
    void userNotificationCenterDidActivateNotification();
    // Sleep prevention follows the downloading tasks, 0.5 s after the last call.
    void checkAssertion();
    void checkAssertionHandler();
    void iompAssertionCreateWithName();
    void iompAssertionRelease();
    bool isAssertionHeld() const { return _assertionHeld; }

signals:
    // The quit action's countdown ended: the application quits as its quit command does.
    void terminateRequested();
    // The downloading tasks were looked at again, 0.5 s after the last check asked for: the compact list redraws.
    void downloadingTasksChecked();
    // The main window is to come forward: the user clicked a notice, or the countdown's alert shows over it.
    void mainWindowRequested();

private:
    // The countdown's alert was confirmed: its actions run unless downloads are still to come.
    void countdownConfirmed();

    KavoTasker& _tasker;
    World _world;
    std::unique_ptr<CompletionCountdown> _countdown;
    std::unique_ptr<Platform::Debouncer> _assertionDebouncer;
    // Pending notifications are dropped with it.
    std::unique_ptr<QObject> _noticeContext;
    bool _assertionHeld = false;
    // The refusal last logged: the same one again says nothing new. Empty once sleep is held off.
    std::string _sleepRefusalLogged;
};
