#include "RavlinCore/WorkerFactory.h"

#include <utility>

#include "RavlinCore/FtpThread.h"
#include "RavlinCore/GenericThread.h"
#include "RavlinCore/HttpThread.h"

namespace Threads {

void ProtocolWorkerFactory::Register(uint8_t protocol, Maker maker) {
  std::lock_guard guard(lock);
  makers[protocol] = std::move(maker);
}

std::shared_ptr<GenericThread> ProtocolWorkerFactory::MakeWorker(WorkerRole role, uint8_t protocol,
                                                                 bool secure, Manager::ThreadManager& manager,
                                                                 Manager::JobContext& job) {
  Maker maker;
  {
    std::lock_guard guard(lock);
    const auto found = makers.find(protocol);
    if (found == makers.end()) return nullptr;
    maker = found->second;
  }
  return maker(role, secure, manager, job);
}

std::shared_ptr<ProtocolWorkerFactory> DefaultWorkerFactory() {
  static const auto factory = [] {
    auto made = std::make_shared<ProtocolWorkerFactory>();
    RegisterHttpWorkers(*made);
    RegisterFtpWorkers(*made);
    return made;
  }();
  return factory;
}

}  // namespace Threads
