#include <algorithm>
#include <cassert>
#include <iterator>

#include "RavlinCore/ThreadManager.h"

namespace Manager {

namespace {

// What a state asks of a queue's membership: none, required, or left to the change.
enum class Rule : uint8_t { Out, In, Open };

struct QueueRules {
  Rule running;
  Rule waiting;
};

// By state number. A job whose workers are still ending stays in the running queue; one pushed back by
// the scheduling pass also waits in the waiting queue while it stops and once it has stopped.
constexpr QueueRules kRules[] = {
    {Rule::Out, Rule::Out},    // JOB_CREATED
    {Rule::In, Rule::Out},     // JOB_STARTING
    {Rule::In, Rule::Out},     // JOB_RUNNING
    {Rule::In, Rule::Open},    // JOB_STOPPING
    {Rule::Open, Rule::Out},   // JOB_DELETING
    {Rule::Out, Rule::In},     // JOB_QUEUED
    {Rule::Open, Rule::Open},  // JOB_STOPPED (in the running queue only while shutting down)
    {Rule::Out, Rule::Out},    // JOB_RETRY_WAIT
    {Rule::Out, Rule::Out},    // JOB_FAILED
    {Rule::Out, Rule::Out},    // JOB_COMPLETED
    {Rule::Open, Rule::Out},   // JOB_RESTART_DUE
    {Rule::Out, Rule::Out},    // JOB_RESUMABLE_ERROR
    {Rule::Out, Rule::Out},    // JOB_TOO_MANY_ERRORS
};
static_assert(std::size(kRules) == JOB_TOO_MANY_ERRORS + 1, "a rule for every stored state");

// States whose entry tells the job's workers to end.
bool StopsWorkers(JobState state) { return state == JOB_STOPPING || state == JOB_DELETING || state == JOB_RESTART_DUE; }

}  // namespace

ThreadManager::JobPtr ThreadManager::FindInQueue(const JobQueue& queue, uint32_t jobId) {
  const auto found = std::find_if(queue.begin(), queue.end(),
                                  [jobId](const JobPtr& job) { return static_cast<uint32_t>(job->jobId) == jobId; });
  return found == queue.end() ? nullptr : *found;
}

bool ThreadManager::InQueue(const JobQueue& queue, uint32_t jobId) { return FindInQueue(queue, jobId) != nullptr; }

ThreadManager::JobQueue::iterator ThreadManager::PlaceByPriority(JobQueue& queue, int32_t priority) {
  // In a queue known to be in order, the first job of a greater priority value is found by halving.
  if (&queue == &waitingQueue && WaitingInOrder())
    return std::upper_bound(queue.begin(), queue.end(), priority, PriorityOrder{});
  if (&queue == &waitingQueue && priority >= WaitingPriorityBound()) return queue.end();
  return std::find_if(queue.begin(), queue.end(),
                      [priority](const JobPtr& other) { return PriorityOf(other) > priority; });
}

int32_t ThreadManager::WaitingPriorityBound() {
  const uint64_t changes = JobContext::PriorityChanges();
  if (changes != waitingBoundAt) {
    waitingBound = INT32_MIN;
    for (const JobPtr& job : waitingQueue) waitingBound = std::max(waitingBound, PriorityOf(job));
    waitingBoundAt = changes;
  }
  return waitingBound;
}

ThreadManager::JobQueue::iterator ThreadManager::FindWaiting(const JobPtr& job) {
  // The starts and Stop all take the first.
  if (waitingQueue.front() == job) return waitingQueue.begin();
  // In a queue known to be in order, the job is among those of its priority value, found by halving.
  if (WaitingInOrder()) {
    const auto [from, to] =
        std::equal_range(waitingQueue.begin(), waitingQueue.end(), PriorityOf(job), PriorityOrder{});
    if (const auto found = std::find(from, to, job); found != to) return found;
  }
  return std::find(waitingQueue.begin(), waitingQueue.end(), job);
}

size_t ThreadManager::WaitingAhead(int32_t priority, size_t enough) {
  if (WaitingInOrder())
    return size_t(std::lower_bound(waitingQueue.begin(), waitingQueue.end(), priority, PriorityOrder{}) -
                  waitingQueue.begin());
  size_t counted = 0;
  for (auto job = waitingQueue.begin(); job != waitingQueue.end() && counted < enough; ++job)
    counted += PriorityOrder{}(*job, priority) ? 1 : 0;
  return counted;
}

bool ThreadManager::WaitingInOrder() {
  const uint64_t changes = JobContext::PriorityChanges();
  if (changes != waitingInOrderAt) {
    waitingInOrder = std::is_sorted(waitingQueue.begin(), waitingQueue.end(), PriorityOrder{});
    waitingInOrderAt = changes;
  }
  return waitingInOrder;
}

void ThreadManager::ChangeState(JobPtr job, Change change) {
  assert(managerLock.HeldHere());
  assert(change.to >= JOB_CREATED && change.to <= JOB_TOO_MANY_ERRORS);
  const JobState from = job->State();
  const QueueRules rules = kRules[change.to];
  bool moved = false;
  scheduleDue = true;
  WakeForPass();
  // Applies the rule, or the change's wish where the rule leaves it open. A job the rule requires in a
  // queue joins it by priority unless the change says otherwise.
  const auto place = [&](JobQueue& queue, Rule rule, Membership wish) {
    const bool waiting = &queue == &waitingQueue;
    const bool joins = wish == Membership::ByPriority || wish == Membership::AtEnd;
    assert(!(rule == Rule::In && wish == Membership::Leave) && !(rule == Rule::Out && joins));
    const bool present = waiting ? job->inWaitingQueue : std::find(queue.begin(), queue.end(), job) != queue.end();
    const bool wanted = rule == Rule::In || joins || (rule == Rule::Open && present && wish != Membership::Leave);
    if (present && (!wanted || wish == Membership::ByPriority)) {
      queue.erase(waiting ? FindWaiting(job) : std::find(queue.begin(), queue.end(), job));
      if (waiting) job->inWaitingQueue = false;
      moved = true;
    }
    if (wanted && (!present || wish == Membership::ByPriority)) {
      const int32_t priority = PriorityOf(job);
      if (waiting && wish == Membership::AtEnd && !queue.empty() && PriorityOf(queue.back()) > priority)
        waitingInOrder = false;
      queue.insert(wish == Membership::AtEnd ? queue.end() : PlaceByPriority(queue, priority), job);
      if (waiting) {
        job->inWaitingQueue = true;
        // A job leaving keeps the bound a bound; one joining may raise it.
        if (waitingBoundAt == JobContext::PriorityChanges()) waitingBound = std::max(waitingBound, priority);
      }
      moved = true;
    }
  };
  place(runningQueue, rules.running, change.running);
  place(waitingQueue, rules.waiting, change.waiting);

  if (StopsWorkers(change.to) && from != change.to) {
    job->SetState(change.to);
  } else {
    job->StoreState(change.to);
  }
  if (change.to == JOB_STOPPED && job->inWaitingQueue) stoppedWhileWaiting.push_back(job);

  if (options.jobChanged && (moved || from != change.to)) {
    const auto jobId = static_cast<uint32_t>(job->jobId);
    const JobChange record{jobId, from, change.to, InQueue(runningQueue, jobId), job->inWaitingQueue};
    Queue([hook = options.jobChanged, record](auto&) { hook(record); });
  }
  if (change.event) Queue(std::move(change.event));
  if (moved) KeepPassesWithWork();
}

}  // namespace Manager
