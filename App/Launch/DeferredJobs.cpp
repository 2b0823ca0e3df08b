#include "App/Launch/DeferredJobs.h"

DeferredJobs::DeferredJobs(EngineOps& engine, std::function<void(const RVUrl::Ptr&)> add)
    : _engine(engine), _add(std::move(add))
{
}

void DeferredJobs::defer(RVUrl::Ptr task)
{
    const uint32_t jobId = task->uidValue();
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
    _add(task);
}

bool DeferredJobs::addSlice(size_t count, std::chrono::steady_clock::time_point deadline)
{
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

void DeferredJobs::AddJob(uint32_t jobId, const DownloadEntity& parameters)
{
    addNow(jobId);
    _engine.AddJob(jobId, parameters);
}

void DeferredJobs::StartJob(uint32_t jobId)
{
    addNow(jobId);
    _engine.StartJob(jobId);
}

void DeferredJobs::ResumeJob(uint32_t jobId, bool resume)
{
    addNow(jobId);
    _engine.ResumeJob(jobId, resume);
}

void DeferredJobs::RestartJob(uint32_t jobId, const DownloadEntity& parameters)
{
    addNow(jobId);
    _engine.RestartJob(jobId, parameters);
}

void DeferredJobs::StopJob(uint32_t jobId)
{
    addNow(jobId);
    _engine.StopJob(jobId);
}

void DeferredJobs::DeleteJob(uint32_t jobId, bool withFiles)
{
    addNow(jobId);
    _engine.DeleteJob(jobId, withFiles);
}

void DeferredJobs::RemoveJob(uint32_t jobId)
{
    addNow(jobId);
    _engine.RemoveJob(jobId);
}

void DeferredJobs::SetJobPriority(uint32_t jobId, int32_t priority)
{
    if (!isWaiting(jobId))
        _engine.SetJobPriority(jobId, priority);
}

void DeferredJobs::UpdateJobPriority(uint32_t jobId, int32_t priority)
{
    if (!isWaiting(jobId))
        _engine.UpdateJobPriority(jobId, priority);
}

void DeferredJobs::SetJobThreadLimit(uint32_t jobId, uint8_t count)
{
    addNow(jobId);
    _engine.SetJobThreadLimit(jobId, count);
}

void DeferredJobs::SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond)
{
    addNow(jobId);
    _engine.SetJobDownloadLimit(jobId, bytesPerSecond);
}

void DeferredJobs::SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond)
{
    addNow(jobId);
    _engine.SetJobUploadLimit(jobId, bytesPerSecond);
}

void DeferredJobs::SetJobScheduleMode(uint32_t jobId, int32_t mode)
{
    addNow(jobId);
    _engine.SetJobScheduleMode(jobId, mode);
}

void DeferredJobs::SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies)
{
    addNow(jobId);
    _engine.SetRedirectCookies(jobId, cookies);
}

bool DeferredJobs::IsJobWaiting(uint32_t jobId)
{
    addNow(jobId);
    return _engine.IsJobWaiting(jobId);
}

uint32_t DeferredJobs::GetJobState(uint32_t jobId)
{
    addNow(jobId);
    return _engine.GetJobState(jobId);
}

void DeferredJobs::Shutdown()
{
    _order.clear();
    _waiting.clear();
    _engine.Shutdown();
}
