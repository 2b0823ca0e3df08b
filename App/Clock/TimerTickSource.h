#pragma once
// The program's repeating timers: a QTimer each, on the main thread's event loop.

#include "App/Seams/TickSource.h"

class TimerTickSource : public TickSource {
public:
    std::unique_ptr<Ticking> every(std::chrono::milliseconds interval, std::function<void()> tick) override;
};
