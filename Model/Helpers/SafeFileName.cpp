#include "Model/Helpers/SafeFileName.h"

#include "Model/Helpers/StringFormSize.h"

#include <QString>

#include <algorithm>

namespace {

// A longer "extension" is just part of the name and may be cut.
constexpr qsizetype kMaxExtensionBytes = 32;

QString lastComponent(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// Control characters and undecodable bytes (U+FFFD here) become "_"; format characters go.
QString withVisibleCharacters(const QString& name)
{
    QString visible;
    visible.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(name[i], name[i + 1]) : name[i].unicode();
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || c == QChar::ReplacementCharacter)
            visible += u'_';
        else if (category != QChar::Other_Format)
            visible += QStringView(name).mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
    }
    return visible;
}

// Dots and any blank (the no-break space too) are taken off together: taking the blanks after the dots would
// leave the dots that stood behind them ("a.\u00a0." would end in a dot).
QString withoutTrailingDotsAndBlanks(QString name)
{
    while (!name.isEmpty() && (name.back() == u'.' || name.back().isSpace()))
        name.chop(1);
    return name.trimmed();
}

// Bytes a UTF-16 unit takes in UTF-8; each half of a surrogate pair counts half of its four.
qsizetype utf8Bytes(QChar unit)
{
    const char16_t u = unit.unicode();
    return u < 0x80 ? 1 : u < 0x800 || unit.isSurrogate() ? 2 : 3;
}

qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (QChar unit : text)
        bytes += utf8Bytes(unit);
    return bytes;
}

// The longest beginning of whole characters that takes at most `room` bytes in UTF-8.
QString leadingCharacters(const QString& text, qsizetype room)
{
    qsizetype end = 0;
    for (qsizetype bytes = 0; end < text.size() && bytes + utf8Bytes(text[end]) <= room; ++end)
        bytes += utf8Bytes(text[end]);
    if (end > 0 && end < text.size() && text[end].isLowSurrogate())
        --end;
    return text.left(end);
}

// Cuts the stem once, so that stem and extension fit.
QString fitToLimit(const QString& name)
{
    constexpr auto limit = qsizetype(safeFileNameMaxBytes);
    if (utf8Size(name) <= limit)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension;
    if (dot > 0 && utf8Size(QStringView(name).mid(dot)) <= kMaxExtensionBytes)
        extension = name.mid(dot);
    const QString stem = leadingCharacters(name.left(name.size() - extension.size()), limit - utf8Size(extension));
    return withoutTrailingDotsAndBlanks(stem) + extension;
}

// A name with the package suffix would pass for a task's package, or be one's path: its last dot becomes "_".
QString withoutPackageSuffix(QString name)
{
    constexpr QStringView packageSuffix = u".kavo";
    if (name.endsWith(packageSuffix, Qt::CaseInsensitive))
        name[name.size() - packageSuffix.size()] = u'_';
    return name;
}

} // namespace

std::optional<std::string> SafeFileName(std::string_view name)
{
    const std::string decoded = StringFormSize::stringRemovingPercentEncoding(name);
    // Bytes that are not UTF-8 arrive as U+FFFD here.
    const QString component = lastComponent(QString::fromUtf8(decoded.data(), qsizetype(decoded.size())));
    const QString safe =
        withoutPackageSuffix(fitToLimit(withoutTrailingDotsAndBlanks(withVisibleCharacters(component).trimmed())));
    if (safe.isEmpty())
        return std::nullopt;
    return safe.toStdString();
}

std::string NumberedFileName(std::string_view name, int k)
{
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const QString number = u'.' + QString::number(k);
    const qsizetype dot = text.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot + 1 < text.size();
    QString stem = hasExtension ? text.left(dot) : text;
    QString extension = hasExtension ? text.mid(dot) : QString();
    const qsizetype room = qsizetype(safeFileNameMaxBytes) - utf8Size(number);
    stem = leadingCharacters(stem, room - utf8Size(extension));
    // An extension that leaves the stem no room is cut with it.
    if (stem.isEmpty()) {
        stem = leadingCharacters(text, room);
        extension.clear();
    }
    return (stem + number + extension).toStdString();
}
