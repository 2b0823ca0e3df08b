#pragma once
// What the address field, the drops on the windows and the New Download items ask of the intake. Main thread only.

#include "Platform/Value.h"

#include <string>

class QMimeData;

class AddressFace {
public:
    virtual ~AddressFace() = default;

    // The New Download dialog over a task's parameters, or empty.
    virtual void showAddEditFrame(const Platform::Value& argument) = 0;
    virtual void showAddTaskHandler() = 0;
    // One address, in "url", for the New Download dialog (or its stack).
    virtual void showNewDownloadWindow(const Platform::Dictionary& params) = 0;
    // Several addresses at once, as the URL-list dialog takes them.
    virtual void addFileListHandler(const Platform::Dictionary& params) = 0;
    // The address field's text.
    virtual void addTaskAction(const std::string& text) = 0;
    virtual bool draggingEntered(const QMimeData& data) = 0;
    virtual bool performDragOperation(const QMimeData& data) = 0;
};
