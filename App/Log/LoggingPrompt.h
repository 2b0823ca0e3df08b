#pragma once

#include "App/Seams/Prompt.h"

// While no window exists: the alert goes to the log and gets its cancelling button ("CancelButton", or "NoButton"
// of a yes-or-no question), else the first one.
class LoggingPrompt : public Prompt {
public:
    static constexpr const char* cancelButtonKey = "CancelButton";
    static constexpr const char* noButtonKey = "NoButton";

    PromptAnswer ask(const PromptRequest& request) override;
    // The answer a user who cannot see the alert gives.
    static PromptAnswer cancellingAnswer(const PromptRequest& request);
};
