/*
 * Passes the application's engine requests on to the one shared facade: job calls and limits go to
 * its thread manager, Settings to its settings object, the event sink and the teardown to the
 * facade's static functions. Nothing is stored, checked or logged on the way, and results come
 * back unchanged. Since the job calls go through manager(), even a plain state query can be the
 * call that starts the engine.
 */
#include "App/Engine/FacadeEngineOps.h"

#include "RavlinCore/EngineFacade.h"
#include "RavlinCore/ThreadManager.h"

namespace {

// The facade (and with it the engine's threads) is made on first use.
Manager::ThreadManager& manager()
{
    // The facade is looked up anew at each call, so no reference to its manager is kept between
    // calls. Both pointers are followed unchecked: Instance() has to return a facade that has a
    // manager.
    return *EngineFacade::Instance()->manager;
}

} // namespace

EngineSettings& FacadeEngineOps::Settings()
{
    // The caller gets the facade's own object, not a copy, so a change made through the reference
    // acts on the shared settings.
    return *EngineFacade::Instance()->settings;
}

uint32_t FacadeEngineOps::NewJobId()
{
    return manager().NewJobId();
}

void FacadeEngineOps::AddJob(uint32_t jobId, const DownloadEntity& parameters)
{
    // AddJob and IsJobWaiting take a signed id. The cast keeps the bits: ids up to 2147483647 stay
    // the same, and 4294967295 would arrive as -1.
    manager().AddJob(int32_t(jobId), parameters);
}

void FacadeEngineOps::StartJob(uint32_t jobId)
{
    manager().StartJob(jobId);
}

void FacadeEngineOps::ResumeJob(uint32_t jobId, bool resume)
{
    manager().ResumeJob(jobId, resume);
}

void FacadeEngineOps::RestartJob(uint32_t jobId, const DownloadEntity& parameters)
{
    manager().RestartJob(jobId, parameters);
}

void FacadeEngineOps::StopJob(uint32_t jobId)
{
    manager().StopJob(jobId);
}

void FacadeEngineOps::DeleteJob(uint32_t jobId, bool withFiles)
{
    manager().DeleteJob(jobId, withFiles);
}

void FacadeEngineOps::RemoveJob(uint32_t jobId)
{
    manager().RemoveJob(jobId);
}

void FacadeEngineOps::SetJobPriority(uint32_t jobId, int32_t priority)
{
    manager().SetJobPriority(jobId, priority);
}

void FacadeEngineOps::UpdateJobPriority(uint32_t jobId, int32_t priority)
{
    manager().UpdateJobPriority(jobId, priority);
}

void FacadeEngineOps::SetJobThreadLimit(uint32_t jobId, uint8_t count)
{
    manager().SetJobThreadLimit(jobId, count);
}

void FacadeEngineOps::SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond)
{
    manager().SetJobDownloadLimit(jobId, bytesPerSecond);
}

void FacadeEngineOps::SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond)
{
    manager().SetJobUploadLimit(jobId, bytesPerSecond);
}

void FacadeEngineOps::SetJobScheduleMode(uint32_t jobId, int32_t mode)
{
    manager().SetJobScheduleMode(jobId, mode);
}

void FacadeEngineOps::SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies)
{
    manager().SetRedirectCookies(jobId, cookies);
}

bool FacadeEngineOps::IsJobWaiting(uint32_t jobId)
{
    return manager().IsJobWaiting(int32_t(jobId));
}

uint32_t FacadeEngineOps::GetJobState(uint32_t jobId)
{
    return manager().GetJobState(jobId);
}

void FacadeEngineOps::SetMaxActiveJobs(int32_t downloads, int32_t uploads)
{
    manager().SetMaxActiveJobs(downloads, uploads);
}

bool FacadeEngineOps::SetGlobalSpeedLimits(int32_t download, int32_t upload)
{
    return manager().SetGlobalSpeedLimits(download, upload);
}

void FacadeEngineOps::SetEventSink(EventsHandling::EngineEventSink sink)
{
    // Goes to the facade's static function and not through manager(), so this wrapper does not
    // itself ask for the engine to be made.
    EngineFacade::SetEventSink(std::move(sink));
}

void FacadeEngineOps::Shutdown()
{
    // Unlike Teardown, this goes through manager(): called before any other use, it makes the
    // engine first and then shuts it down.
    manager().Shutdown();
}

void FacadeEngineOps::Teardown(std::chrono::milliseconds bound)
{
    EngineFacade::Teardown(bound);
}

std::chrono::milliseconds FacadeEngineOps::DefaultTeardownBound()
{
    return EngineFacade::DefaultTeardownBound();
}
