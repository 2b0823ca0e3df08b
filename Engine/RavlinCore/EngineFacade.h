#pragma once

#include <chrono>
#include <memory>

#include "RavlinCore/EngineEvents.h"
#include "RavlinCore/EngineSettings.h"

namespace Manager {
class ThreadManager;
}

// The process-wide handle through which the application reaches the engine: its settings record and
// its thread manager. Created on first use; torn down at quit.
class EngineFacade {
 public:
  // The facade, created by Init on the first call. Creating the manager may raise
  // Exceptions::RunTimeException; the next call then tries again.
  static EngineFacade* Instance();

  // Where the engine's events go (the application hands them to its main thread). Until a sink is
  // set, events are dropped. The sink is called on engine threads and must never call the engine.
  static void SetEventSink(EventsHandling::EngineEventSink sink);

  // The teardown at quit, after the manager was told to shut down; the application runs it on a
  // thread of its own. Waits, up to bound, for the engine's threads to stop every job, then forgets the
  // manager (without destroying it), destroys the settings record and the facade. Nothing when no facade
  // was ever made.
  static void Teardown(std::chrono::milliseconds bound);
  // The bound the application uses: the longest a worker may take to notice a stop, and a margin.
  static std::chrono::milliseconds DefaultTeardownBound();

  // The last step of the teardown; does nothing.
  static int Finalize();

  std::shared_ptr<EngineSettings> settings;
  Manager::ThreadManager* manager = nullptr;

 private:
  EngineFacade() = default;
  void Init();
};
