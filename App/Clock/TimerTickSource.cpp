/*
 * Makes repeating timers whose life is that of the object handed out. The QTimer is a member of
 * that object, so the caller must keep it for as long as ticks are wanted; destroying it stops
 * them.
 */
#include "App/Clock/TimerTickSource.h"

#include <QtCore/QTimer>

namespace {

class TimerTicking : public TickSource::Ticking {
public:
    TimerTicking(std::chrono::milliseconds interval, std::function<void()> tick)
    {
        _timer.setInterval(interval);
        QObject::connect(&_timer, &QTimer::timeout, std::move(tick));
        // The first tick comes one full interval after this, not at once.
        _timer.start();
    }

private:
    QTimer _timer;
};

} // namespace

std::unique_ptr<TickSource::Ticking> TimerTickSource::every(std::chrono::milliseconds interval,
                                                            std::function<void()> tick)
{
    return std::make_unique<TimerTicking>(interval, std::move(tick));
}
