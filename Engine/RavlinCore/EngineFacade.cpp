#include "RavlinCore/EngineFacade.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "RavlinCore/AceRuntime.h"
#include "RavlinCore/FailedRunFolder.h"
#include "RavlinCore/ThreadManager.h"

namespace {

std::mutex facadeLock;
EngineFacade* facade = nullptr;

std::mutex sinkLock;
EventsHandling::EngineEventSink& CurrentSink() {
  static EventsHandling::EngineEventSink sink;
  return sink;
}

// The sink is copied out of its lock, so a sink that is being replaced can still finish its call.
void ForwardToSink(EventsHandling::EngineEvent&& event) {
  EventsHandling::EngineEventSink sink;
  {
    std::lock_guard guard(sinkLock);
    sink = CurrentSink();
  }
  if (sink) sink(std::move(event));
}

}  // namespace

EngineFacade* EngineFacade::Instance() {
  std::lock_guard guard(facadeLock);
  if (!facade) {
    std::unique_ptr<EngineFacade> created(new EngineFacade());
    created->Init();
    facade = created.release();
  }
  return facade;
}

void EngineFacade::Init() {
  Sockets::StartAceRuntime();
  settings = EngineSettings::Instance();
  manager = Manager::ThreadManager::Instance();
  // The application handles each event on its main thread: a failed run comes as one.
  manager->SetEventHandler(
      std::make_shared<EventsHandling::FailedRunFolder>(EventsHandling::CreateUiHandlerFactory(ForwardToSink)));
}

void EngineFacade::SetEventSink(EventsHandling::EngineEventSink sink) {
  std::lock_guard guard(sinkLock);
  CurrentSink() = std::move(sink);
}

std::chrono::milliseconds EngineFacade::DefaultTeardownBound() {
  const auto values = EngineSettings::Instance()->Snapshot();
  const ACE_Time_Value longest =
      std::max({values->receiveTimeout, values->sendTimeout, values->connectTimeout});
  return std::chrono::milliseconds(longest.msec()) + std::chrono::seconds(5);
}

void EngineFacade::Teardown(std::chrono::milliseconds bound) {
  std::lock_guard guard(facadeLock);
  if (!facade) return;
  // Workers still read the settings and post to the manager until their jobs have stopped.
  facade->manager->WaitTerminated(bound);
  Manager::ThreadManager::ResetInstance();
  EngineSettings::DestroyInstance();
  delete facade;
  facade = nullptr;
  Finalize();
}

int EngineFacade::Finalize() { return 0; }
