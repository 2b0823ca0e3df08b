#pragma once
// Alerts the controller asks the user: a style, localization keys for the texts and buttons, an optional
// check box. The answer is the button's code, 1000 for the first, 1001 for the second, 1002 for the third.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>
#include <string>
#include <vector>

enum class PromptStyle { Informational, Warning, Critical };

struct PromptRequest {
    PromptStyle style = PromptStyle::Warning;
    std::string messageKey;
    std::string informativeText; // already formatted and localized
    std::vector<std::string> buttonKeys; // in order: the first answers 1000
    std::optional<std::string> checkBoxKey;
    // The message already formatted, when the message key's text is a format; none: the key's own text.
    std::optional<std::string> messageText{};
    // Set: the question stands while this object lives. Destroyed while the question shows (what it asks about
    // has ended), it is withdrawn: it leaves the screen and answers with its cancelling button, as nobody at the
    // screen would. Each question has its own, so withdrawing one never ends a question shown over or under it.
    QPointer<QObject> subject{};
};

struct PromptAnswer {
    static constexpr int firstButton = 1000;
    static constexpr int secondButton = 1001;
    static constexpr int thirdButton = 1002;

    int code = firstButton;
    bool checked = false;
};

// Main thread only: an alert is modal.
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer ask(const PromptRequest& request) = 0;
};
