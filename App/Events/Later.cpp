#include "App/Events/Later.h"

#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>

Later::Later() : _context(std::make_unique<QObject>()) {}

Later::~Later() = default;

void Later::operator()(std::function<void()> work) const
{
    QTimer::singleShot(0, _context.get(), std::move(work));
}

void Later::operator()(std::chrono::milliseconds delay, std::function<void()> work) const
{
    // A timer runs on the thread that starts it, which must have a loop: the main thread starts it.
    if (QThread::currentThread() != _context->thread()) {
        (*this)([this, delay, work = std::move(work)]() mutable { (*this)(delay, std::move(work)); });
        return;
    }
    QTimer::singleShot(delay, _context.get(), std::move(work));
}
