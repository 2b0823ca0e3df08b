#pragma once

#include <cstdint>

namespace Threads {

// What a worker's status means for its job: the manager acts on it, and the worker itself decides by it
// whether its job may take further connections after it.
enum class ResultClass { Success, Stopped, ProtocolChanged, Resumable, Critical };

ResultClass ClassifyResult(int32_t status);

}  // namespace Threads
