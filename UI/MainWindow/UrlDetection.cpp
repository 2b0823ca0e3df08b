#include "UI/MainWindow/UrlDetection.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <unordered_set>

namespace UrlDetection {
namespace {

// Escapes what may not stand in a URL as it is (spaces, quotes, brackets, text beyond ASCII); the URL's own
// punctuation stays.
QString percentEscaped(const std::string& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text), "!#$&'()*+,/:;=?@~"));
}

const QRegularExpression& downloadPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        R"((^|\s)(((ftp?:\/\/|http?:\/\/|https?:\/\/)([^\s\/?#@]+@)?)?[\w-]+(\.[\w-]+)+\.?(:\d+)?(\/\S*)?))"));
    return pattern;
}

} // namespace

bool isUrlForDownload(const std::string& text, bool optionHeld)
{
    const QString escaped = percentEscaped(text);
    if (escaped.isEmpty() || optionHeld || escaped.startsWith("magnet"))
        return true;
    return downloadPattern().match(escaped).hasMatch();
}

std::vector<std::string> urlsFromPasteboard(const std::optional<std::string>& url,
                                            const std::optional<std::string>& text, bool optionHeld)
{
    std::vector<std::string> urls;
    if (url) {
        const QUrl parsed(QString::fromStdString(*url));
        if (parsed.isValid() && parsed.scheme() != "file" && isUrlForDownload(*url, optionHeld))
            urls.push_back(*url);
    }
    if (!text)
        return urls;
    // A long pasted list is looked up in a set: a search of the list for each line would grow with its square.
    std::unordered_set<std::string> seen(urls.begin(), urls.end());
    // Each link as it was copied: decoded, an escaped "?", "/" or "%" would make it another link.
    for (const QString& line : QString::fromStdString(*text).split('\n')) {
        const QString candidate = line.trimmed();
        if (!candidate.startsWith("http") && !candidate.startsWith("ftp"))
            continue;
        std::string raw = candidate.toStdString();
        if (!isUrlForDownload(raw, optionHeld) || !seen.insert(raw).second)
            continue;
        urls.push_back(std::move(raw));
    }
    return urls;
}

} // namespace UrlDetection
