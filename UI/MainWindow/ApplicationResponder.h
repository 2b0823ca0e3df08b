#pragma once
// The last link of every responder chain while it lives: it answers Quit (the File menu's item and its key)
// with the application controller's quit, the one path that saves the store and tears the engine down.
// Main thread only.

#include "UI/Controls/ActionRouter.h"

class ControllerFace;

class ApplicationResponder : public ActionResponder {
public:
    // Takes the application's place in the chain; the controller must outlive this.
    explicit ApplicationResponder(ControllerFace& app);
    ~ApplicationResponder() override;
    ApplicationResponder(const ApplicationResponder&) = delete;
    ApplicationResponder& operator=(const ApplicationResponder&) = delete;

    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;

private:
    ControllerFace& _app;
};
