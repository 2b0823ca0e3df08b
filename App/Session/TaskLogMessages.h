#pragma once
// The task log: the texts of the engine's log messages and states, and the engine's log messages in the task's log.
// Part of the session, which owns it; a task's state changes through the session's door. Main thread only.

#include "App/Seams/EngineOps.h"
#include "Model/Records/RVUrl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TaskLogTexts;
class TaskSession;

class TaskLogMessages {
public:
    explicit TaskLogMessages(TaskSession& session);
    ~TaskLogMessages();
    TaskLogMessages(const TaskLogMessages&) = delete;
    TaskLogMessages& operator=(const TaskLogMessages&) = delete;

    // The engine's log-message and status text tables: none before launch makes them.
    void initMsgDict();
    const TaskLogTexts& logTexts() const { return *_logTexts; }
    void protocolLogMsgHandler(const EventsHandling::EngineEvent& event);
    // The lines of a run that failed before it got anywhere (the event the engine sends in place of the run's
    // own), with `errorItem` last, or no error line for a run that ends as stopped. A run whose lines are those
    // of the run before it is one line under that run, counted ("… (again, n times)"), so that a link
    // retried all session long keeps the lines of one run.
    void addFailedRun(RVUrl& task, const EventsHandling::EngineEvent& event, std::optional<KavoLogItem> errorItem);
    // The task's next failed run is not counted as a repeat of the last one (the task ran, or is gone).
    void forgetRuns(uint32_t uid) { _lastFailedRuns.erase(uid); }

private:
    // The last failed run of a task: what its lines were, and the line the log ends with while it repeats.
    struct FailedRunMark {
        size_t lines = 0; // a hash of the run's lines' types and texts
        int64_t repeats = 0;
        std::string lastLine;
    };

    TaskSession& _session;
    std::unique_ptr<TaskLogTexts> _logTexts;
    std::unordered_map<uint32_t, FailedRunMark> _lastFailedRuns;
};
