#pragma once
// The task commands of the menus and the tray over the task list's face: start, stop, edit, delete, copy, reveal, the
// priority moves and opening a task's file. Each takes the selection as task ids in list order; an id whose
// task is gone by then is skipped. Main thread only.

#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <vector>

class TaskListFace;
class FileReveal;
class QClipboard;

namespace TaskCommands {

// The restart question asks anew; the tasks start in ascending priority (the top of the list first).
void menuStartAction(TaskListFace& list, const std::vector<uint32_t>& selection);
// The ids join the tasks being stopped; the tasks stop in descending priority.
void menuStopAction(TaskListFace& list, const std::vector<uint32_t>& selection);

// With exactly one task selected: the main window shows and the session is asked to open the task for editing.
void menuEditAction(TaskListFace& list, const std::vector<uint32_t>& selection);

// Deletes the selection, once confirmed unless the confirmation of that kind of deletion is switched off; the
// suppression box of the confirmation is stored only when the user said yes. Nothing unless the main window
// shows its task view. True when the tasks were deleted.
bool menuDeleteAction(TaskListFace& list, const std::vector<uint32_t>& selection, bool withFiles, bool taskViewShown);

// One text of the URL tasks' addresses (percent escapes removed), one a line; the clipboard is left as it
// was when no task of the selection is a URL task. True when it was written.
bool menuCopyFile(TaskListFace& list, const std::vector<uint32_t>& selection, QClipboard& clipboard);

// One place up in selection order; one place down starting from the lowest, so the tasks keep their order.
void menuPriorUp(TaskListFace& list, const std::vector<uint32_t>& selection);
void menuPriorDown(TaskListFace& list, const std::vector<uint32_t>& selection);

// Shows the task's file in the file manager: a finished URL task's file, an unfinished one's package, another
// kind of task's target path. A missing file gives the "msgFileNotFound" alert. False when nothing was shown.
bool showInFinderByUID(TaskListFace& list, uint32_t uid, const FileReveal& reveal);

// Opens the task's file with the desktop's default application (never runs it); nothing when the task or its
// file is gone. `open` defaults to the desktop's URL handler.
bool openTask(TaskListFace& list, uint32_t uid, const std::function<bool(const QUrl&)>& open = {});

} // namespace TaskCommands
