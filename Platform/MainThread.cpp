/*
 * Passes closures to the application object as queued meta-calls, so that Qt's event loop runs
 * them on that object's thread. The same object tells which thread is the main one, so work handed
 * over before it exists is logged and dropped, not kept for later.
 */
#include "Platform/MainThread.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace Platform::MainThread {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void dispatch(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection))
        qCWarning(kavoPlatform, "Main-thread work dropped: no application event loop");
}

void dispatchAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    // The timer has to be started on the thread whose loop runs it.
    dispatch([delay, work = std::move(work)]() mutable {
        // The delay counts from when this queued step runs, so a busy loop adds to it.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    });
}

void runSync(const std::function<void()>& work)
{
    // A blocking queued call to the caller's own thread would deadlock.
    if (isMainThread()) {
        work();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !QMetaObject::invokeMethod(app, [&work] { work(); }, Qt::BlockingQueuedConnection))
        qCWarning(kavoPlatform, "Main-thread work dropped: no application event loop");
}

} // namespace Platform::MainThread
