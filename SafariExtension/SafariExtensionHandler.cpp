/*
 * Builds one URL from a menu command and the page's values, and passes it to the opener given at
 * construction. A selected command goes through extensionURL, which joins the command's own part,
 * the referrer and the cookies, or answers none; the result is checked as a URL before the opener
 * sees it. Hiding a menu item is decided apart from that, by the presence of a key alone. Page
 * messages take a separate path that ends in the log, with their values masked.
 */
#include "SafariExtension/SafariExtensionHandler.h"

#include "SafariExtension/CommandNames.h"
#include "SafariExtension/HostLog.h"
#include "SafariExtension/UrlOpener.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>

namespace {

const QString masked = QStringLiteral("(masked)");

// A number in plain decimal, a text unchanged; none for anything else.
std::optional<QString> textualForm(const QJsonValue& value)
{
    // JSON numbers arrive as doubles. The cast to a whole number keeps a large one out of exponent
    // form and drops a fraction: 1000000 gives "1000000" and 2.7 gives "2".
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

std::optional<QString> requiredText(const QJsonObject& userInfo, const char* key)
{
    // An absent key reads as an undefined value, which is no string, so a missing value and one of
    // the wrong type end alike.
    const QJsonValue value = userInfo.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The command's own part of the query; none when its links are absent or not text.
std::optional<QString> commandPart(const QString& command, const QJsonObject& userInfo)
{
    const auto links = [&](const char* countKey, const char* linksKey) -> std::optional<QString> {
        const std::optional<QString> list = requiredText(userInfo, linksKey);
        if (!list)
            return std::nullopt;
        // The list is required, its count is not: a count of 2 with the list "a,b" gives
        // "?urlsCount=2&urls=a,b", and without a usable count the same list gives
        // "?urlsCount=0&urls=a,b".
        return "?urlsCount=" + textualForm(userInfo.value(countKey)).value_or("0") + "&urls=" + *list;
    };
    if (command == Commands::downloadAll)
        return links(Keys::allUrlsCount, Keys::allUrls);
    if (command == Commands::downloadSelected)
        return links(Keys::urlsCount, Keys::urls);
    if (command == Commands::download) {
        const std::optional<QString> link = requiredText(userInfo, Keys::clickLink);
        if (!link)
            return std::nullopt;
        return "?url=" + *link;
    }
    // A command that matches none of the three yields an empty part, not none, so extensionURL
    // does not refuse it for that.
    hostLog("default");
    return QString();
}

// A page's message may carry anything, passwords and cookies among it: the log shows its keys, never a value.
QJsonObject maskedValues(const QJsonObject& userInfo)
{
    QJsonObject shown;
    for (auto entry = userInfo.begin(); entry != userInfo.end(); ++entry)
        shown.insert(entry.key(), masked);
    return shown;
}

// The page's address without what may name or let in its user: its user information goes, its query and
// fragment are masked.
QString maskedPage(const QString& page)
{
    const QUrl url(page);
    // An address that does not parse or has no scheme cannot be split into its parts with
    // confidence, so the whole of it is masked.
    if (!url.isValid() || url.isRelative())
        return masked;
    // The mask stands only where there was something to hide: a path /a with the query q=1 and the
    // fragment f ends in "/a?(masked)#(masked)", a bare /a stays as it is.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
           (url.hasQuery() ? "?" + masked : QString()) + (url.hasFragment() ? "#" + masked : QString());
}

} // namespace

// The opener is held by reference and must outlive the handler.
SafariExtensionHandler::SafariExtensionHandler(UrlOpener& opener) : _opener(opener) {}

std::optional<std::string> SafariExtensionHandler::extensionURL(const QString& command, const QJsonObject& userInfo)
{
    const std::optional<QString> part = commandPart(command, userInfo);
    const std::optional<QString> referrer = requiredText(userInfo, Keys::referrer);
    if (!part || !referrer)
        return std::nullopt;
    // The cookie parameter is there even when its value is missing, then empty, and a number is
    // accepted for it. The links' cookies differ: without text for them the parameter is left out.
    QString text = "openinkavoquon://" + command + *part + "&browser=Safari&referrer=" + *referrer +
                   "&cookie=" + textualForm(userInfo.value(Keys::cookie)).value_or(QString());
    if (const std::optional<QString> linkCookies = requiredText(userInfo, Keys::linkCookies))
        text += QStringLiteral("&") + Keys::linkCookies + "=" + *linkCookies;
    return text.toStdString();
}

SafariExtensionHandler::Outcome
SafariExtensionHandler::contextMenuItemSelectedWithCommand(const QString& command,
                                                           const std::optional<QJsonObject>& userInfo)
{
    if (!userInfo)
        return {Result::Refused, "no user information"};
    const std::optional<std::string> url = extensionURL(command, *userInfo);
    if (!url)
        return {Result::Refused, "a required value is missing or not text"};
    if (!QUrl(QString::fromStdString(*url)).isValid())
        return {Result::Refused, "the values do not form a valid URL"};
    std::string why;
    // The reason for a failure is the opener's own text, passed on unchanged.
    if (!_opener.open(*url, why))
        return {Result::Failed, why};
    return {Result::Opened, {}};
}

bool SafariExtensionHandler::validateContextMenuItemWithCommand(const QString& command,
                                                                const std::optional<QJsonObject>& userInfo)
{
    // False means shown. A click without user information is then refused by
    // contextMenuItemSelectedWithCommand.
    if (!userInfo)
        return false;
    // Only the key's presence counts here, not its type: an item whose value is no text is shown,
    // and refused when it is chosen.
    if (command == Commands::downloadSelected)
        return !userInfo->contains(Keys::urls);
    if (command == Commands::download)
        return !userInfo->contains(Keys::clickLink);
    return false;
}

void SafariExtensionHandler::messageReceivedWithName(const QString& name, const std::optional<QString>& page,
                                                     const std::optional<QJsonObject>& userInfo)
{
    // A message without user information is logged with an empty object, "{}", and one without a
    // page as coming from "none".
    const QString line =
        "The extension received a message (" + name + ") from a script injected into (" +
        (page ? maskedPage(*page) : "none") + ") with userInfo (" +
        QString::fromUtf8(
            QJsonDocument(maskedValues(userInfo.value_or(QJsonObject()))).toJson(QJsonDocument::Compact)) +
        ")";
    hostLog(line.toStdString());
}

void SafariExtensionHandler::toolbarItemClickedInWindow()
{
    hostLog("The extension's toolbar item was clicked");
}
