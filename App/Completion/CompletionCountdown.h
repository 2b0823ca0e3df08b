#pragma once
// The countdown before the action taken when all downloads are done (shut down, sleep or quit): a 1-second
// timer shows an alert after its first tick with 30 seconds to go, counts down to 1 and confirms the alert by
// itself at the 29th count. The alert's cancelling button keeps the chosen action for the next countdown; so does
// its owner when it finds a download started meanwhile. A confirmed countdown is told by a signal.
// Main thread only.

#include <QtCore/QObject>

#include <memory>
#include <string>

#include "App/Seams/AlertSheetSide.h"
#include "App/Seams/TickSource.h"

class CompletionCountdown : public QObject {
    Q_OBJECT

public:
    enum class Action { Shutdown, Sleep, Quit };

    static constexpr int seconds = 30;

    CompletionCountdown(TickSource& ticks, AlertSheetSide& alertSheets);
    ~CompletionCountdown() override;

    bool isSet(Action action) const;
    void set(Action action, bool on);
    void clear();

    // Starts (or restarts) the timer when an action is set; an alert already shown stays with its count.
    void completedAll();
    // The timer's tick.
    void killWindow();
    // The alert ended with the button's code (1001 confirms).
    void alertDidEnd(int returnCode);

signals:
    // The alert was confirmed, by the user or by the last count: the set actions are due, in the order shut down,
    // sleep, quit.
    void confirmed();
    // The alert is about to show: the main window is to come forward under it.
    void mainWindowRequested();

private:
    std::string currentMessage(int secondsLeft) const;

    TickSource& _ticks;
    AlertSheetSide& _alertSheets;
    bool _shutdown = false;
    bool _sleep = false;
    bool _quit = false;
    std::unique_ptr<TickSource::Ticking> _timer;
    std::unique_ptr<AlertSheetSide::AlertSheet> _alert;
    int _tick = 0;
};
