/*
 * Looks up texts by key and fills their placeholders in one pass, so inserted arguments are not
 * scanned again.
 */
#include "UI/Controls/Localized.h"

#include "Platform/LocalizedStrings.h"

namespace Localized {

QString text(const char* key)
{
    return QString::fromStdString(Platform::localizedStringForKey(key));
}

QString text(const QString& key)
{
    return QString::fromStdString(Platform::localizedStringForKey(key.toStdString()));
}

QString format(const QString& format, const QStringList& arguments)
{
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // At the last character this is a null QChar, so the "%" ending "100%" is copied as it
        // stands.
        const QChar after = i + 1 < format.size() ? format.at(i + 1) : QChar();
        if (c == '%' && (after == '@' || after == 'i')) {
            if (next < arguments.size())
                result += arguments.at(next);
            // Counts the placeholder even without an argument: "%@ of %i" with just "3" gives "3
            // of ".
            ++next;
            ++i;
        } else if (c == '%' && after == '%') {
            result += '%';
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

QString textWithArguments(const char* key, const QStringList& arguments)
{
    return format(text(key), arguments);
}

} // namespace Localized
