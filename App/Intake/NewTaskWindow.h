#pragma once
// Opening the new-download dialog, shared by a new download and an edit.

class CredentialSide;
class ModalWindowSide;
class NewTaskDialogSide;

namespace NewTaskWindow {

// The dialog's fields back to their start, its caption set.
void reset(NewTaskDialogSide& dialog);
// Shows the dialog as the main window's modal child, unless the password manager is open.
void show(NewTaskDialogSide& dialog, ModalWindowSide& modalWindows, const CredentialSide& credentials);

} // namespace NewTaskWindow
