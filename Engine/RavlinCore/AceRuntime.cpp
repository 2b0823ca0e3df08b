#include "RavlinCore/AceRuntime.h"

#include <ace/High_Res_Timer.h>
#include <ace/Init_ACE.h>
#include <ace/Log_Category.h>
#include <ace/Log_Msg.h>

namespace Sockets {

void StartAceRuntime() {
  static const bool started = [] {
    ACE::init();
    // Calibrated on first use under a lock that is itself made on first use; every timed connect asks for it.
    ACE_High_Res_Timer::global_scale_factor();
    ACE_LOG_MSG->priority_mask(0, ACE_Log_Msg::PROCESS);
    // ACE's own log category is made on first use too: a TLS handshake that fails reports through it, and
    // several failing at once on different threads would make it together.
    ACE_Log_Category::ace_lib();
    return true;
  }();
  (void)started;
}

}  // namespace Sockets
