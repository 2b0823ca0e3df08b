#include "App/Log/LoggingPrompt.h"

#include "App/Log/AppLog.h"

#include <algorithm>

PromptAnswer LoggingPrompt::cancellingAnswer(const PromptRequest& request)
{
    const auto& keys = request.buttonKeys;
    // A yes-or-no question is cancelled by its No: answering it Yes would do what nobody agreed to.
    const auto cancel = std::find_if(
        keys.begin(), keys.end(), [](const std::string& key) { return key == cancelButtonKey || key == noButtonKey; });
    PromptAnswer answer;
    if (cancel != keys.end())
        answer.code = PromptAnswer::firstButton + int(cancel - keys.begin());
    return answer;
}

PromptAnswer LoggingPrompt::ask(const PromptRequest& request)
{
    const PromptAnswer answer = cancellingAnswer(request);
    std::string buttons;
    for (const auto& key : request.buttonKeys)
        buttons += (buttons.empty() ? "" : ", ") + key;
    qCWarning(kavoApp, "alert %s: %s [%s] answered %d", request.messageText.value_or(request.messageKey).c_str(),
              request.informativeText.c_str(), buttons.c_str(), answer.code);
    return answer;
}
