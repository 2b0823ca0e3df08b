#include "Model/Helpers/SafeFileName.h"

#include "Model/Helpers/StringFormSize.h"

#include <QString>

#include <algorithm>

namespace {

// Longest name most Linux file systems take, in bytes.
constexpr qsizetype kMaxNameBytes = 255;
// A longer "extension" is just part of the name and may be cut.
constexpr qsizetype kMaxExtensionBytes = 32;

qsizetype utf8Size(const QString& s)
{
    return s.toUtf8().size();
}

QString lastComponent(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString trimmed(QString name)
{
    name = name.trimmed();
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name.trimmed();
}

// Cuts the stem, whole characters at a time, until stem and extension fit.
QString fitToLimit(const QString& name)
{
    if (utf8Size(name) <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension;
    if (dot > 0 && utf8Size(name.mid(dot)) <= kMaxExtensionBytes)
        extension = name.mid(dot);
    QString stem = name.left(name.size() - extension.size());
    const qsizetype room = kMaxNameBytes - utf8Size(extension);
    while (!stem.isEmpty() && utf8Size(stem) > room)
        stem.chop(stem.back().isLowSurrogate() && stem.size() > 1 ? 2 : 1);
    return stem + extension;
}

} // namespace

std::optional<std::string> SafeFileName(std::string_view name)
{
    const std::string decoded = StringFormSize::stringRemovingPercentEncoding(name);
    // Bytes that are not UTF-8 arrive as U+FFFD here.
    QString component = lastComponent(QString::fromUtf8(decoded.data(), qsizetype(decoded.size())));
    for (QChar& c : component) {
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            c = u'_';
    }
    component = trimmed(component);
    if (component.isEmpty())
        return std::nullopt;
    return fitToLimit(component).toStdString();
}
