#pragma once
// How the task list comes to show the tasks the intake added.

#include "App/TaskList/VisibleTasks.h"

// The tag table reloaded, or else the task list following the new tasks a slice at a time (the store may hold a
// hundred thousand).
inline void showAddedTasks(VisibleTasks& visibleTasks)
{
    if (!visibleTasks.reloadTagsTable())
        visibleTasks.followNewTasks();
}
