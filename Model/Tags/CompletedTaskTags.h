#pragma once
// Giving a finished task a tag, or taking it away, together with the task's file in the tag's folder.
// Main thread only (records); the file work is TagFolders'.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

// Links the task's file into the tag's folder (made when missing; a folder that exists afterwards is no
// longer marked invalid), adds the tag to the task and raises the tag's rating.
void addCompletedTask(const RVTag::Ptr& tag, const RVTask::Ptr& task);

// Takes the task's file out of the tag's folder (see TagFolders::releaseFromTagFolder), following it
// with the task's path when it moves, then removes the tag from the task and lowers the rating (never
// below 0). No, and nothing changes, when the folder holds the file's only copy and it cannot go
// elsewhere.
bool removeCompletedTask(const RVTag::Ptr& tag, const RVTask::Ptr& task);
