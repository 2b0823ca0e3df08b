#pragma once
// A job that a test drives in place of the thread manager: it opens the manager's part of the job.
#include "RavlinCore/JobContext.h"

namespace TestSupport {

class StandInJob : public Manager::JobContext {
 public:
  using JobContext::JobContext;

  using JobContext::AccumulateActiveTime;
  using JobContext::ResetRunData;
  using JobContext::SetState;
  using JobContext::StoreState;

  using JobContext::activeTime;
  using JobContext::lastStopTime;
  using JobContext::retryCount;
  using JobContext::runBytes;
  using JobContext::runStart;
  using JobContext::threadErrorCount;
};

}  // namespace TestSupport
