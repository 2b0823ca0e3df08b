#pragma once
// The program's local time: the system's, moved by KAVO_CLOCK_OFFSET as every Kavo program's is.

#include "App/Seams/LocalClock.h"

class SystemClock : public LocalClock {
public:
    Platform::Date now() const override;
};
