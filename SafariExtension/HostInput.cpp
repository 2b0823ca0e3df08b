/*
 * Turns the bytes of one message into a typed Message, or into a reason for refusing it. parse
 * reads the JSON and picks the shape by its keys, then parseCommand or parsePageMessage checks the
 * fields. The check helpers return nothing when a value passes and a reason otherwise, and the
 * first reason ends the work. Encoding is checked before links are split, because the link check
 * uses the decoded result without testing it.
 */
#include "SafariExtension/HostInput.h"

#include "Platform/ExtensionLinks.h"
#include "SafariExtension/CommandNames.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace HostInput {

namespace {

using Refusal = std::string;

// One unknown key is enough to fail. A missing key is not noticed here; the parsers test for those
// they need.
bool hasOnlyKeys(const QJsonObject& message, std::initializer_list<const char*> keys)
{
    for (const QString& key : message.keys()) {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* known) { return key == known; }))
            return false;
    }
    return true;
}

// The ASCII bound is needed because isLetterOrNumber also accepts letters of other scripts, such
// as an accented e. An empty text fails.
bool isPlainWord(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Whether the value holds only unreserved characters and %XX escapes, and decodes as UTF-8.
bool isEncodedWhole(const QString& value)
{
    const std::string bytes = value.toStdString();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2
            // refuses it, while "%41" has size 3 and goes on to the digit tests.
            if (i + 2 >= bytes.size() || !isHexDigit(bytes[i + 1]) || !isHexDigit(bytes[i + 2]))
                return false;
            // Skips the two digits; the loop's own step then passes the last of them.
            i += 2;
        } else if (!isUnreserved(bytes[i])) {
            return false;
        }
    }
    // Well-formed escapes can still spell bytes that are not UTF-8, as "%FF" does, so decoding has
    // the last word.
    return Platform::ExtensionLinks::decoded(bytes).has_value();
}

bool isDownloadableLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "ftp") && !url.host().isEmpty();
}

// A text value the URL takes as it stands; none when absent.
std::optional<Refusal> checkText(const QJsonObject& userInfo, const char* key, bool required)
{
    // An absent key reads as undefined, which is not the same as a JSON null: null is refused as
    // not being text, even for an optional key.
    const QJsonValue value = userInfo.value(key);
    if (value.isUndefined())
        return required ? std::optional<Refusal>(std::string(key) + " is missing") : std::nullopt;
    if (!value.isString())
        return std::string(key) + " is not text";
    if (!isEncodedWhole(value.toString()))
        return std::string(key) + " holds more than unreserved characters and UTF-8 escapes";
    return std::nullopt;
}

// A count or a cookie given as a number: a whole number the URL can write in digits.
bool isWholeNumber(const QJsonValue& value)
{
    const double number = value.toDouble();
    return number >= 0 && number <= 9007199254740992.0 && std::floor(number) == number;
}

// An absent count passes. "12" passes as digits, while "", "-1" and "1e3" are refused.
std::optional<Refusal> checkCount(const QJsonObject& userInfo, const char* key)
{
    const QJsonValue value = userInfo.value(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isDouble() && isWholeNumber(value))
        return std::nullopt;
    if (value.isString() && !value.toString().isEmpty()) {
        bool digits = true;
        for (QChar c : value.toString())
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            return std::nullopt;
    }
    return std::string(key) + " is neither a number nor digits";
}

// The page may send the cookie as a number, which checkText would refuse, so that case is settled
// first. An absent cookie passes.
std::optional<Refusal> checkCookie(const QJsonObject& userInfo)
{
    const QJsonValue value = userInfo.value(Keys::cookie);
    if (value.isDouble())
        return isWholeNumber(value) ? std::nullopt : std::optional<Refusal>("cookie is not a whole number");
    return checkText(userInfo, Keys::cookie, false);
}

// The links of a value already checked, read as Kavo reads them: one link, or several joined by "||".
std::optional<Refusal> checkLinks(const QJsonObject& userInfo, const char* key, bool several)
{
    const std::string value = userInfo.value(key).toString().toStdString();
    // Both results are dereferenced untested, so checkText must already have passed for this key
    // with `required` set.
    const std::vector<std::string> links =
        several ? *Platform::ExtensionLinks::links(value) : std::vector{*Platform::ExtensionLinks::decoded(value)};
    // A single link always gives a list of one, so an empty value shows up as an empty first
    // entry, not as an empty list.
    if (links.empty() || links.front().empty())
        return std::string(key) + " holds no link";
    if (links.size() > maximumLinks)
        return std::string(key) + " holds more than " + std::to_string(maximumLinks) + " links";
    // One bad link refuses the whole message. An empty entry later in the list fails here too,
    // having no scheme.
    for (const std::string& link : links) {
        if (!isDownloadableLink(QString::fromStdString(link)))
            return std::string(key) + " holds a link that is not an absolute http, https or ftp one";
    }
    return std::nullopt;
}

std::variant<Message, Refusal> parseCommand(const QJsonObject& message)
{
    const QJsonValue command = message.value("command");
    if (!command.isString() || !isPlainWord(command.toString()))
        return Refusal("the command is not plain letters and digits");
    if (!message.value("userInfo").isObject())
        return Refusal("the command has no user information");
    const QJsonObject userInfo = message.value("userInfo").toObject();
    const QString name = command.toString();

    // These stay null for a command other than the three below; its links and count are then not
    // looked at, but the checks common to all commands still apply.
    const char* linksKey = nullptr;
    const char* countKey = nullptr;
    bool several = true;
    if (name == Commands::downloadAll) {
        linksKey = Keys::allUrls;
        countKey = Keys::allUrlsCount;
    } else if (name == Commands::downloadSelected) {
        linksKey = Keys::urls;
        countKey = Keys::urlsCount;
    } else if (name == Commands::download) {
        linksKey = Keys::clickLink;
        // The value is decoded as one link, so an escaped "||" inside it stays part of that link.
        several = false;
    }
    // Each later check runs only while no fault is found, so the reason names the first one. The
    // referrer must be present, though this check does not ask that it be non-empty.
    std::optional<Refusal> fault = checkText(userInfo, Keys::referrer, true);
    if (!fault)
        fault = checkCookie(userInfo);
    if (!fault)
        fault = checkText(userInfo, Keys::linkCookies, false);
    if (!fault && countKey)
        fault = checkCount(userInfo, countKey);
    if (!fault && linksKey)
        fault = checkText(userInfo, linksKey, true);
    if (!fault && linksKey)
        fault = checkLinks(userInfo, linksKey, several);
    if (fault)
        return *fault;
    return Message(Command{name, userInfo});
}

// An absent page or user information stays an empty optional, while one of the wrong type refuses
// the message. The texts are not checked for URL encoding, unlike a command's.
std::variant<Message, Refusal> parsePageMessage(const QJsonObject& message)
{
    const QJsonValue name = message.value("message");
    const QJsonValue page = message.value("page");
    const QJsonValue userInfo = message.value("userInfo");
    if (!name.isString())
        return Refusal("the message has no name");
    if (!page.isUndefined() && !page.isString())
        return Refusal("the message's page is not text");
    if (!userInfo.isUndefined() && !userInfo.isObject())
        return Refusal("the message's user information is not an object");
    PageMessage parsed{name.toString(), std::nullopt, std::nullopt};
    if (page.isString())
        parsed.page = page.toString();
    if (userInfo.isObject())
        parsed.userInfo = userInfo.toObject();
    return Message(parsed);
}

} // namespace

std::variant<Message, std::string> parse(std::string_view body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(body.data(), qsizetype(body.size())), &error);
    // fromJson gives a null document when parsing fails; a JSON array parses and is refused by the
    // next test.
    if (document.isNull())
        return Refusal("not UTF-8 JSON: " + error.errorString().toStdString());
    if (!document.isObject())
        return Refusal("not a JSON object");
    const QJsonObject message = document.object();
    // A message with both "command" and "message" fits neither key list and ends as unknown.
    if (message.contains("command") && hasOnlyKeys(message, {"command", "userInfo"}))
        return parseCommand(message);
    if (message.contains("message") && hasOnlyKeys(message, {"message", "page", "userInfo"}))
        return parsePageMessage(message);
    // Only the JSON value true counts: false, 1 or "true" is refused.
    if (message.size() == 1 && message.value("toolbarItemClicked") == QJsonValue(true))
        return Message(ToolbarClick{});
    return Refusal("a message of unknown shape");
}

} // namespace HostInput
