#pragma once
// The password manager's capture: the run's one web-login window, made on first use and kept, run until the
// user saves or cancels. Its pages' cookies go to the run's WebLoginCookies, which the browsers' cookie lookup
// also reads. Main thread only.

#include "UI/Intake/WebLoginWindow.h"

#include <memory>

class KavoWebView;
class WebLoginCookies;

class WebLoginRunner : public WebLoginWindow {
public:
    explicit WebLoginRunner(std::shared_ptr<WebLoginCookies> cookies);
    ~WebLoginRunner() override;

    // Opens the entry's "srvr" when there is an entry.
    std::optional<CapturedLogin> run(QWidget* parent, const std::optional<Platform::Dictionary>& entry) override;

private:
    std::shared_ptr<WebLoginCookies> _cookies;
    std::unique_ptr<KavoWebView> _window;
};
