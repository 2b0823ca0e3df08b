#pragma once
// Signing in to a site in a window of our own and keeping the cookies it set: what the password manager asks of
// the capture window. Main thread only.

#include "Platform/Value.h"

#include <optional>
#include <string>

class QWidget;

struct CapturedLogin {
    // The cookie header text, "name=value; ...".
    std::string cookie;
    // The address the user signed in at.
    std::string url;
    std::optional<Platform::Date> expiresDate;
};

class WebLoginWindow {
public:
    virtual ~WebLoginWindow() = default;
    // Runs the window modally over `parent`, first loading the web-login entry's address when one is given;
    // none when the user cancels.
    virtual std::optional<CapturedLogin> run(QWidget* parent, const std::optional<Platform::Dictionary>& entry) = 0;
};

// Until the capture window exists: every capture is cancelled.
class NoWebLoginWindow : public WebLoginWindow {
public:
    std::optional<CapturedLogin> run(QWidget*, const std::optional<Platform::Dictionary>&) override
    {
        return std::nullopt;
    }
};
