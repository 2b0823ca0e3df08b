#pragma once
// The countdown before the action taken when all downloads are done (shut down, sleep or quit): a 1-second
// timer shows an alert after its first tick with 30 seconds to go, counts down to 1 and confirms the alert by
// itself at the 29th count. The alert's cancelling button keeps the chosen action for the next countdown; a
// download that started meanwhile cancels it the same way.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "App/Seams/TickSource.h"
#include "App/Seams/WindowSide.h"

class CompletionCountdown {
public:
    enum class Action { Shutdown, Sleep, Quit };

    struct World {
        TickSource* ticks = nullptr;
        WindowSide* windows = nullptr;
        // The alert's message for the action and the seconds left.
        std::function<std::string(Action, int)> message;
        // Whether downloads are still to come; looked at again before a confirmed action runs.
        std::function<bool()> workLeft;
        // Runs the confirmed actions, in the order shut down, sleep, quit.
        std::function<void(Action)> perform;
    };

    static constexpr int seconds = 30;

    explicit CompletionCountdown(World world);
    ~CompletionCountdown();

    bool isSet(Action action) const;
    void set(Action action, bool on);
    void clear();

    // Starts (or restarts) the timer when an action is set; an alert already shown stays with its count.
    void completedAll();
    // The timer's tick.
    void killWindow();
    // The alert ended with the button's code (1001 confirms).
    void alertDidEnd(int returnCode);

private:
    std::string currentMessage(int secondsLeft) const;

    World _world;
    bool _shutdown = false;
    bool _sleep = false;
    bool _quit = false;
    std::unique_ptr<TickSource::Ticking> _timer;
    std::unique_ptr<WindowSide::AlertSheet> _alert;
    int _tick = 0;
};
