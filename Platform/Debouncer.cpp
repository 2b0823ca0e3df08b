#include "Platform/Debouncer.h"

#include <QtCore/QTimer>

namespace Platform {

Debouncer::Debouncer() : _timer(std::make_unique<QTimer>())
{
    _timer->setSingleShot(true);
    // A coarse timer may fire 5% early, before the burst has really settled.
    _timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(_timer.get(), &QTimer::timeout, [this] {
        // The action may re-arm or destroy this debouncer: run a moved-out copy.
        std::function<void()> action = std::move(_action);
        _action = nullptr;
        if (action)
            action();
    });
}

Debouncer::~Debouncer() = default;

void Debouncer::arm(std::chrono::milliseconds delay, std::function<void()> action)
{
    _action = std::move(action);
    _timer->start(delay);
}

void Debouncer::cancel()
{
    _timer->stop();
    _action = nullptr;
}

bool Debouncer::isPending() const
{
    return _timer->isActive();
}

} // namespace Platform
