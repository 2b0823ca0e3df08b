#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/Exceptions.h"

namespace {

using namespace std::chrono_literals;

using Manager::JOB_QUEUED;
using Manager::JOB_RUNNING;
using Manager::JOB_STOPPED;
using Strings = std::vector<std::string>;
using TestSupport::Eventually;
using TestSupport::FakeWorker;
using Threads::WorkerRole;

class ThreadManagerSchedulingTest : public TestSupport::ManagerFixture {
 protected:
  // The jobs' starts among the events after the first `from`, in order.
  Strings StartsSince(size_t from) {
    const Strings events = handler->Events();
    Strings starts;
    std::copy_if(events.begin() + std::ptrdiff_t(from), events.end(), std::back_inserter(starts),
                 [](const std::string& e) { return e.rfind("StartParent", 0) == 0; });
    return starts;
  }
};

TEST_F(ThreadManagerSchedulingTest, AddedJobStartsWaitsOrStaysSuspended) {
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 1"));
  manager->AddJob(2, Job());
  manager->AddJob(3, Job(0, true));

  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent"}));
  EXPECT_EQ(handler->EventsOf(2).front(), "Added 5");  // another job runs: it waits for a pass
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  EXPECT_EQ(handler->EventsOf(3), (Strings{"Added 6"}));
  SomeTurns();
  EXPECT_EQ(State(3), JOB_STOPPED);
  EXPECT_FALSE(manager->IsJobWaiting(3));
  EXPECT_EQ(factory->WorkersOf(3).size(), 0u);

  const auto parent = factory->WorkersOf(1).at(0);
  EXPECT_EQ(parent->role, WorkerRole::Parent);
  EXPECT_EQ(parent->ThreadNumber(), 0);
}

TEST_F(ThreadManagerSchedulingTest, AddJobRefusesBadInput) {
  manager->AddJob(7, Job(3));
  ASSERT_TRUE(handler->WaitFor("StartParent 7"));
  DownloadEntity unparsed = Job();
  unparsed.protocol = 0;
  const struct {
    int32_t id;
    DownloadEntity parameters;
    int32_t code;
  } cases[] = {
      {8, unparsed, Exceptions::ERR_UNSUPPORTED_PROTOCOL},
      {-1, Job(), Exceptions::ERR_INVALID_JOB_ID},
      {7, Job(0, true), Exceptions::ERR_JOB_ID_EXISTS},
  };
  for (const auto& c : cases) {
    try {
      manager->AddJob(c.id, c.parameters);
      ADD_FAILURE() << "no exception for job " << c.id;
    } catch (const Exceptions::CoreException& e) {
      EXPECT_EQ(e.code, c.code) << "job " << c.id;
    }
  }
  EXPECT_TRUE(manager->IsUnknownJob(8));
  // The job already there is left as it was.
  EXPECT_EQ(State(7), JOB_RUNNING);
  EXPECT_EQ(manager->GetJobPriority(7), 3);
  EXPECT_EQ(handler->EventsOf(7), (Strings{"Added 1", "StartParent"}));
}

TEST_F(ThreadManagerSchedulingTest, RunningJobLimitHoldsAndFreedSlotsGoByPriority) {
  manager->SetMaxActiveJobs(1, 0);
  manager->AddJob(1, Job(1));
  manager->AddJob(4, Job(4));
  manager->AddJob(3, Job(3));
  manager->AddJob(2, Job(2));
  manager->SetMaxActiveJobs(2, 9);
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  SomeTurns();
  EXPECT_EQ(factory->Count(), 2u);
  EXPECT_TRUE(manager->IsJobWaiting(3));
  EXPECT_TRUE(manager->IsJobWaiting(4));

  factory->WorkersOf(1).at(0)->Finish(Exceptions::STATUS_DONE);
  ASSERT_TRUE(handler->WaitFor("Completed 1 0 0"));
  ASSERT_TRUE(handler->WaitFor("StartParent 3"));
  SomeTurns();
  EXPECT_EQ(factory->Count(), 3u);
  EXPECT_TRUE(manager->IsJobWaiting(4));
  int64_t ignored = 7;
  EXPECT_EQ(manager->ActiveJobCount(ignored), 2);
  EXPECT_EQ(ignored, 0);
}

// A place freed or added, however, starts the waiting job of the smallest priority value at once, not at the loop's
// next tick (an hour here); so does a job added while a place is free and another runs.
TEST_F(ThreadManagerSchedulingTest, AFreedPlaceStartsTheNextWaitingJobByPriorityAtOnce) {
  const struct {
    const char* name;
    std::function<void(Manager::ThreadManager&, FakeWorkerFactory&)> freePlace;
  } cases[] = {
      {"its download ends", [](auto&, auto& workers) { workers.WorkersOf(1).at(0)->Finish(Exceptions::STATUS_DONE); }},
      {"the program stops it", [](auto& manager, auto&) { manager.StopJob(1); }},
      {"the program deletes it", [](auto& manager, auto&) { manager.DeleteJob(1, false); }},
      {"the program marks it finished", [](auto& manager, auto&) { manager.MarkJobCompleted(1); }},
      {"the limit is raised", [](auto& manager, auto&) { manager.SetMaxActiveJobs(3, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager.reset();
    factory = std::make_shared<TestSupport::FakeWorkerFactory>();
    handler = std::make_shared<TestSupport::RecordingHandler>();
    Start({}, 1h);
    manager->SetMaxActiveJobs(2, 0);
    manager->AddJob(1, Job(1));
    ASSERT_TRUE(handler->WaitFor("StartParent 1"));
    manager->AddJob(2, Job(2));
    ASSERT_TRUE(handler->WaitFor("StartParent 2", 60s));
    for (const int32_t waiting : {5, 3, 4}) manager->AddJob(waiting, Job(waiting));
    c.freePlace(*manager, *factory);
    ASSERT_TRUE(handler->WaitFor("StartParent 3", 60s));
    EXPECT_TRUE(manager->IsJobWaiting(4));
    EXPECT_TRUE(manager->IsJobWaiting(5));
  }
}

// A job joins the waiting ones before the first of a greater priority value, whether they are in order or one's
// priority changed while it waited (a job that no waiting one exceeds joins at their end): they start in that order
// once the places free up.
TEST_F(ThreadManagerSchedulingTest, AJobWaitsBeforeTheFirstOfAGreaterPriorityValueInOrderOrNot) {
  const struct {
    const char* name;
    uint32_t first;                // the running job; the next three wait with priorities 10, 20, 30
    int32_t changedTo;             // the first waiting job's priority afterwards, 0 for none
    std::vector<int32_t> joining;  // the priorities of the jobs that join then, one after the other
    Strings starts;                // once the places free up
  } cases[] = {
      {"in order", 10, 0, {25}, {"StartParent 11", "StartParent 12", "StartParent 14", "StartParent 13"}},
      {"a priority changed", 20, 40, {25}, {"StartParent 24", "StartParent 21", "StartParent 22", "StartParent 23"}},
      {"a priority changed, then a job above all but the changed one joins",
       30,
       40,
       {35},
       {"StartParent 34", "StartParent 31", "StartParent 32", "StartParent 33"}},
      {"a priority changed, then a job above all, then one below that",
       40,
       40,
       {45, 42},
       {"StartParent 41", "StartParent 42", "StartParent 43", "StartParent 45", "StartParent 44"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager->SetMaxActiveJobs(1, 0);
    manager->AddJob(int32_t(c.first), Job(0));
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(c.first)));
    for (uint32_t i = 1; i <= 3; ++i) manager->AddJob(int32_t(c.first + i), Job(int32_t(i * 10)));
    if (c.changedTo) manager->SetJobPriority(c.first + 1, c.changedTo);
    uint32_t last = c.first + 3;
    for (const int32_t priority : c.joining) manager->AddJob(int32_t(++last), Job(priority));
    const size_t before = handler->Events().size();
    manager->SetMaxActiveJobs(10, 0);
    ASSERT_TRUE(Eventually([&] { return StartsSince(before).size() == c.starts.size(); }));
    EXPECT_EQ(StartsSince(before), c.starts);
    for (uint32_t id = c.first; id <= last; ++id) manager->StopJob(id);
    int64_t ignored = 0;
    ASSERT_TRUE(Eventually([&] { return manager->ActiveJobCount(ignored) == 0; }));
  }
}

// A waiting job that is stopped or deleted leaves the queue, wherever it stands among the jobs of its priority: once
// places free up the others start in their order, and it does not.
TEST_F(ThreadManagerSchedulingTest, AWaitingJobStoppedOrDeletedLeavesFromAmongThoseOfItsPriority) {
  const struct {
    const char* name;
    std::function<void(Manager::ThreadManager&, uint32_t)> leave;
  } cases[] = {
      {"stopped", [](Manager::ThreadManager& m, uint32_t job) { m.StopJob(job); }},
      {"deleted", [](Manager::ThreadManager& m, uint32_t job) { m.DeleteJob(job, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t first = 10 * uint32_t(&c - cases + 1);
    manager->SetMaxActiveJobs(1, 0);
    manager->AddJob(int32_t(first), Job(0));
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(first)));
    for (const auto& [job, priority] : {std::pair{1u, 5}, {2u, 5}, {3u, 5}, {4u, 7}})
      manager->AddJob(int32_t(first + job), Job(priority));
    c.leave(*manager, first + 2);
    EXPECT_FALSE(manager->IsJobWaiting(first + 2));
    const size_t before = handler->Events().size();
    manager->SetMaxActiveJobs(5, 0);
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(first + 4)));
    SomeTurns();
    EXPECT_EQ(StartsSince(before),
              (Strings{"StartParent " + std::to_string(first + 1), "StartParent " + std::to_string(first + 3),
                       "StartParent " + std::to_string(first + 4)}));
    for (uint32_t job = 0; job <= 4; ++job) manager->StopJob(first + job);
    int64_t ignored = 0;
    ASSERT_TRUE(Eventually([&] { return manager->ActiveJobCount(ignored) == 0; }));
  }
}

// A waiting job of higher priority pushes the running one back, whether it came so or a priority changed while
// they stayed where they were, also out of the waiting queue's order; one of the same priority does not. The
// pushed-back job reports a stop, waits, and runs again once the slot is free.
TEST_F(ThreadManagerSchedulingTest, HigherPriorityPushesRunningJobBack) {
  const struct {
    const char* name;
    std::vector<int32_t> waiting;  // the priorities of the jobs added after the running one, of priority 5
    size_t changed;                // whose priority changes then: 1 the running job, 2 the first waiting one...
    int32_t changedTo;
    size_t pusher;  // the job that pushes the running one back, 0 for none
  } cases[] = {
      {"a job of higher priority added", {1}, 0, 0, 2},
      {"a job of the same priority added", {5}, 0, 0, 0},
      {"the waiting job's priority raised", {9}, 2, 1, 2},
      {"the last waiting job's priority raised past them all", {9, 20, 30}, 4, 1, 4},
      {"the running job's priority lowered", {9}, 1, 10, 2},
      {"the running job's priority lowered to the waiting one's", {9}, 1, 9, 0},
  };
  manager->SetMaxActiveJobs(1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = [&](size_t job) { return uint32_t(10 * (&c - cases) + job); };
    const std::string running = std::to_string(id(1));
    manager->AddJob(int32_t(id(1)), Job(5));
    ASSERT_TRUE(handler->WaitFor("StartParent " + running));
    for (size_t i = 0; i < c.waiting.size(); ++i) manager->AddJob(int32_t(id(i + 2)), Job(c.waiting[i]));
    if (c.changed) {
      // The engine has looked at them all and left them as they are.
      SomeTurns();
      EXPECT_TRUE(manager->IsJobWaiting(id(2)));
      manager->SetJobPriority(id(c.changed), c.changedTo);
    }

    if (!c.pusher) {
      SomeTurns();
      EXPECT_EQ(State(id(1)), JOB_RUNNING);
      EXPECT_EQ(handler->EventsOf(id(1)), (Strings{"Added 1", "StartParent"}));
    } else {
      ASSERT_TRUE(handler->WaitFor("Stopped " + running));
      ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(id(c.pusher))));
      EXPECT_TRUE(manager->IsJobWaiting(id(1)));
      EXPECT_EQ(State(id(1)), JOB_QUEUED);

      factory->WorkersOf(id(c.pusher)).at(0)->Finish(Exceptions::STATUS_DONE);
      ASSERT_TRUE(handler->WaitForCount("StartParent " + running, 2));
      EXPECT_EQ(handler->EventsOf(id(1)),
                (Strings{"Added 1", "StartParent", "ThreadSuccess 0 1", "Stopped", "StartParent"}));
      EXPECT_FALSE(manager->IsJobWaiting(id(1)));
    }
    for (size_t job = 1; job <= c.waiting.size() + 1; ++job) manager->StopJob(id(job));
    int64_t ignored = 0;
    ASSERT_TRUE(Eventually([&] { return manager->ActiveJobCount(ignored) == 0; }));
  }
}

TEST_F(ThreadManagerSchedulingTest, LoweredLimitPushesBackTheLargestPriorityValues) {
  manager->SetMaxActiveJobs(3, 0);
  manager->AddJob(10, Job(0));
  manager->AddJob(11, Job(1));
  manager->AddJob(12, Job(2));
  ASSERT_TRUE(handler->WaitFor("StartParent 12"));
  ASSERT_TRUE(handler->WaitFor("StartParent 11"));

  manager->SetMaxActiveJobs(1, 0);
  ASSERT_TRUE(handler->WaitFor("Stopped 12"));
  ASSERT_TRUE(handler->WaitFor("Stopped 11"));
  EXPECT_TRUE(StateBecomes(11, JOB_QUEUED));
  EXPECT_TRUE(StateBecomes(12, JOB_QUEUED));
  EXPECT_TRUE(manager->IsJobWaiting(11));
  EXPECT_TRUE(manager->IsJobWaiting(12));
  EXPECT_EQ(State(10), JOB_RUNNING);
  EXPECT_FALSE(factory->WorkersOf(10).at(0)->StopRequested());
}

// One further connection per turn, and only once the previous one was answered; a lowered limit
// stops the newest connections.
TEST_F(ThreadManagerSchedulingTest, JobGrowsOneAnsweredConnectionAtATime) {
  factory->SetScripter([](WorkerRole role, Manager::JobContext& job) {
    FakeWorker::Script script;
    if (role == WorkerRole::Parent) script.setup = [&job](FakeWorker&) { job.SetResumable(true); };
    return script;
  });
  manager->AddJob(5, Job(0, false, 3));
  const auto parent = factory->Worker(0);
  ASSERT_TRUE(parent);
  SomeTurns();
  EXPECT_EQ(factory->Count(), 1u);  // not answered yet

  parent->Answer();
  ASSERT_TRUE(handler->WaitFor("StartChild 5 1"));
  SomeTurns();
  EXPECT_EQ(factory->Count(), 2u);
  factory->Worker(1)->Answer();
  ASSERT_TRUE(handler->WaitFor("StartChild 5 2"));
  factory->Worker(2)->Answer();
  SomeTurns();
  // At the connection limit nothing is added and no failure is reported.
  EXPECT_EQ(factory->Count(), 3u);
  EXPECT_EQ(factory->Worker(1)->role, WorkerRole::Child);

  manager->SetJobThreadLimit(5, 1);
  ASSERT_TRUE(Eventually([&] { return factory->Worker(1)->StopRequested() && factory->Worker(2)->StopRequested(); }));
  EXPECT_FALSE(parent->StopRequested());
  ASSERT_TRUE(handler->WaitFor("ThreadSuccess 5 2 1"));
  ASSERT_TRUE(handler->WaitFor("ThreadSuccess 5 1 1"));
  ASSERT_TRUE(handler->WaitForCount("NoChange 5", 2));
  SomeTurns();
  EXPECT_EQ(handler->EventsOf(5).size(), 8u);
  EXPECT_EQ(State(5), JOB_RUNNING);
}

// A job gains its next connection as soon as the last one is answered, not at the next tick; a connection
// still setting up holds the next one back however often the loop turns meanwhile.
TEST_F(ThreadManagerSchedulingTest, AnsweredConnectionLetsTheJobGrowWithoutWaitingForTheTick) {
  manager.reset();
  Start({}, 10s);
  factory->SetScripter([](WorkerRole role, Manager::JobContext& job) {
    FakeWorker::Script script;
    if (role == WorkerRole::Parent) script.setup = [&job](FakeWorker&) { job.SetResumable(true); };
    return script;
  });
  manager->AddJob(5, Job(0, false, 4));
  ASSERT_TRUE(Eventually([&] { return factory->Count() == 1; }));
  for (size_t answered = 0; answered < 3; ++answered) {
    SCOPED_TRACE(answered);
    factory->Worker(answered)->Answer();
    ASSERT_TRUE(handler->WaitFor("StartChild 5 " + std::to_string(answered + 1), 2s));
    SomeTurns();
    EXPECT_EQ(factory->Count(), answered + 2) << "grew before the new connection was answered";
  }
}

// With every remaining range too small to split, the job's connection count answers how many free
// ranges there are; a job at its limit must not try (and report failing) every turn.
TEST_F(ThreadManagerSchedulingTest, SmallRangesAtTheLimitAddNothing) {
  factory->SetScripter([](WorkerRole role, Manager::JobContext& job) {
    FakeWorker::Script script;
    if (role == WorkerRole::Resumed) {
      script.setup = [&job](FakeWorker& worker) {
        int64_t position = 0;
        int64_t remaining = 0;
        job.AcquireSegment(worker.ThreadNumber(), position, remaining);
        job.AdvanceSegment(worker.ThreadNumber(), 1);
      };
    }
    return script;
  });
  DownloadEntity stored = Job(0, false, 2);
  stored.fileSize = 3000;
  stored.downloadMap = {{0, 1000}, {1000, 1000}, {2000, 1000}};
  manager->AddJob(6, stored);
  const auto resumed = factory->Worker(0);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->role, WorkerRole::Resumed);
  resumed->Answer();
  ASSERT_TRUE(handler->WaitFor("StartChild 6 1"));
  factory->Worker(1)->Answer();
  SomeTurns();
  EXPECT_EQ(factory->Count(), 2u);
  EXPECT_EQ(handler->EventsOf(6), (Strings{"Added 1", "StartParent", "StartChild 1"}));
}

}  // namespace
