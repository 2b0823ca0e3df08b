#pragma once
// SIGTERM and SIGINT as requests to quit: the handler only writes the signal's number into a pipe, and the
// main loop reads it and calls the controller's quit path there (a signal handler may do nothing more).

#include <functional>
#include <memory>

class QSocketNotifier;

// One per process, made and destroyed on the main thread with the application object alive.
class QuitSignals {
public:
    // Installs the handlers; each signal then calls `onSignal` with its number on the main thread.
    // Throws std::system_error when the pipe cannot be made.
    explicit QuitSignals(std::function<void(int signal)> onSignal);
    // Puts the default handlers back.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void readSignals();

    std::function<void(int)> _onSignal;
    int _readEnd = -1;
    int _writeEnd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
};
