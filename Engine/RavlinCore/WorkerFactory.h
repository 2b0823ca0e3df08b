#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "RavlinCore/Protocol.h"

namespace Manager {
class JobContext;
}

namespace Threads {

class GenericThread;
class WorkerHost;

// Which worker a job needs: the first worker of a new run, the first worker of a run that continues a
// known segment map, or a further connection of a running job.
enum class WorkerRole { Parent, Resumed, Child };

// Makes the workers the thread manager runs. The manager registers the worker with its job and runs
// its ThreadBody on a thread of its own; the worker reaches the manager as its host.
class WorkerFactory {
 public:
  virtual ~WorkerFactory() = default;

  // secure: TLS wanted (HTTPS, or the FTP job's isSecureFtp).
  // Null when no worker class serves the protocol.
  virtual std::shared_ptr<GenericThread> MakeWorker(WorkerRole role, Protocol protocol, bool secure,
                                                    WorkerHost& manager, Manager::JobContext& job) = 0;
};

// Worker classes registered by protocol.
class ProtocolWorkerFactory : public WorkerFactory {
 public:
  using Maker = std::function<std::shared_ptr<GenericThread>(WorkerRole role, bool secure, WorkerHost& manager,
                                                             Manager::JobContext& job)>;

  // Replaces any maker registered for the protocol.
  void Register(Protocol protocol, Maker maker);

  std::shared_ptr<GenericThread> MakeWorker(WorkerRole role, Protocol protocol, bool secure, WorkerHost& manager,
                                            Manager::JobContext& job) override;

 private:
  std::mutex lock;
  std::map<uint8_t, Maker> makers;
};

}  // namespace Threads
