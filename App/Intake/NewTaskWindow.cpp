#include "App/Intake/NewTaskWindow.h"

#include "App/Seams/CredentialSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/WindowSide.h"

namespace NewTaskWindow {

void reset(NewTaskDialogSide& dialog)
{
    dialog.initParameters();
    dialog.setCaption();
}

void show(NewTaskDialogSide& dialog, WindowSide& windows, const CredentialSide& credentials)
{
    if (credentials.isPasswordManagerOpen())
        return;
    dialog.showNewTaskWindow(dialog.isEdit() ? "editTaskTitle" : "lblNewTaskCaption");
    windows.setModalWnd();
}

} // namespace NewTaskWindow
