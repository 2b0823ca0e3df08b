#pragma once

#include <memory>

#include "RavlinCore/WorkerFactory.h"

namespace Threads {

// The factory of the process's own manager (ThreadManager::Instance), with the engine's HTTP, HTTPS and
// FTP workers.
std::shared_ptr<ProtocolWorkerFactory> DefaultWorkerFactory();

}  // namespace Threads
