/*
 * Stands between the controller and the engine and holds back jobs not yet added and priorities
 * not yet given. For each of the two, a map says what is still pending and a queue of ids gives
 * only the order, so an entry taken out of the map early leaves a stale id that is skipped later.
 * Operations that need the job in the engine pass through reach() before they are forwarded.
 * Places shifted by finished downloads are a separate debt, settled by giveOwedPriorities() before
 * a new priority value goes on.
 */
#include "App/Launch/DeferredJobs.h"

#include "App/Seams/EngineCalls.h"

#include <algorithm>

DeferredJobs::DeferredJobs(EngineOps& engine, std::function<void(const RVUrl::Ptr&)> add)
    : _engine(engine), _add(std::move(add))
{
}

void DeferredJobs::defer(RVUrl::Ptr task)
{
    const uint32_t jobId = task->uidValue();
    // An id already waiting keeps its first task and its place in the order.
    if (_waiting.emplace(jobId, std::move(task)).second)
        _order.push_back(jobId);
}

void DeferredJobs::addNow(uint32_t jobId)
{
    const auto found = _waiting.find(jobId);
    if (found == _waiting.end())
        return;
    // Out first: the add comes back through AddJob.
    const RVUrl::Ptr task = std::move(found->second);
    _waiting.erase(found);
    // The AddJob this leads to calls addNow() again, which now finds nothing waiting, so the round
    // trip ends and the parameters reach the engine.
    _add(task);
}

bool DeferredJobs::addSlice(size_t count, std::chrono::steady_clock::time_point deadline)
{
    // Stale ids count towards `count` too. The clock is first read when `added` is 15, so up to 15
    // ids are handled even if the deadline has already passed.
    for (size_t added = 0; !_order.empty() && added < count; ++added) {
        // The clock is read every few jobs: one job takes a few microseconds.
        if (added % 16 == 15 && std::chrono::steady_clock::now() >= deadline)
            break;
        const uint32_t jobId = _order.front();
        _order.pop_front();
        addNow(jobId);
    }
    return !_order.empty();
}

void DeferredJobs::queuePriorities(const std::vector<std::pair<uint32_t, int32_t>>& priorities)
{
    // Settled before the queueing, because settling erases queued values of the jobs it covers and
    // would take the new ones with them.
    giveOwedPriorities();
    _priorities.reserve(_priorities.size() + priorities.size());
    for (const auto& [jobId, priority] : priorities) {
        // A waiting job is built with its task's priority when it is added.
        if (isWaiting(jobId))
            continue;
        // Only a new key gets a place in the order: a job queued with 3 and then 5 keeps its first
        // place and is given 5 once.
        if (_priorities.insert_or_assign(jobId, priority).second)
            _priorityOrder.push_back(jobId);
    }
}

bool DeferredJobs::givePriorities(size_t count)
{
    for (size_t given = 0; !_priorityOrder.empty() && given < count; ++given) {
        const uint32_t jobId = _priorityOrder.front();
        _priorityOrder.pop_front();
        givePriority(jobId);
    }
    return !_priorityOrder.empty();
}

void DeferredJobs::givePriority(uint32_t jobId)
{
    const auto found = _priorities.find(jobId);
    if (found == _priorities.end())
        return;
    const int32_t priority = found->second;
    // Out of the map before the call, so the value is given once and the id left in the order
    // finds nothing.
    _priorities.erase(found);
    dropEngineErrors("UpdateJobPriority", jobId, [&] { _engine.UpdateJobPriority(jobId, priority); });
}

void DeferredJobs::giveFinishedPriority(uint32_t jobId, int32_t priority, std::optional<uint32_t> movedFrom,
                                        CurrentPriorities current)
{
    // A value still queued for it must not overtake this one.
    _priorities.erase(jobId);
    if (!isWaiting(jobId))
        dropEngineErrors("UpdateJobPriority", jobId, [&] { _engine.UpdateJobPriority(jobId, priority); });
    if (!movedFrom)
        return;
    // The lowest place wins: with 5 owed, a finish from 8 leaves 5 and one from 3 makes it 3. The
    // first finish is compared with itself.
    _owedFrom = std::min(_owedFrom.value_or(*movedFrom), *movedFrom);
    // The newest reader is enough, since it is asked from the lowest place and covers the earlier
    // finishes.
    _owedPriorities = std::move(current);
}

void DeferredJobs::giveOwedPriorities()
{
    if (!_owedFrom)
        return;
    // Both fields are emptied before the engine is called, so a debt is paid once. The reader runs
    // only now and answers with the values as they stand, not as they were at the finish.
    const uint32_t from = *std::exchange(_owedFrom, std::nullopt);
    Priorities owedPriorities = std::exchange(_owedPriorities, {})(from);
    // Each moved up, so given from the smallest value on none passes a job it stays behind: the engine would push a
    // running job back to wait for a moment, and its connection would be made again.
    std::sort(owedPriorities.begin(), owedPriorities.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& owed : owedPriorities) {
        const uint32_t jobId = owed.first;
        // A value queued earlier would otherwise be given later and undo this one.
        _priorities.erase(jobId);
        if (!isWaiting(jobId))
            dropEngineErrors("UpdateJobPriority", jobId, [&] { _engine.UpdateJobPriority(jobId, owed.second); });
    }
}

void DeferredJobs::reach(uint32_t jobId)
{
    // The job has to be in the engine before a priority can be given to it.
    addNow(jobId);
    givePriority(jobId);
}

void DeferredJobs::AddJob(uint32_t jobId, const DownloadEntity& parameters)
{
    // The parameters bring a priority value of their own, so the shifted jobs get theirs first.
    giveOwedPriorities();
    reach(jobId);
    _engine.AddJob(jobId, parameters);
}

void DeferredJobs::StartJob(uint32_t jobId)
{
    reach(jobId);
    _engine.StartJob(jobId);
}

void DeferredJobs::ResumeJob(uint32_t jobId, bool resume)
{
    reach(jobId);
    _engine.ResumeJob(jobId, resume);
}

void DeferredJobs::RestartJob(uint32_t jobId, const DownloadEntity& parameters)
{
    giveOwedPriorities();
    reach(jobId);
    _engine.RestartJob(jobId, parameters);
}

void DeferredJobs::StopJob(uint32_t jobId)
{
    reach(jobId);
    _engine.StopJob(jobId);
}

void DeferredJobs::DeleteJob(uint32_t jobId, bool withFiles)
{
    // Even a job about to go is added first, so that the engine has it to delete.
    reach(jobId);
    _engine.DeleteJob(jobId, withFiles);
}

void DeferredJobs::RemoveJob(uint32_t jobId)
{
    reach(jobId);
    _engine.RemoveJob(jobId);
}

void DeferredJobs::SetJobPriority(uint32_t jobId, int32_t priority)
{
    giveOwedPriorities();
    // This value replaces the one on the way.
    _priorities.erase(jobId);
    // For a waiting job the value is not kept here: its task must hold it by the time the job is
    // added.
    if (!isWaiting(jobId))
        _engine.SetJobPriority(jobId, priority);
}

void DeferredJobs::UpdateJobPriority(uint32_t jobId, int32_t priority)
{
    giveOwedPriorities();
    _priorities.erase(jobId);
    if (!isWaiting(jobId))
        _engine.UpdateJobPriority(jobId, priority);
}

void DeferredJobs::SetJobThreadLimit(uint32_t jobId, uint8_t count)
{
    reach(jobId);
    _engine.SetJobThreadLimit(jobId, count);
}

void DeferredJobs::SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond)
{
    reach(jobId);
    _engine.SetJobDownloadLimit(jobId, bytesPerSecond);
}

void DeferredJobs::SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond)
{
    reach(jobId);
    _engine.SetJobUploadLimit(jobId, bytesPerSecond);
}

void DeferredJobs::SetJobScheduleMode(uint32_t jobId, int32_t mode)
{
    reach(jobId);
    _engine.SetJobScheduleMode(jobId, mode);
}

void DeferredJobs::SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies)
{
    reach(jobId);
    _engine.SetRedirectCookies(jobId, cookies);
}

bool DeferredJobs::IsJobWaiting(uint32_t jobId)
{
    // A question adds the job as well, since the answer comes from the engine alone.
    reach(jobId);
    return _engine.IsJobWaiting(jobId);
}

uint32_t DeferredJobs::GetJobState(uint32_t jobId)
{
    reach(jobId);
    return _engine.GetJobState(jobId);
}

void DeferredJobs::Shutdown()
{
    // Emptied before the engine stops, so a later addSlice() or givePriorities() finds nothing and
    // returns false.
    _order.clear();
    _waiting.clear();
    _priorityOrder.clear();
    _priorities.clear();
    // Cleared together with the reader: a place left behind would make giveOwedPriorities() call
    // an empty function.
    _owedFrom.reset();
    _owedPriorities = {};
    _engine.Shutdown();
}
