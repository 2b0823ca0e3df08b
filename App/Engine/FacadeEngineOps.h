/*
 * Declares an implementation of EngineOps that adds no data members, so whatever state its calls
 * share is held outside the object. Jobs are addressed by a uint32_t id: NewJobId returns one, and
 * the per-job calls take it as their first argument. Every operation overrides one of the base, so
 * callers can work through an EngineOps reference.
 */
#pragma once
// The engine operations on the real engine: EngineFacade's settings record and thread manager.

#include "App/Seams/EngineOps.h"

class FacadeEngineOps : public EngineOps {
public:
    // A non-const reference: a caller that writes through it changes the record itself, not a
    // copy.
    EngineSettings& Settings() override;

    uint32_t NewJobId() override;
    void AddJob(uint32_t jobId, const DownloadEntity& parameters) override;
    void StartJob(uint32_t jobId) override;
    void ResumeJob(uint32_t jobId, bool resume) override;
    void RestartJob(uint32_t jobId, const DownloadEntity& parameters) override;
    void StopJob(uint32_t jobId) override;
    void DeleteJob(uint32_t jobId, bool withFiles) override;
    void RemoveJob(uint32_t jobId) override;
    void SetJobPriority(uint32_t jobId, int32_t priority) override;
    void UpdateJobPriority(uint32_t jobId, int32_t priority) override;
    // The count is eight bits wide, so a larger integer is narrowed at the call: 256 would arrive
    // as 0.
    void SetJobThreadLimit(uint32_t jobId, uint8_t count) override;
    void SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond) override;
    void SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond) override;
    void SetJobScheduleMode(uint32_t jobId, int32_t mode) override;
    void SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies) override;
    bool IsJobWaiting(uint32_t jobId) override;
    uint32_t GetJobState(uint32_t jobId) override;

    void SetMaxActiveJobs(int32_t downloads, int32_t uploads) override;
    bool SetGlobalSpeedLimits(int32_t download, int32_t upload) override;

    void SetEventSink(EventsHandling::EngineEventSink sink) override;
    void Shutdown() override;
    void Teardown(std::chrono::milliseconds bound) override;
    std::chrono::milliseconds DefaultTeardownBound() override;
};
