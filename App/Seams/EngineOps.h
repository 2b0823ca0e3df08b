#pragma once
// The engine operations the controller uses, as the thread manager and the settings record offer them.
// Each may throw the engine's exceptions (Exceptions::RunTimeException and its kinds), as the engine does;
// the controller catches them where it calls. The real one is FacadeEngineOps; tests use a fake.

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineEvents.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Declared only, so that the controller's headers stay clear of the engine's ACE headers.
class EngineSettings;

// Main thread only, except that the event sink is called on engine threads.
class EngineOps {
public:
    virtual ~EngineOps() = default;

    // ---- Settings ----
    // The engine's settings record (proxies, bypass list, user agent, limits).
    virtual EngineSettings& Settings() = 0;

    // ---- Jobs (ids are the tasks' uids) ----
    virtual uint32_t NewJobId() = 0;
    virtual void AddJob(uint32_t jobId, const DownloadEntity& parameters) = 0;
    virtual void StartJob(uint32_t jobId) = 0;
    virtual void ResumeJob(uint32_t jobId, bool resume) = 0;
    virtual void RestartJob(uint32_t jobId, const DownloadEntity& parameters) = 0;
    virtual void StopJob(uint32_t jobId) = 0;
    virtual void DeleteJob(uint32_t jobId, bool withFiles) = 0;
    virtual void RemoveJob(uint32_t jobId) = 0;
    virtual void SetJobPriority(uint32_t jobId, int32_t priority) = 0;
    virtual void UpdateJobPriority(uint32_t jobId, int32_t priority) = 0;
    virtual void SetJobThreadLimit(uint32_t jobId, uint8_t count) = 0;
    virtual void SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond) = 0;
    virtual void SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond) = 0;
    // 0 full speed, 1 download only, 2 seeding only.
    virtual void SetJobScheduleMode(uint32_t jobId, int32_t mode) = 0;
    virtual void SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies) = 0;
    virtual bool IsJobWaiting(uint32_t jobId) = 0;
    // The all-ones value for an unknown id.
    virtual uint32_t GetJobState(uint32_t jobId) = 0;

    // ---- Limits ----
    virtual void SetMaxActiveJobs(int32_t downloads, int32_t uploads) = 0;
    virtual bool SetGlobalSpeedLimits(int32_t download, int32_t upload) = 0;

    // ---- Events and the end ----
    // Where the engine's events go; called on engine threads, so it must only hand them on.
    virtual void SetEventSink(EventsHandling::EngineEventSink sink) = 0;
    // Tells the engine to stop every job; returns at once.
    virtual void Shutdown() = 0;
    // Waits, up to the bound, for the engine's threads, then drops the engine's objects.
    virtual void Teardown(std::chrono::milliseconds bound) = 0;
    virtual std::chrono::milliseconds DefaultTeardownBound() = 0;
};
