#pragma once
// Texts of sizes, speeds, durations and dates shown everywhere, and a few text utilities.

#include "Platform/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace StringFormSize {

// printf templates; the trailing blank separates the number from its unit.
const char* intTemplate();   // "%.0f "
const char* floatTemplate(); // "%.2f "

// Localized unit texts: 0 B, 1 KB, 2 MB, 3 GB (sizes); 0 B/s, 1 KB/s, 2 MB/s (speeds); "?" for any other index.
std::string sizeSpecifier(int index);
std::string speedSpecifier(int index);

// Units step at 1,000, 1,000,000 and 1,000,000,000 in both families; the "Bin" forms divide by powers of
// 1024. Without decimals the quotient is truncated. Values of 999 and below, negative ones too, print whole.
std::string stringFromSizeDec(int64_t bytes, bool showDecimal);
std::string stringFromSizeBin(int64_t bytes, bool showDecimal);
// Speeds stop at megabytes per second.
std::string stringFromSpeedDec(int64_t bytesPerSecond, bool showDecimal);
std::string stringFromSpeedBin(int64_t bytesPerSecond, bool showDecimal);

// "hh:mm:ss"; hours are not wrapped (100 hours read "100:00:00").
std::string timeStringFromSeconds(uint32_t seconds);

inline Platform::Date currentDate()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}
// "Today", "Yesterday", "Tomorrow" (localized) or the date, then ", " and the short time; local calendar.
std::string naturalStringFromDate(Platform::Date date, Platform::Date now = currentDate());
// The day part alone.
std::string shortFormatDate(Platform::Date date, Platform::Date now = currentDate());

// Width of a text in the system font of a size, in whole points; the window layer measures it.
using TextWidth = std::function<int(const std::string& text, int fontSize)>;
// Cuts characters from the middle until the text fits, then marks the cut with "...".
std::string truncateString(const std::string& text, int fontSize, int maxWidth, const TextWidth& width);

// Percent escapes decoded as UTF-8; a text with a broken escape or that decodes to non-UTF-8 is answered
// unchanged.
std::string stringRemovingPercentEncoding(std::string_view text);

// Each character as its UTF-16 code in lower-case hex; "%" copies the (up to) two characters after it.
std::string convertHash(std::string_view text);

} // namespace StringFormSize
