#pragma once
// A user who answers alerts from a queue; with the queue empty, the cancelling (else first) button, as
// nobody at the screen would. Every request is kept. `whileAsked` runs once, while the next alert shows, as the
// event loop runs under a question; a question withdrawn meanwhile answers with its cancelling button and leaves
// the queue as it was. `onceAnswered` runs once, after the next alert's answer is given and before it comes back,
// as what the loop still handles in the instant after a click.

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
    std::function<void()> onceAnswered;
    // How many questions were withdrawn while they showed.
    size_t withdrawn = 0;

    PromptAnswer ask(const PromptRequest& request) override
    {
        asked.push_back(request);
        const bool withdrawable = !request.subject.isNull();
        if (const std::function<void()> work = std::exchange(whileAsked, nullptr))
            work();
        PromptAnswer answer = LoggingPrompt::cancellingAnswer(request);
        if (withdrawable && request.subject.isNull()) {
            ++withdrawn;
        } else if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (const std::function<void()> work = std::exchange(onceAnswered, nullptr))
            work();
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
