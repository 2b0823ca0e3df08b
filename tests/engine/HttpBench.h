#pragma once
// HTTP workers run directly, without a thread manager, in a job whose events are recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ace/Manual_Event.h>
#include <ace/Monotonic_Time_Policy.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "MockEventHandler.h"
#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/UrlParser.h"
#include "StandInJob.h"
#include "support/TempDir.h"

namespace TestSupport {

struct HttpEvent {
  std::string name;  // the handler operation, e.g. "OnProtocolLogMsg"
  int32_t code = 0;  // log: the JobLogEvent; size: unused
  std::string text;
  int64_t value = 0;
};

// Records what the workers report; answers redirects as told. Every other event is ignored.
class HttpEventRecorder : public testing::NiceMock<MockEventHandler> {
 public:
  HttpEventRecorder();

  std::vector<HttpEvent> Events() const {
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<HttpEvent> Named(std::string_view name) const;
  // The texts of the log events with that code, in order.
  std::vector<std::string> LogTexts(int32_t code) const;

  // Called for each redirect question; the job may be answered from here.
  std::function<void(std::string_view url)> onRedirect;

  void OnRemoteValidatorKnown(uint32_t, std::string_view validator) override {
    Add({"OnRemoteValidatorKnown", 0, std::string(validator), 0});
  }

 private:
  void Add(HttpEvent event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }

  mutable std::mutex mutex;
  std::vector<HttpEvent> events;
};

// Short time-outs for the whole test; the defaults come back afterwards.
class ShortTimeouts {
 public:
  explicit ShortTimeouts(int receiveMilliseconds = 2000);
  ~ShortTimeouts();
};

// A job for one URL whose file goes into a scratch folder; workers run on the test's thread.
class HttpBench {
 public:
  // The job as AddJob would make it from these parameters (url parsed, targetPath set).
  explicit HttpBench(const std::string& url, const std::function<void(DownloadEntity&)>& edit = {});

  // Runs a worker of that class to its end; returns its status.
  template <class Worker>
  int32_t RunWorker() {
    auto worker = std::make_shared<Worker>(job->Current().protocol == 2, nullptr, *job, job->jobId);
    job->AddThread(worker);
    const int32_t status = worker->Run();
    worker->CloseConnection();
    job->RemoveThread(worker->ThreadNumber());
    last = worker;
    return status;
  }

  std::string FileBytes() const;

  TempDir dir{"kavo-http"};
  std::string target;
  HttpEventRecorder handler;
  ACE_Manual_Event_T<ACE_Monotonic_Time_Policy> speedEvent;
  std::unique_ptr<StandInJob> job;
  std::shared_ptr<Threads::HttpParentThread> last;
};

}  // namespace TestSupport
