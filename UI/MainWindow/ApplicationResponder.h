#pragma once
// The last link of every responder chain while it lives: it answers Quit (the File menu's item and its key)
// with the application controller's quit, the one path that saves the store and tears the engine down, past
// whatever alert or dialog is open. Main thread only.

#include "UI/Controls/ActionRouter.h"
#include "UI/Controls/QuitPastModals.h"

class MainWindowFace;

class ApplicationResponder : public ActionResponder {
public:
    // Takes the application's place in the chain; the controller must outlive this.
    explicit ApplicationResponder(MainWindowFace& app);
    ~ApplicationResponder() override;
    ApplicationResponder(const ApplicationResponder&) = delete;
    ApplicationResponder& operator=(const ApplicationResponder&) = delete;

    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;

    // The controller's quit, once the open alerts and dialogs are closed as cancelled; `route` goes to the log.
    void quit(const char* route);

private:
    MainWindowFace& _app;
    QuitPastModals _pastModals;
};
