#pragma once
// One engine operation whose refusal the caller does not act on: the engine's exception is logged and dropped.

#include "App/Log/AppLog.h"

#include <cstdint>
#include <exception>

template <class Operation> void dropEngineErrors(const char* name, uint32_t job, Operation&& operation)
{
    try {
        operation();
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "%s %u: %s", name, job, error.what());
    }
}
