#pragma once
// The local time the speed limits and the schedule are decided by; tests and benchmarks stand it where they like.

#include "Platform/Value.h"

class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual Platform::Date now() const = 0;
};
