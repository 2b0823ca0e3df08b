// The one door for a task's state, and the record of stops the engine still owes an answer for.
#include "App/AppDelegate.h"

#include "App/Seams/WindowSide.h"

#include <algorithm>

void AppDelegate::setTaskState(RVTask& task, int state, StateFollowUp followUp)
{
    task.setStateValue(state);
    if (followUp == StateFollowUp::saveAndRefreshRow)
        SaveTasks();
    if (followUp != StateFollowUp::none)
        windows().updateTaskWithUid(task.uidValue(), false);
}

void AppDelegate::addStopingJob(uint32_t uid)
{
    if (std::find(_stopingJobsArray.begin(), _stopingJobsArray.end(), uid) == _stopingJobsArray.end())
        _stopingJobsArray.push_back(uid);
}
