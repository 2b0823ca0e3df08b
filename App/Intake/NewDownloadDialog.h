#pragma once
// Opening the new-download dialog and what it was last opened on: the address it looked the stored login up for,
// the one link with its parameters, or a list. The intake asks it whether a hand-off is for the address whose
// login the dialog offered, and which link it shows.
//
// Main thread only.

#include "App/Events/Later.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <optional>
#include <string>
#include <vector>

class CredentialSide;
struct IntakeParts;
class ModalWindowSide;
class NewTaskDialogSide;
class PasteboardSide;

class NewDownloadDialog : public QObject {
    Q_OBJECT
public:
    // `tasks` must outlive the dialog's part.
    explicit NewDownloadDialog(const IntakeParts& parts);

    // Opens the dialog for a new download: with nothing, a URL text, or parameters.
    void showAddEditFrame(const Platform::Value& argument);
    // Opens the dialog on the links chosen from a list, with the list's referrer and browser cookie, or each link's
    // own (LinkCookies).
    void showList(const std::vector<std::string>& urls, const std::string& referrer, const Platform::Value& cookie,
                  const Platform::Value& linkCookies);
    void showNewTaskAction();
    // The dialog's window closed: the main window loses its modal child and shows.
    void closeNewTaskWindow();
    void initAddEditFrame();
    void showAddTaskHandler();

    // Whether the dialog's hand-off is for the address the dialog was opened on (and so offered its login for).
    bool loginOfferedFor(const Platform::Dictionary& handOff) const;
    // Whether the dialog was last opened on a list.
    bool isOnList() const { return _dialogOnList; }
    // The one link the open dialog shows for a new download, as it now reads; none when it shows a list, an edit or
    // nothing.
    std::optional<Platform::Dictionary> shownLink() const;

signals:
    // The main window is to come forward (the dialog shows over it).
    void mainWindowRequested();

private:
    NewTaskDialogSide& newTaskDialog() const;
    ModalWindowSide& modalWindows() const;
    CredentialSide& credentials() const;
    PasteboardSide& pasteboard() const;

    const IntakeParts& _parts;
    Later _later;
    std::optional<std::string> _dialogLookedUp;
    std::optional<Platform::Dictionary> _dialogLink;
    bool _dialogOnList = false;
};
