#pragma once
// An engine that records the controller's calls and answers as the test scripts it. Events go to the
// controller's sink from any thread. The settings record is FakeEngine's, so that what only looks at the calls
// stays clear of the engine's ACE headers.

#include "App/Seams/EngineOps.h"
#include "RavlinCore/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace AppTests {

class RecordingEngine : public EngineOps {
public:
    struct Call {
        std::string op;
        uint32_t job = 0;
        DownloadEntity entity; // AddJob and RestartJob
        int64_t number = 0; // the further argument of the other operations
    };

    // ---- Scripted answers ----
    // Ids handed out in turn; when empty, 1, 2, 3 ... past the highest given so far.
    std::deque<uint32_t> ids;
    // Operations that throw the engine's CoreException: by name, or every operation on a job.
    std::set<std::string> failing;
    std::set<uint32_t> failingJobs;
    std::set<uint32_t> waiting;
    std::map<uint32_t, uint32_t> states;

    // ---- What the controller did ----
    // A deque: a long run's record grows without moving what it holds, which would stall the thread it records on.
    std::deque<Call> calls;

    // The operations in order, "AddJob 3" style, for comparing.
    std::vector<std::string> opsLog() const
    {
        std::vector<std::string> log;
        for (const Call& call : calls)
            log.push_back(call.op + " " + std::to_string(call.job));
        return log;
    }
    // The calls of one operation.
    std::vector<Call> callsOf(const std::string& op) const
    {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.op == op)
                found.push_back(call);
        return found;
    }
    // The entity of the last AddJob of the job; null when none.
    const DownloadEntity* added(uint32_t job) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == "AddJob" && it->job == job)
                return &it->entity;
        return nullptr;
    }

    // Hands an event to the controller's sink as an engine thread would; false when no sink is set.
    bool sendEvent(EventsHandling::EngineEvent event)
    {
        EventsHandling::EngineEventSink sink;
        {
            std::lock_guard guard(_sinkLock);
            sink = _sink;
        }
        if (!sink)
            return false;
        sink(std::move(event));
        return true;
    }
    bool hasSink() const
    {
        std::lock_guard guard(_sinkLock);
        return bool(_sink);
    }

    // ---- EngineOps ----
    uint32_t NewJobId() override
    {
        record("NewJobId", 0);
        if (ids.empty())
            return ++_lastId;
        const uint32_t id = ids.front();
        ids.pop_front();
        _lastId = std::max(_lastId, id);
        return id;
    }
    void AddJob(uint32_t jobId, const DownloadEntity& parameters) override { record("AddJob", jobId, 0, parameters); }
    void StartJob(uint32_t jobId) override { record("StartJob", jobId); }
    void ResumeJob(uint32_t jobId, bool resume) override { record("ResumeJob", jobId, resume); }
    void RestartJob(uint32_t jobId, const DownloadEntity& parameters) override
    {
        record("RestartJob", jobId, 0, parameters);
    }
    void StopJob(uint32_t jobId) override { record("StopJob", jobId); }
    void DeleteJob(uint32_t jobId, bool withFiles) override { record("DeleteJob", jobId, withFiles); }
    void RemoveJob(uint32_t jobId) override { record("RemoveJob", jobId); }
    void SetJobPriority(uint32_t jobId, int32_t priority) override { record("SetJobPriority", jobId, priority); }
    void UpdateJobPriority(uint32_t jobId, int32_t priority) override { record("UpdateJobPriority", jobId, priority); }
    void SetJobThreadLimit(uint32_t jobId, uint8_t count) override { record("SetJobThreadLimit", jobId, count); }
    void SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond) override
    {
        record("SetJobDownloadLimit", jobId, bytesPerSecond);
    }
    void SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond) override
    {
        record("SetJobUploadLimit", jobId, bytesPerSecond);
    }
    void SetJobScheduleMode(uint32_t jobId, int32_t mode) override { record("SetJobScheduleMode", jobId, mode); }
    void SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies) override
    {
        record("SetRedirectCookies", jobId, int64_t(cookies.size()));
        redirectCookies[jobId] = cookies;
    }
    bool IsJobWaiting(uint32_t jobId) override
    {
        record("IsJobWaiting", jobId);
        return waiting.count(jobId) > 0;
    }
    uint32_t GetJobState(uint32_t jobId) override
    {
        record("GetJobState", jobId);
        const auto found = states.find(jobId);
        return found == states.end() ? UINT32_MAX : found->second;
    }
    void SetMaxActiveJobs(int32_t downloads, int32_t uploads) override
    {
        record("SetMaxActiveJobs", 0, downloads);
        maxActiveJobs = {downloads, uploads};
    }
    bool SetGlobalSpeedLimits(int32_t download, int32_t upload) override
    {
        record("SetGlobalSpeedLimits", 0, download);
        globalSpeedLimits = {download, upload};
        return true;
    }
    void SetEventSink(EventsHandling::EngineEventSink sink) override
    {
        std::lock_guard guard(_sinkLock);
        _sink = std::move(sink);
    }
    void Shutdown() override { record("Shutdown", 0); }
    void Teardown(std::chrono::milliseconds bound) override { record("Teardown", 0, bound.count()); }
    std::chrono::milliseconds DefaultTeardownBound() override { return std::chrono::seconds(1); }

    std::map<uint32_t, std::vector<std::string>> redirectCookies;
    std::pair<int32_t, int32_t> maxActiveJobs{-1, -1};
    std::pair<int32_t, int32_t> globalSpeedLimits{-1, -1};

private:
    void record(const std::string& op, uint32_t job, int64_t number = 0, const DownloadEntity& entity = {})
    {
        calls.push_back({op, job, entity, number});
        if (failing.count(op) || (job != 0 && failingJobs.count(job)))
            KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
    }

    uint32_t _lastId = 0;
    mutable std::mutex _sinkLock;
    EventsHandling::EngineEventSink _sink;
};

} // namespace AppTests
