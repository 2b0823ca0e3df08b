#pragma once
// The task log: the texts of the engine's log messages and states, and the engine's log messages in the task's log.
// Part of the session, which owns it; a task's state changes through the session's door. Main thread only.

#include "App/Seams/EngineOps.h"

#include <memory>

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

private:
    TaskSession& _session;
    std::unique_ptr<TaskLogTexts> _logTexts;
};
