/*
 * Turns numbers and dates into the texts a user reads and does a few small text conversions. The
 * four size and speed functions differ only in what they pass to scaled(), which picks a unit,
 * divides, prints the number with a printf template and appends the localized unit. Both date
 * functions take the day from dayText(), which compares local calendar days. No function keeps
 * state between calls; wording and date formats come from the localized strings and the locale.
 */
#include "Model/Helpers/StringFormSize.h"

#include "Platform/LocalizedStrings.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

namespace StringFormSize {

namespace {

struct UnitText {
    const char* key;
    const char* fallback;
};

constexpr UnitText kSizeUnits[] = {{"byte", "B"}, {"kilobyte", "KB"}, {"megabyte", "MB"}, {"gigabyte", "GB"}};
constexpr UnitText kSpeedUnits[] = {{"byte-sec", "B/s"}, {"kilobyte-sec", "KB/s"}, {"megabyte-sec", "MB/s"}};

std::string unitText(std::span<const UnitText> units, int index)
{
    if (index < 0 || size_t(index) >= units.size())
        return "?";
    return Platform::localizedStringForKey(units[size_t(index)].key, units[size_t(index)].fallback);
}

// `format` must take exactly one double. An int64_t printed whole has at most 20 characters with
// its sign, so 64 leaves room for the blank and decimals.
std::string number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The unit is the highest k (up to topUnit) with value >= 1000^k; the quotient divides by 1000^k or 1024^k.
std::string scaled(int64_t value, bool showDecimal, bool binary, int topUnit, std::string (*unit)(int))
{
    int k = 0;
    // Values below 1000, negative ones included, stay at k = 0. With topUnit at most 3 the step
    // ends at 10^12, far from overflow. 1,500,000 passes 1000 and 1,000,000 and gets k = 2.
    for (int64_t step = 1000; k < topUnit && value >= step; step *= 1000)
        ++k;
    if (k == 0)
        return number(intTemplate(), double(value)) + unit(0);
    const int64_t decimalDivisor = int64_t(std::pow(1000.0, k));
    if (showDecimal) {
        // 1,500,000 reads 1.50 in the decimal form and 1,500,000 / 1,048,576 = 1.43 in the binary
        // one; 1,000 in the binary form already has the second unit and reads 0.98.
        const double divisor = binary ? std::ldexp(1.0, 10 * k) : double(decimalDivisor);
        return number(floatTemplate(), double(value) / divisor) + unit(k);
    }
    // Divided as an integer because "%.0f" alone would round: 1,999,999 gives 1, not 2. The value
    // is at least 1000 here, so the shift meets no negative number.
    const int64_t quotient = binary ? value >> (10 * k) : value / decimalDivisor;
    return number(intTemplate(), double(quotient)) + unit(k);
}

QDate localDay(Platform::Date date)
{
    return QDateTime::fromMSecsSinceEpoch(date.time_since_epoch().count()).date();
}

std::string dayText(Platform::Date date, Platform::Date now)
{
    const QDate day = localDay(date);
    // Calendar days, not spans of 24 hours: from 00:01 back to 23:59 the evening before is -1,
    // though only two minutes lie between.
    switch (localDay(now).daysTo(day)) {
    case 0:
        return Platform::localizedStringForKey("Today");
    case -1:
        return Platform::localizedStringForKey("Yesterday");
    case 1:
        return Platform::localizedStringForKey("Tomorrow");
    default:
        // Qt has no medium date style; the locale's short form stands in for it.
        return QLocale().toString(day, QLocale::ShortFormat).toStdString();
    }
}

std::string toUtf8(const std::u32string& text)
{
    return QString::fromStdU32String(text).toStdString();
}

} // namespace

const char* intTemplate()
{
    return "%.0f ";
}

const char* floatTemplate()
{
    return "%.2f ";
}

std::string sizeSpecifier(int index)
{
    return unitText(kSizeUnits, index);
}

std::string speedSpecifier(int index)
{
    return unitText(kSpeedUnits, index);
}

std::string stringFromSizeDec(int64_t bytes, bool showDecimal)
{
    return scaled(bytes, showDecimal, false, 3, sizeSpecifier);
}

std::string stringFromSizeBin(int64_t bytes, bool showDecimal)
{
    return scaled(bytes, showDecimal, true, 3, sizeSpecifier);
}

std::string stringFromSpeedDec(int64_t bytesPerSecond, bool showDecimal)
{
    return scaled(bytesPerSecond, showDecimal, false, 2, speedSpecifier);
}

std::string stringFromSpeedBin(int64_t bytesPerSecond, bool showDecimal)
{
    return scaled(bytesPerSecond, showDecimal, true, 2, speedSpecifier);
}

std::string timeStringFromSeconds(uint32_t seconds)
{
    const unsigned hours = seconds / 3600;
    const unsigned minutes = (seconds / 60) % 60;
    const unsigned rest = seconds % 60;
    char text[32];
    // 35999 is 9:59:59, the last time with a one-digit hour. 3661 splits into 1, 1 and 1 and reads
    // "01:01:01".
    std::snprintf(text, sizeof text, "%s%u:%s%u:%s%u", seconds <= 35999 ? "0" : "", hours, minutes <= 9 ? "0" : "",
                  minutes, rest <= 9 ? "0" : "", rest);
    return text;
}

std::string naturalStringFromDate(Platform::Date date, Platform::Date now)
{
    const QTime time = QDateTime::fromMSecsSinceEpoch(date.time_since_epoch().count()).time();
    return dayText(date, now) + ", " + QLocale().toString(time, QLocale::ShortFormat).toStdString();
}

std::string shortFormatDate(Platform::Date date, Platform::Date now)
{
    return dayText(date, now);
}

std::string truncateString(const std::string& text, int fontSize, int maxWidth, const TextWidth& width)
{
    if (width(text, fontSize) <= maxWidth)
        return text;
    // Erasing by code point keeps UTF-8 sequences and surrogate pairs whole.
    std::u32string copy = QString::fromStdString(text).toStdU32String();
    // length / 2 - 1, kept inside the text however short it gets.
    const auto cutAt = [&copy] { return copy.size() < 2 ? size_t(0) : copy.size() / 2 - 1; };
    // One character near the middle goes per pass and the rest is measured again, so a long text
    // costs many calls of width().
    while (!copy.empty() && width(toUtf8(copy), fontSize) >= maxWidth)
        copy.erase(cutAt(), 1);
    const size_t at = cutAt();
    // Up to four more characters make room for the dots. If "abcdefgh" is left, the cut is at 8 /
    // 2 - 1 = 3, "defg" goes and the answer is "abc...h". A text that shrank to nothing answers
    // "..." alone.
    copy.erase(at, std::min<size_t>(4, copy.size() - at));
    copy.insert(at, U"...");
    return toUtf8(copy);
}

// Decodes in a single pass, so "%2541" gives "%41", not "A"; a "+" stays a "+".
std::string stringRemovingPercentEncoding(std::string_view text)
{
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // An escape needs two hex digits after the "%", so "100%" and "5%4" are answered as they
        // came.
        if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0)
            return std::string(text);
        decoded += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of a wait for more input.
    // Turning the result into a QString is what runs the decoder, so `check` is needed though
    // nothing reads it. Bytes that came without an escape are checked too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString check = utf8(QByteArrayView(decoded.data(), qsizetype(decoded.size())));
    return utf8.hasError() ? std::string(text) : decoded;
}

// "a%3Fb" gives "61", then "3F" as it stands, then "62".
std::string convertHash(std::string_view text)
{
    const QString units = QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::string hash;
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i] == u'%') {
            // The two characters after "%" as they are, or what is left of them.
            hash += units.mid(i + 1, 2).toStdString();
            i += 2;
            continue;
        }
        // No padding: a line feed gives "a", not "0a". A character beyond U+FFFF is two units and
        // gives two codes of four digits.
        char code[8];
        std::snprintf(code, sizeof code, "%x", unsigned(units[i].unicode()));
        hash += code;
    }
    return hash;
}

} // namespace StringFormSize
