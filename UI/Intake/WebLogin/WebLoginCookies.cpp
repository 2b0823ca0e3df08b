#include "UI/Intake/WebLogin/WebLoginCookies.h"

#include "UI/Intake/Browsers/CookieMatch.h"

#include <algorithm>

namespace {

// RFC 6265's domain match: a host-only cookie's domain is the host itself, a Domain= cookie's has a leading dot.
bool domainMatches(const QString& host, const QString& domain)
{
    if (!domain.startsWith(u'.'))
        return host.compare(domain, Qt::CaseInsensitive) == 0;
    return host.endsWith(domain, Qt::CaseInsensitive) || host.compare(domain.mid(1), Qt::CaseInsensitive) == 0;
}

void holdEarliest(std::optional<QDateTime>& held, const QNetworkCookie& cookie)
{
    if (cookie.isSessionCookie())
        return;
    if (!held || cookie.expirationDate() < *held)
        held = cookie.expirationDate();
}

} // namespace

void WebLoginCookies::cookieAdded(const QNetworkCookie& cookie)
{
    _jar.insertCookie(cookie);
    // A cookie set again replaces its earlier value, at the end of the arrival order.
    _collected.removeIf([&](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    _collected.append(cookie);
}

void WebLoginCookies::cookieRemoved(const QNetworkCookie& cookie)
{
    _jar.deleteCookie(cookie);
    // Signed out or expired: not a login to keep. A cookie set anew is removed first, then added.
    _collected.removeIf([&](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
}

void WebLoginCookies::startCollection()
{
    _collected.clear();
}

std::optional<std::string> WebLoginCookies::sharedStorage(const QUrl& url) const
{
    std::string text;
    for (const QNetworkCookie& cookie : _jar.cookiesForUrl(url)) {
        const std::string name = cookie.name().toStdString();
        const std::string value = cookie.value().toStdString();
        if (CookieMatch::headerSafe(name, value))
            CookieMatch::appendCookie(text, name, value);
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

WebLoginCredentials WebLoginCookies::credentials(const QUrl& url) const
{
    WebLoginCredentials result;
    result.url = url.toString(QUrl::FullyEncoded);
    QStringList pairs;
    for (const QNetworkCookie& cookie : _jar.cookiesForUrl(url)) {
        pairs.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
        holdEarliest(result.expiresDate, cookie);
    }
    if (!pairs.isEmpty()) {
        result.cookie = pairs.join(QStringLiteral("; "));
        return result;
    }
    // The jar may have lost them since (removed by the page, or out of the address's path): the collection
    // still has them. Another host's cookies never go to this one.
    for (const QNetworkCookie& cookie : _collected) {
        if (!domainMatches(url.host(), cookie.domain()))
            continue;
        result.cookie += QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)) + u';';
        holdEarliest(result.expiresDate, cookie);
    }
    return result;
}
