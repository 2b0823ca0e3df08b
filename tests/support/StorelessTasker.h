#pragma once
// A task manager over no store, for lists a test feeds by hand: it finds no task, and making one is a test's fault.
// Header only: the suites that include it link the model themselves.

#include "Model/Store/KavoTasker.h"

#include <stdexcept>

namespace TestSupport {

inline KavoTasker storelessTasker()
{
    return KavoTasker([]() -> uint32_t { throw std::logic_error("no new tasks here"); },
                      [](const KavoTasker::Alert&) {}, [](const Platform::Dictionary& params) { return params; });
}

} // namespace TestSupport
