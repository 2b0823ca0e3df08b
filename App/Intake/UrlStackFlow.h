#pragma once
// One link on its way: to the new-download dialog, or added at once when the user chose no dialog; a link already
// in a task only after a question. While the dialog or a URL-list window is the person's, links wait on the URL
// stack in their order and go on when it ends; without the dialog the stack is taken a slice per pass of the main
// loop.
//
// Main thread only, except addToUrlStack.

#include "App/Events/Later.h"
#include "App/Intake/UrlStack.h"
#include "Platform/Debouncer.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <optional>
#include <string>

struct IntakeParts;
class NewDownloadDialog;
class NewTaskDialogSide;
class NewTaskMaker;

class UrlStackFlow : public QObject {
    Q_OBJECT
public:
    // `tasks`, `maker` and `dialog` must outlive the flow.
    UrlStackFlow(const IntakeParts& parts, NewTaskMaker& maker, NewDownloadDialog& dialog);

    // A link for the dialog, or added without it: a known address is asked about; while links wait, it waits too.
    void showNewDownloadWindowHandler(const Platform::Dictionary& params);
    // From any thread; the work is done on the main thread.
    void addToUrlStack(const Platform::Dictionary& params);
    // An entry put back before all others: the link the dialog showed when a list took it over.
    void addOldest(const Platform::Dictionary& params);
    // Lets the URL stack go on: its oldest entry now when the dialog is closed, else a look again later.
    void processUrlStack(const Platform::Value& next);
    void processUrlStackHandler();
    // Takes the stack's next entries unless it is empty or its links wait.
    void pollUrlStack();
    const UrlStack& urlStack() const { return _urlStack; }

    // Whether an arriving link waits on the stack: the New dialog or the URL-list window is the person's now.
    bool linksWait() const;
    // A URL-list window runs modally from now, or has ended (a list may arrive while one runs).
    void listWindowShown() { ++_listWindowsShowing; }
    void listWindowClosed() { --_listWindowsShowing; }

signals:
    // The main window is to come forward: the dialog or a question shows over it.
    void mainWindowRequested();

private:
    NewTaskDialogSide& newTaskDialog() const;
    // The open dialog's URL; none while it is closed.
    std::optional<std::string> openDialogUrl() const;
    // One entry taken off the stack: a known address is asked about, any other goes to the dialog or is added.
    void takeStackEntry(const Platform::Dictionary& entry);
    // Adds known URLs after the user's confirmation, with the list filter a moment later.
    void addConfirmedTask(const Platform::Dictionary& params, const std::string& url);
    void takeNextSliceLater();

    const IntakeParts& _parts;
    NewTaskMaker& _maker;
    NewDownloadDialog& _dialog;
    Later _later;
    UrlStack _urlStack;
    Platform::Debouncer _urlStackDebouncer;
    // The stack's next slice is queued for a later pass.
    bool _stackSliceWaiting = false;
    // The dialog's opening is under way: the main window comes up first, the dialog follows.
    bool _dialogOpening = false;
    int _listWindowsShowing = 0;
};
