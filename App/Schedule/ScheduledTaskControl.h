#pragma once
// What the scheduler may do to the controller's tasks: list the scheduled ones, start and stop one. The
// controller implements it. Main thread only.

#include "Model/Records/RVTask.h"

#include <cstdint>
#include <vector>

class ScheduledTaskControl {
public:
    virtual ~ScheduledTaskControl() = default;

    // The tasks marked scheduled, by ascending priority.
    virtual std::vector<RVTask::Ptr> scheduledTasks() = 0;
    // As the user's start and stop do, with their checks and questions; the task's row follows.
    virtual void startTask(uint32_t uid) = 0;
    virtual void stopTask(uint32_t uid) = 0;
    // Quitting has begun: nothing may wait for a later pass of the main loop.
    virtual bool isQuitting() const = 0;
};
