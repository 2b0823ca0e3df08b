#include "UI/Intake/WebLoginRunner.h"

#include "UI/Intake/WebLogin/KavoWebView.h"
#include "UI/Intake/WebLogin/WebLoginCookies.h"

#include <QtCore/QEventLoop>

namespace {

CapturedLogin capturedLogin(const WebLoginCredentials& credentials)
{
    CapturedLogin login{credentials.cookie.toStdString(), credentials.url.toStdString(), std::nullopt};
    if (credentials.expiresDate)
        login.expiresDate = Platform::Date{std::chrono::milliseconds{credentials.expiresDate->toMSecsSinceEpoch()}};
    return login;
}

} // namespace

WebLoginRunner::WebLoginRunner(std::shared_ptr<WebLoginCookies> cookies) : _cookies(std::move(cookies)) {}

WebLoginRunner::~WebLoginRunner() = default;

std::optional<CapturedLogin> WebLoginRunner::run(QWidget*, const std::optional<Platform::Dictionary>& entry)
{
    // The window is application-modal by itself; its parent stays the desktop so that it keeps its own frame.
    if (!_window)
        _window = std::make_unique<KavoWebView>(*_cookies);
    const QString address = entry ? QString::fromStdString(Platform::lookup(*entry, "srvr").toString()) : QString();
    std::optional<CapturedLogin> result;
    bool answered = false;
    QEventLoop loop;
    _window->open(address, [&](std::optional<WebLoginCredentials> credentials) {
        if (credentials)
            result = capturedLogin(*credentials);
        answered = true;
        loop.quit();
    });
    // The window may answer at once (it cannot open); a quit before exec would be lost.
    if (!answered)
        loop.exec();
    return result;
}
