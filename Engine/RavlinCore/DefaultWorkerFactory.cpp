/*
 * Builds one worker factory on the first call, registers the HTTP and FTP workers, and shares that
 * instance with every caller.
 */
#include "RavlinCore/DefaultWorkerFactory.h"

#include "RavlinCore/FtpThread.h"
#include "RavlinCore/HttpThread.h"

namespace Threads {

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
