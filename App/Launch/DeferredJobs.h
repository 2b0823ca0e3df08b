#pragma once
// The engine as the controller sees it while the jobs of stored tasks that start stopped wait to be added: the
// launch adds them after the window shows, a slice at a time. Whatever reaches such a job first adds it, built
// from its task, so every operation finds the job it would have found had the launch added it. A renumbering's
// priorities go to the engine the same way, a slice at a time: an operation on a job first gives it its priority
// still on the way, so each job sees its calls in the order they were made. A finished download moves the jobs behind
// it up a place each, which keeps their order: those jobs alone learn their values when a priority value next reaches
// the engine, all at once, from the smallest value on, so that none passes another on the way. Main thread only, as
// EngineOps is.

#include "App/Seams/EngineOps.h"
#include "Model/Records/RVUrl.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class DeferredJobs : public EngineOps {
public:
    // `add` hands one waiting task's job to the engine, stopped, through this object.
    DeferredJobs(EngineOps& engine, std::function<void(const RVUrl::Ptr&)> add);

    // The task's job waits, after those already waiting.
    void defer(RVUrl::Ptr task);
    bool isWaiting(uint32_t jobId) const { return _waiting.contains(jobId); }
    // Adds the job now when it waits.
    void addNow(uint32_t jobId);
    // Adds waiting jobs in order, at most `count`, until `deadline`; true while some wait.
    bool addSlice(size_t count, std::chrono::steady_clock::time_point deadline);

    // Each job's new priority (UpdateJobPriority), in this order, replacing one still on the way; gives none yet.
    void queuePriorities(const std::vector<std::pair<uint32_t, int32_t>>& priorities);
    // Gives at most `count` of the queued priorities; true while some are left.
    bool givePriorities(size_t count);
    // The finished job's new priority, given now. The jobs behind it, from the place `movedFrom` on (none when it
    // was the last), moved up a place each, which keeps their order in the engine: before the next priority value
    // reaches the engine (an add, a restart, a priority set or queued), what `current` answers for the lowest such
    // place since the last one is given. Later finishes only move jobs at or behind that place, so those are all the
    // jobs moved meanwhile.
    using Priorities = std::vector<std::pair<uint32_t, int32_t>>;
    using CurrentPriorities = std::function<Priorities(uint32_t from)>;
    void giveFinishedPriority(uint32_t jobId, int32_t priority, std::optional<uint32_t> movedFrom,
                              CurrentPriorities current);

    EngineSettings& Settings() override { return _engine.Settings(); }
    uint32_t NewJobId() override { return _engine.NewJobId(); }
    void AddJob(uint32_t jobId, const DownloadEntity& parameters) override;
    void StartJob(uint32_t jobId) override;
    void ResumeJob(uint32_t jobId, bool resume) override;
    void RestartJob(uint32_t jobId, const DownloadEntity& parameters) override;
    void StopJob(uint32_t jobId) override;
    void DeleteJob(uint32_t jobId, bool withFiles) override;
    void RemoveJob(uint32_t jobId) override;
    // A waiting job is built with its task's priority when it is added: a priority alone does not add it.
    void SetJobPriority(uint32_t jobId, int32_t priority) override;
    void UpdateJobPriority(uint32_t jobId, int32_t priority) override;
    void SetJobThreadLimit(uint32_t jobId, uint8_t count) override;
    void SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond) override;
    void SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond) override;
    void SetJobScheduleMode(uint32_t jobId, int32_t mode) override;
    void SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies) override;
    bool IsJobWaiting(uint32_t jobId) override;
    uint32_t GetJobState(uint32_t jobId) override;
    void SetMaxActiveJobs(int32_t downloads, int32_t uploads) override { _engine.SetMaxActiveJobs(downloads, uploads); }
    bool SetGlobalSpeedLimits(int32_t download, int32_t upload) override
    {
        return _engine.SetGlobalSpeedLimits(download, upload);
    }
    void SetEventSink(EventsHandling::EngineEventSink sink) override { _engine.SetEventSink(std::move(sink)); }
    // Nothing waits any more: a job added after this would be refused.
    void Shutdown() override;
    void Teardown(std::chrono::milliseconds bound) override { _engine.Teardown(bound); }
    std::chrono::milliseconds DefaultTeardownBound() override { return _engine.DefaultTeardownBound(); }

private:
    // Whatever reaches a job: it is added when it waits, and given its queued priority.
    void reach(uint32_t jobId);
    void givePriority(uint32_t jobId);
    // The priorities owed since a finish, given now and replacing any on the way.
    void giveOwedPriorities();

    EngineOps& _engine;
    std::function<void(const RVUrl::Ptr&)> _add;
    // The order of adding; an id no longer in _waiting was added on demand and is skipped.
    std::deque<uint32_t> _order;
    std::unordered_map<uint32_t, RVUrl::Ptr> _waiting;
    // The same for queued priorities: the order of giving, and the latest value of each job. A renumbering queues
    // every task's: the entries come from a pool of their own rather than a heap allocation each.
    std::deque<uint32_t> _priorityOrder;
    std::pmr::unsynchronized_pool_resource _priorityEntries;
    std::pmr::unordered_map<uint32_t, int32_t> _priorities{&_priorityEntries};
    // The lowest place from which finishes moved the jobs since a priority value last reached the engine, and how to
    // read the values from there on.
    std::optional<uint32_t> _owedFrom;
    CurrentPriorities _owedPriorities;
};
