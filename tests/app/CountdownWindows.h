#pragma once
// Windows that record the countdown alert and answer it when the test says; and the completion action a test
// chooses in the settings.

#include "App/Seams/AlertSheetSide.h"
#include "CommandedWindows.h"
#include "Model/Settings/KavoSettingsSingleton.h"

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace AppTests {

// Windows that record the countdown alert and answer it when the test says.
class CountdownWindows : public CommandedWindows, public AlertSheetSide {
public:
    struct Sheet : AlertSheet {
        explicit Sheet(CountdownWindows& windows) : windows(windows) {}
        ~Sheet() override { windows.sheetOpen = false; }
        void setMessageText(const std::string& text) override { windows.messages.push_back(text); }
        CountdownWindows& windows;
    };

    std::unique_ptr<AlertSheet> beginSheet(const PromptRequest& request, std::function<void(int)> ended) override
    {
        requests.push_back(request);
        messages.push_back(request.messageKey);
        this->ended = std::move(ended);
        sheetOpen = true;
        return std::make_unique<Sheet>(*this);
    }
    void showMainWindow() override { ++shown; }

    // The seconds each message showed, in order.
    std::vector<int> counts() const
    {
        std::vector<int> numbers;
        const std::regex number("in ([0-9]+) seconds");
        for (const std::string& message : messages) {
            std::smatch match;
            numbers.push_back(std::regex_search(message, match, number) ? std::stoi(match[1]) : -1);
        }
        return numbers;
    }

    std::vector<PromptRequest> requests;
    std::vector<std::string> messages;
    std::function<void(int)> ended;
    bool sheetOpen = false;
    int shown = 0;
};

inline void chooseCompletionAction(bool enabled, int action)
{
    KavoSettingsSingleton::setSettingObject(enabled, "AllTasksCompleteActionEnabled");
    KavoSettingsSingleton::setSettingObject(action, "AllTasksCompleteAction");
}

} // namespace AppTests
