#pragma once
// The dialog families the controller talks to, each through its own side; an empty one is a do-nothing
// stand-in the controller makes. One object may answer for several families.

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
    std::shared_ptr<NewTaskDialogSide> newTask;
    std::shared_ptr<UrlListSide> urlList;
    std::shared_ptr<FtpListSide> ftpList;
    std::shared_ptr<AddingProgressSide> addingProgress;
    // Stored logins, browser cookies and the password manager.
    std::shared_ptr<CredentialSide> credentials;
    // Where a task's file moves to.
    std::shared_ptr<FolderChooserSide> folderChooser;
    // The new-download dialog's window as the main window's modal child.
    std::shared_ptr<ModalWindowSide> modalWindows;

    // Every family `object` implements answers through it; the others stay empty.
    template <class Object> static DialogSides of(const std::shared_ptr<Object>& object)
    {
        DialogSides sides;
        take(sides.newTask, object);
        take(sides.urlList, object);
        take(sides.ftpList, object);
        take(sides.addingProgress, object);
        take(sides.credentials, object);
        take(sides.folderChooser, object);
        take(sides.modalWindows, object);
        return sides;
    }

private:
    template <class Side, class Object>
    static void take(std::shared_ptr<Side>& side, const std::shared_ptr<Object>& object)
    {
        if constexpr (std::is_base_of_v<Side, Object>)
            side = object;
    }
};
