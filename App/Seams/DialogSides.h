#pragma once
// The dialog families the controller talks to, each through its own side; an empty one is a do-nothing
// stand-in the controller makes. One object may answer for several families.
//
// The dialogs are handles: whoever makes them (the program's windows, a test's fixture) keeps them for as long as
// the controller may ask them anything. The folder chooser and the modal-window links are the environment's own.

#include <memory>
#include <type_traits>

class AddingProgressSide;
class CredentialSide;
class FolderChooserSide;
class FtpListSide;
class ModalWindowSide;
class NewTaskDialogSide;
class UrlListSide;

struct DialogSides {
    NewTaskDialogSide* newTask = nullptr;
    UrlListSide* urlList = nullptr;
    FtpListSide* ftpList = nullptr;
    AddingProgressSide* addingProgress = nullptr;
    // Stored logins, browser cookies and the password manager.
    CredentialSide* credentials = nullptr;
    // Where a task's file moves to.
    std::shared_ptr<FolderChooserSide> folderChooser;
    // The new-download dialog's window as the main window's modal child.
    std::shared_ptr<ModalWindowSide> modalWindows;

    // Every dialog family `object` implements answers through it; the others stay empty. The caller keeps
    // `object`.
    template <class Object> static DialogSides of(Object& object)
    {
        DialogSides sides;
        take(sides.newTask, object);
        take(sides.urlList, object);
        take(sides.ftpList, object);
        take(sides.addingProgress, object);
        take(sides.credentials, object);
        return sides;
    }

private:
    template <class Side, class Object> static void take(Side*& side, Object& object)
    {
        if constexpr (std::is_base_of_v<Side, Object>)
            side = &object;
    }
};
