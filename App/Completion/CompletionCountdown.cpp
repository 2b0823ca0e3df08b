/*
 * Runs the wait before the chosen end action, driven by a one-second tick. completedAll arms the
 * timer, the first killWindow opens the alert, later ones count and rewrite its text, and
 * alertDidEnd drops timer and alert. A pressed button and the last count both end in alertDidEnd,
 * so confirmation has a single path. The action flags outlive every ending: only set and clear
 * change them.
 */
#include "App/Completion/CompletionCountdown.h"

#include "App/Log/LoggingPrompt.h"
#include "App/Log/TaskLogTexts.h"
#include "Platform/LocalizedStrings.h"

#include <chrono>

namespace {

constexpr auto tickInterval = std::chrono::seconds(1);
// The count at which the alert confirms itself: 30 seconds after the countdown started.
constexpr int lastTick = CompletionCountdown::seconds - 1;

std::string countdownMessage(CompletionCountdown::Action action, int secondsLeft)
{
    using Action = CompletionCountdown::Action;
    const char* key = action == Action::Shutdown ? "ShutdownAfterSeconds"
                      : action == Action::Sleep  ? "SleepAfterSeconds"
                                                 : "QuitAfterSeconds";
    return TaskLogTexts::formatted(Platform::localizedStringForKey(key), std::to_string(secondsLeft));
}

} // namespace

CompletionCountdown::CompletionCountdown(TickSource& ticks, AlertSheetSide& alertSheets)
    : _ticks(ticks), _alertSheets(alertSheets)
{
}

CompletionCountdown::~CompletionCountdown() = default;

bool CompletionCountdown::isSet(Action action) const
{
    switch (action) {
    case Action::Shutdown:
        return _shutdown;
    case Action::Sleep:
        return _sleep;
    case Action::Quit:
        return _quit;
    }
    return false;
}

void CompletionCountdown::set(Action action, bool on)
{
    (action == Action::Shutdown ? _shutdown : action == Action::Sleep ? _sleep : _quit) = on;
}

void CompletionCountdown::clear()
{
    _shutdown = _sleep = _quit = false;
}

void CompletionCountdown::completedAll()
{
    if (!_shutdown && !_sleep && !_quit)
        return;
    _timer = _ticks.every(tickInterval, [this] { killWindow(); });
}

void CompletionCountdown::killWindow()
{
    // No alert yet means this is the first tick that can show one. The flags are read again
    // because they may have been cleared since the timer started; the timer then keeps ticking,
    // and a flag set later still opens the alert.
    if (!_alert) {
        if (!_shutdown && !_sleep && !_quit)
            return;
        _tick = 0;
        Q_EMIT mainWindowRequested();
        PromptRequest request;
        request.style = PromptStyle::Warning;
        request.messageKey = currentMessage(seconds);
        request.buttonKeys = {LoggingPrompt::cancelButtonKey, "OKButton"};
        _alert = _alertSheets.beginSheet(request, [this](int code) { alertDidEnd(code); });
        return;
    }
    ++_tick;
    // One tick after the alert opened _tick is 1 and the text says 29; at _tick 29 it says 1 and
    // the same call confirms.
    _alert->setMessageText(currentMessage(seconds - _tick));
    if (_tick == lastTick)
        alertDidEnd(PromptAnswer::secondButton);
}

void CompletionCountdown::alertDidEnd(int returnCode)
{
    // Both go before the signal, so a handler that calls completedAll starts a fresh countdown
    // instead of meeting the old alert.
    _timer.reset();
    _alert.reset();
    if (returnCode == PromptAnswer::secondButton)
        Q_EMIT confirmed();
}

std::string CompletionCountdown::currentMessage(int secondsLeft) const
{
    // Each set action writes over the one before: the last in the order shut down, sleep, quit shows.
    std::string message;
    for (const Action action : {Action::Shutdown, Action::Sleep, Action::Quit})
        if (isSet(action))
            message = countdownMessage(action, secondsLeft);
    return message;
}
