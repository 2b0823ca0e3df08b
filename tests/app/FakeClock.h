#pragma once
// A clock standing at the time the test holds: the test moves it by setting its own date.

#include "App/Seams/LocalClock.h"

namespace AppTests {

class FakeClock : public LocalClock {
public:
    explicit FakeClock(const Platform::Date& time) : _time(time) {}
    Platform::Date now() const override { return _time; }

private:
    const Platform::Date& _time;
};

} // namespace AppTests
