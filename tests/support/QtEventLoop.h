#pragma once
// A QCoreApplication for the tests that need the main thread's loop, and a bounded way to run it. Header only:
// the suites that include it link Qt Core themselves.

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport {

inline QCoreApplication& application()
{
    // A test of its own may have made one already.
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "kavo_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the loop until `done` answers true or the time is up; answers `done()`.
inline bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    application();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Runs the loop for the whole duration.
inline void runLoopFor(std::chrono::milliseconds duration)
{
    runLoopUntil([] { return false; }, duration);
}

// Takes a quit the application was asked for outside its own loop. The program asks from inside the loop, which
// then ends; a test that drives the same quit from outside leaves it pending, and Qt ends every later local loop
// of the process at once (a modal window's among them) until the application's loop runs.
inline void takePendingQuit()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    if (probe.exec() != -1)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace TestSupport
