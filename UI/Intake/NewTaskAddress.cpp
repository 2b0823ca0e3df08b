/*
 * Turns typed or pasted text into a URL, a file name and a verdict, without keeping state between
 * calls. Text is trimmed and escaped before QUrl parses it strictly, and text without a scheme is
 * read as an http address. getFileNameFromUrl builds on getUrl, and its result is what getRename
 * expects as the proposed name when it needs an extension. checkInputData parses for itself and
 * reports why an address is refused.
 */
#include "UI/Intake/NewTaskAddress.h"

#include "App/Intake/UrlText.h"
#include "App/Log/ShownUrl.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <algorithm>
#include <array>
#include <cctype>

namespace NewTaskAddress {

namespace {

// What a typed URL may hold as it stands; the rest (blanks, non-ASCII, a stray "%") is escaped as UTF-8.
// Escapes already there stay.
QString escaped(std::string_view text)
{
    static constexpr std::string_view kept = "-._~!#$&'()*+,/:;=?@[]";
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    QString result;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A "%" stays only when two hex digits follow: "a%20b" is kept as it is, while "100%"
        // becomes "100%25". Without this check existing escapes would be escaped twice.
        const bool escape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        if (std::isalnum(c) || kept.find(char(c)) != std::string_view::npos || escape)
            result += QChar(c);
        else
            result += QString::asprintf("%%%02X", c);
    }
    return result;
}

QUrl parsed(const QString& text)
{
    // Strict mode refuses bad characters instead of repairing them, which is why callers escape
    // the text first.
    return QUrl(text, QUrl::StrictMode);
}

// "host:8080" or "host:8080/path": QUrl takes "host" for a scheme.
bool isHostAndPort(std::string_view text)
{
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9.-]+:[0-9]+(/.*)?$"));
    return hostPort.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).hasMatch();
}

std::string lastComponent(std::string text)
{
    // Trailing slashes are dropped but a lone "/" is left for the test below: "/a/b/" gives "b",
    // and "/" gives an empty name.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text == "/")
        return {};
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The text after the last dot, a leading dot not counting.
std::string extensionOf(const std::string& name)
{
    // "a.tar.gz" gives "gz", while ".profile" and "name." both give an empty extension.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string withExtension(std::string name, const std::string& extension)
{
    return extension.empty() ? name : name + "." + extension;
}

bool isSupportedScheme(const QString& scheme)
{
    static const std::array<QString, 3> supported = {QStringLiteral("http"), QStringLiteral("https"),
                                                     QStringLiteral("ftp")};
    return std::find(supported.begin(), supported.end(), scheme.toLower()) != supported.end();
}

} // namespace

std::string getUrl(std::string_view entered)
{
    // Blanks around a pasted address are no part of it, as confirming and the controller take it.
    const std::string text = UrlText::trimmed(entered);
    const QUrl url = parsed(escaped(text));
    if (!url.isValid())
        return {};
    if (!url.scheme().isEmpty() && !isHostAndPort(text))
        return text;
    return "http://" + text;
}

QString readable(std::string_view url)
{
    const QString text = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    const QUrl parsedUrl(text, QUrl::TolerantMode);
    // Escapes of delimiters and of "%" stay: decoded, the text would read as another address once edited.
    return parsedUrl.isValid() && !parsedUrl.isEmpty() ? parsedUrl.toString() : text;
}

std::string getFileNameFromUrl(std::string_view url)
{
    // getUrl comes first so that a bare "example.com" is read as a host and gives "index.html";
    // parsed alone it would be a path and name the file "example.com".
    const QUrl parsedUrl = parsed(escaped(getUrl(url)));
    // Decoded before the last component is taken, so an escaped slash separates too: "/a%2Fb"
    // gives "b", and no slash ends up in the name.
    const std::string path = parsedUrl.path(QUrl::FullyDecoded).toStdString();
    if (path.empty() || path.back() == '/')
        return "index.html";
    const std::string name = lastComponent(path);
    return name.empty() ? "index.html" : name;
}

std::optional<std::string> getRename(const RenameInput& input)
{
    std::string name = lastComponent(UrlText::trimmed(input.entered));
    // Also true for an empty name, so name.front() and the search for the first character other
    // than a dot below have something to find.
    const bool onlyDotsAndSlashes = name.find_first_not_of("./") == std::string::npos;
    if (onlyDotsAndSlashes)
        return std::nullopt;
    // When editing, a missing extension comes from the edited file: "movie" with "old.mkv" gives
    // "movie.mkv". A name like ".foo" counts as having none and returns here as well, with its dot
    // kept.
    if (input.editing && extensionOf(name).empty())
        return withExtension(name, extensionOf(input.editedFileName));
    const std::string& reference =
        input.editing && !input.editedFileName.empty() ? input.editedFileName : input.proposedFileName;
    if (name.front() == '.') {
        // A hidden or dotted name: its own extension (else the reference's) on a stem without dots.
        const std::string core = name.substr(name.find_first_not_of('.'));
        std::string extension = extensionOf(core);
        // "..my.file.zip" has the core "my.file.zip", the extension "zip" and the stem "my.file";
        // with its dots removed the result is "myfile.zip".
        std::string stem = extension.empty() ? core : core.substr(0, core.size() - extension.size() - 1);
        if (extension.empty())
            extension = extensionOf(reference);
        std::erase(stem, '.');
        if (stem.empty())
            return std::nullopt;
        name = withExtension(stem, extension);
    }
    // A name still without an extension takes the one from the address: "notes" with the proposal
    // "page.html" becomes "notes.html".
    if (extensionOf(name).empty())
        name = withExtension(name, extensionOf(input.proposedFileName));
    return name;
}

Check checkInputData(std::string_view url)
{
    const std::string trimmed = UrlText::trimmed(url);
    const QString escapedText = escaped(trimmed);
    if (trimmed.empty())
        return {Verdict::invalidUrl, {}};
    const QUrl first = parsed(escapedText);
    QUrl target = first;
    if (!target.isValid() || target.scheme().isEmpty() || isHostAndPort(trimmed))
        target = parsed(QStringLiteral("http://") + escapedText);
    if (!target.isValid() || target.host().isEmpty())
        return {Verdict::invalidUrl, {}};
    if (first.isValid() && !target.scheme().isEmpty() && isSupportedScheme(target.scheme()))
        return {};
    if (target.scheme().isEmpty())
        return {Verdict::invalidScheme, {}};
    return {Verdict::invalidScheme, "\"" + shownUrl(target.toEncoded().toStdString()) + "\""};
}

} // namespace NewTaskAddress
