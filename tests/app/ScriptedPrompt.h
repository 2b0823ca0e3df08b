#pragma once
// A user who answers alerts from a queue; with the queue empty, the cancelling (else first) button, as
// nobody at the screen would. Every request is kept. `whileAsked` runs once, while the next alert shows, as the
// event loop runs under a question.

#include "App/Log/LoggingPrompt.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace AppTests {

class ScriptedPrompt : public Prompt {
public:
    std::deque<PromptAnswer> answers;
    std::vector<PromptRequest> asked;
    std::function<void()> whileAsked;

    PromptAnswer ask(const PromptRequest& request) override
    {
        asked.push_back(request);
        if (const std::function<void()> work = std::exchange(whileAsked, nullptr))
            work();
        if (answers.empty())
            return LoggingPrompt::cancellingAnswer(request);
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // The message keys asked, in order.
    std::vector<std::string> messageKeys() const
    {
        std::vector<std::string> keys;
        for (const PromptRequest& request : asked)
            keys.push_back(request.messageKey);
        return keys;
    }
};

} // namespace AppTests
