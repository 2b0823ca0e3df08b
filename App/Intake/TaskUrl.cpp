/*
 * Reads a received text leniently into a URL, writes it back in encoded form, and judges whether
 * it can be fetched. Storing and comparing go through the same two steps, so equal addresses give
 * equal texts.
 */
#include "App/Intake/TaskUrl.h"

#include "Model/Records/UrlParts.h"

#include <QtCore/QString>

#include <algorithm>

namespace TaskUrl {

QUrl fromReceivedText(std::string_view text)
{
    QString trimmed = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    // Tested after the trimming, so a backslash before a line break is found too; of two
    // backslashes one stays.
    if (trimmed.endsWith(u'\\'))
        trimmed.chop(1);
    const QByteArray utf8 = trimmed.toUtf8();
    return UrlParts::URLWithString(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::string absoluteText(const QUrl& url)
{
    return url.toEncoded().toStdString();
}

std::string storedText(std::string_view text)
{
    return absoluteText(fromReceivedText(text));
}

bool isDownloadable(const QUrl& url)
{
    const QByteArray scheme = url.scheme().toLower().toUtf8();
    const std::string_view name(scheme.constData(), size_t(scheme.size()));
    // A scheme alone is not enough: "http:" without a host is refused.
    return url.isValid() && !url.host().isEmpty() &&
           std::find(UrlParts::supportedSchemes.begin(), UrlParts::supportedSchemes.end(), name) !=
               UrlParts::supportedSchemes.end();
}

std::string schemeForLog(const QUrl& url)
{
    // A scheme QUrl accepted holds letters, digits, '+', '-' and '.' only; it is cut to a sane length.
    return url.scheme().isEmpty() ? std::string("none") : url.scheme().left(32).toStdString();
}

} // namespace TaskUrl
