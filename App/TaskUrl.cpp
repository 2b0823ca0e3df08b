/*
 * Converts received text to a QUrl and a QUrl back to its encoded text.
 */
#include "App/TaskUrl.h"

#include "Model/Records/UrlParts.h"

#include <QtCore/QString>

namespace TaskUrl {

QUrl fromReceivedText(std::string_view text)
{
    QString trimmed = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    // Only one trailing backslash goes, and only after trimming has exposed it.
    if (trimmed.endsWith(u'\\'))
        trimmed.chop(1);
    const QByteArray utf8 = trimmed.toUtf8();
    return UrlParts::URLWithString(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::string absoluteText(const QUrl& url)
{
    return url.toEncoded().toStdString();
}

} // namespace TaskUrl
