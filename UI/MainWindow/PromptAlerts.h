#pragma once
// The controller's alerts shown by the windows: its questions through the kit's alert presenter, and the
// alerts that do not block (a countdown) as a message box over the main window. Main thread only.

#include "App/Seams/Prompt.h"
#include "App/Seams/WindowSide.h"
#include "UI/Controls/AlertPresenter.h"

#include <functional>
#include <memory>

class QWidget;

// Asks through AlertPresenter::shared(), with the texts of the request's keys. A question withdrawn while it shows
// closes and answers with its cancelling button.
class PresenterPrompt : public Prompt {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};

namespace PromptAlerts {

// The alert the request describes, for the presenter.
AlertRequest toAlertRequest(const PromptRequest& request);

// Shows the alert without blocking, over `window` when there is one. It closes when the returned sheet is
// dropped; a pressed button calls `ended` with its code, once.
std::unique_ptr<WindowSide::AlertSheet> beginSheet(QWidget* window, const PromptRequest& request,
                                                   std::function<void(int code)> ended);

} // namespace PromptAlerts
