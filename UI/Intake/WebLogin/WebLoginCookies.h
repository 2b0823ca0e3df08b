#pragma once
// The cookies the web-login window's pages set during this run, kept in memory only: a jar that answers for
// an address as a browser would, and the collection of cookies added since the window last opened an
// address and not removed since. The jar is also the browser helper's last source of cookies. Widget-free;
// main thread only.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

#include <optional>
#include <string>

// What Save hands back: the cookie header text (empty when nothing was captured), the address and the
// earliest expiry of the cookies it carries, when any of them has one.
struct WebLoginCredentials {
    QString cookie;
    QString url;
    std::optional<QDateTime> expiresDate;
};

class WebLoginCookies {
public:
    // The engine's cookie store reports through these.
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);

    // Opening an address starts a new collection.
    void startCollection();

    // The jar's cookies for the address in the browser helper's "name=value; " text; none when it has none.
    std::optional<std::string> sharedStorage(const QUrl& url) const;

    // The result for the address: the jar's cookies for it; when it has none, the collected cookies whose
    // domain matches the address's host. Each carries its own expiry.
    WebLoginCredentials credentials(const QUrl& url) const;

private:
    // Only for its cookiesForUrl: insertion and deletion are public already.
    QNetworkCookieJar _jar;
    QList<QNetworkCookie> _collected;
};
