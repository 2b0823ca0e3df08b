/*
 * Unpacks a percent-encoded list of links: links() decodes the whole value once, then splits it.
 * One broken escape or invalid UTF-8 refuses the entire value, not just the link it stands in.
 */
#include "Platform/ExtensionLinks.h"

#include <QtCore/QStringDecoder>

namespace Platform::ExtensionLinks {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUtf8(const std::string& text)
{
    // Stateless makes a sequence cut off at the end an error, instead of holding it back for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is taken.
    const QString decoded = utf8.decode(QByteArrayView(text));
    return !utf8.hasError();
}

} // namespace

std::optional<std::string> decoded(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        // An escape cut short by the end, such as "%4", gets -1 and is refused. "%7C" is 7 * 16 +
        // 12 = 124, a "|".
        const int high = i + 1 < value.size() ? hexValue(value[i + 1]) : -1;
        const int low = i + 2 < value.size() ? hexValue(value[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        text += char(high * 16 + low);
        i += 2;
    }
    if (!isUtf8(text))
        return std::nullopt;
    return text;
}

std::vector<std::string> split(std::string_view list)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start <= list.size();) {
        // For "a||b", `end` is 1, then `start` 3 and `end` 4, the size standing in for a missing
        // separator; `start` 6 ends the loop. "a|||b" gives "a" and "|b".
        const size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            parts.emplace_back(list.substr(start, end - start));
        start = end + separator.size();
    }
    return parts;
}

std::optional<std::vector<std::string>> links(std::string_view value)
{
    const std::optional<std::string> list = decoded(value);
    if (!list)
        return std::nullopt;
    return split(*list);
}

} // namespace Platform::ExtensionLinks
