/*
 * Keeps one maker per protocol in a map behind a lock, and makes a worker by finding the maker and
 * calling it.
 */
#include "RavlinCore/WorkerFactory.h"

#include <utility>

namespace Threads {

void ProtocolWorkerFactory::Register(Protocol protocol, Maker maker) {
  std::lock_guard guard(lock);
  makers[protocol] = std::move(maker);
}

std::shared_ptr<GenericThread> ProtocolWorkerFactory::MakeWorker(WorkerRole role, Protocol protocol, bool secure,
                                                                 WorkerHost& manager, Manager::JobContext& job) {
  // Copied under the lock but called after its release, so a maker may itself register others.
  Maker maker;
  {
    std::lock_guard guard(lock);
    const auto found = makers.find(protocol);
    if (found == makers.end()) return nullptr;
    maker = found->second;
  }
  return maker(role, secure, manager, job);
}

}  // namespace Threads
