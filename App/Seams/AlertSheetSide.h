#pragma once
// Alerts that do not block, shown over the main window. Until one is given nothing shows.

#include "App/Seams/Prompt.h"

#include <functional>
#include <memory>
#include <string>

// Main thread only.
class AlertSheetSide {
public:
    virtual ~AlertSheetSide() = default;

    // An alert that shows until the application drops it (which closes it) or the user presses a button, which
    // calls `ended` with the button's code as its last act. Its message text comes formatted and changes while it
    // shows. The stand-in shows nothing and ends only when dropped.
    class AlertSheet {
    public:
        virtual ~AlertSheet() = default;
        virtual void setMessageText(const std::string& text) { (void)text; }
    };
    virtual std::unique_ptr<AlertSheet> beginSheet(const PromptRequest& request, std::function<void(int code)> ended)
    {
        (void)request, (void)ended;
        return std::make_unique<AlertSheet>();
    }
};
