#pragma once
// The web-login window without its widgets: which address the field opens, when the page counts as settled
// (Save is enabled only once no load has finished for `settleDelay`), and the result Save hands back. The
// settling timer is given, so tests drive it by hand. Main thread only.

#include "UI/Intake/WebLogin/WebLoginCookies.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <optional>

class WebLoginCapture {
public:
    static constexpr std::chrono::milliseconds settleDelay{3000};

    // A one-shot call that arming again replaces.
    struct SettleTimer {
        std::function<void(std::chrono::milliseconds, std::function<void()>)> arm;
        std::function<void()> cancel;
    };

    // What the window shows.
    struct Look {
        bool saveEnabled = false;
        bool openShown = true;
        bool progressShown = false;
        bool helpShown = true;
    };

    // `lookChanged` runs after every change of look(); `cookies` outlives the capture.
    WebLoginCapture(WebLoginCookies& cookies, SettleTimer timer, std::function<void()> lookChanged);

    // The address the field's text stands for: trimmed, one trailing "\" dropped, escaped, "http://" put in
    // front when it has no scheme. None when it does not parse.
    static std::optional<QUrl> addressFromField(const QString& text);

    // Opening: a new collection, load events count again. Answers the address to load, none for an empty or
    // unparsable field.
    std::optional<QUrl> open(const QString& fieldText);

    // Load events of the page; they count from an opening until the page settles.
    void loadStarted();
    void loadCommitted();
    void loadFinished();
    void loadFailed();
    // Closing: the pending settling is dropped and load events no longer count.
    void detach();

    // What Save stores: the result for the field's address. None when the address does not parse or nothing
    // was captured for it, so that an empty login never replaces a working one.
    std::optional<WebLoginCredentials> credentials(const QString& fieldText) const;

    const Look& look() const { return _look; }
    bool isAttached() const { return _attached; }

private:
    void completeLoad();
    void setLook(const Look& look);

    WebLoginCookies& _cookies;
    SettleTimer _timer;
    std::function<void()> _lookChanged;
    Look _look;
    bool _attached = false;
};
