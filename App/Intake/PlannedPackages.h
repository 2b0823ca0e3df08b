#pragma once
// The disk's part of a list's add: a planned file name looked for in its folder, and the task's package made there,
// off the main thread. A create or a look-up in a busy downloads folder waits for the folder's lock while the
// journal catches up, and the main thread must not.
//
// Any thread but the main one; each plan in one thread's hands.

struct NewTaskPlan;

namespace PlannedPackages {

// Sets the plan's target path when the folder holds no item of its name and the package could be made anew.
void make(NewTaskPlan& plan);
// The package of a plan never added, gone again while nothing was put in it.
void drop(const NewTaskPlan& plan);

} // namespace PlannedPackages
