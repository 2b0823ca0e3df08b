/*
 * Resets the shared dialog and shows it as a modal window, keeping no state of its own.
 */
#include "App/Intake/NewTaskWindow.h"

#include "App/Seams/CredentialSide.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/NewTaskDialogSide.h"

namespace NewTaskWindow {

void reset(NewTaskDialogSide& dialog)
{
    dialog.initParameters();
    dialog.setCaption();
}

void show(NewTaskDialogSide& dialog, ModalWindowSide& modalWindows, const CredentialSide& credentials)
{
    // Returns before either call, so no modal window is set without a dialog.
    if (credentials.isPasswordManagerOpen())
        return;
    dialog.showNewTaskWindow(dialog.isEdit() ? "editTaskTitle" : "lblNewTaskCaption");
    modalWindows.setModalWnd();
}

} // namespace NewTaskWindow
