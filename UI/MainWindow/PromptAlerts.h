#pragma once
// The controller's alerts shown by the windows: its questions through the kit's alert presenter, and the
// alerts that do not block (a countdown) as a message box over the main window. Main thread only.

#include "App/Seams/AlertSheetSide.h"
#include "App/Seams/Prompt.h"
#include "UI/Controls/AlertPresenter.h"

#include <functional>
#include <memory>

class QWidget;

// Asks through AlertPresenter::shared(), with the texts of the request's keys. A question withdrawn while it shows,
// or closed by a quit, answers with its cancelling button.
class PresenterPrompt : public Prompt {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};

// The alerts that do not block, each a message box over the main window. A sheet closes when it is dropped; a pressed
// button calls `ended` with its code, once.
class PresenterAlertSheets : public AlertSheetSide {
public:
    explicit PresenterAlertSheets(QWidget& mainWindow);
    std::unique_ptr<AlertSheet> beginSheet(const PromptRequest& request, std::function<void(int code)> ended) override;

private:
    QWidget& _mainWindow;
};

namespace PromptAlerts {

// The alert the request describes, for the presenter.
AlertRequest toAlertRequest(const PromptRequest& request);

} // namespace PromptAlerts
