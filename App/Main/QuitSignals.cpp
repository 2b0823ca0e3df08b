/*
 * Carries SIGTERM and SIGINT from signal context to the main loop through a non-blocking pipe. The
 * handler finds the write end in a file-wide atomic, since a signal handler is passed no object.
 * The socket notifier then wakes the loop, which empties the pipe and hands each number to the
 * callback.
 */
#include "App/Main/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<int> signalPipe{-1};
constexpr int quitSignals[] = {SIGTERM, SIGINT};

void onQuitSignal(int signal)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a quit request: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe.load(), &number, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal) : _onSignal(std::move(onSignal))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "quit signal pipe");
    _readEnd = ends[0];
    _writeEnd = ends[1];
    // The pipe is published before the handlers go in; otherwise an early signal would be written
    // to descriptor -1 and lost.
    signalPipe = _writeEnd;
    _notifier = std::make_unique<QSocketNotifier>(_readEnd, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { readSignals(); });

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // The handlers go first, so that no later signal is written to a closed descriptor.
    for (int signal : quitSignals)
        std::signal(signal, SIG_DFL);
    signalPipe = -1;
    _notifier.reset();
    ::close(_readEnd);
    ::close(_writeEnd);
}

void QuitSignals::readSignals()
{
    unsigned char numbers[16];
    ssize_t count;
    // An empty non-blocking pipe gives -1, which ends the loop instead of hanging the main thread.
    while ((count = ::read(_readEnd, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            _onSignal(numbers[i]);
}
