/*
 * Turns the date text of a folder listing into a point in time, or into nothing when the text fits
 * none of three shapes. The text is cut into words, and their number and the first word's form
 * pick one parser. Each parser fills a Fields with numbers and leaves the full range check and the
 * conversion to LocalTime. Dates are read as wall-clock time in the local zone, since these shapes
 * name none. Nothing is kept between calls except the one-time reading of the zone, and `now`
 * matters only for dates without a year.
 */
#include "RavlinCore/FtpListingDate.h"

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace EventsHandling {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// A wall-clock date and time as read, not yet checked. Month and day start at 0, which Valid
// refuses, so a date left unset cannot pass.
struct Fields {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The words are views into `text`, which must outlive them; blanks at either end or in a row give
// no empty words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t begin = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

// A whole word of 1..`maxDigits` decimal digits.
std::optional<int> Number(std::string_view word, size_t minDigits, size_t maxDigits) {
  // The length limit also keeps `value` from overflowing: callers ask for at most 4 digits, so it
  // stays within 9999.
  if (word.size() < minDigits || word.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (const char ch : word) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

std::optional<int> Month(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() != 3) return std::nullopt;
  std::string lower;
  for (const char ch : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == lower) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// Splits `word` at every `separator` into parts; nothing unless there are exactly `count`.
std::optional<std::vector<std::string_view>> Split(std::string_view word, char separator, size_t count) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  // The loop goes one past the end so that the last part is stored too. Empty parts count:
  // "01--20" gives three, and Number then refuses the empty one.
  for (size_t i = 0; i <= word.size(); ++i) {
    if (i == word.size() || word[i] == separator) {
      parts.push_back(word.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  if (parts.size() != count) return std::nullopt;
  return parts;
}

// "HH:MM" or "HH:MM:SS".
bool ReadClock(std::string_view word, Fields& f) {
  auto parts = Split(word, ':', 2);
  if (!parts) parts = Split(word, ':', 3);
  if (!parts) return false;
  auto hour = Number((*parts)[0], 1, 2);
  auto minute = Number((*parts)[1], 2, 2);
  auto second = parts->size() == 3 ? Number((*parts)[2], 2, 2) : std::optional<int>(0);
  if (!hour || !minute || !second) return false;
  f.hour = *hour;
  f.minute = *minute;
  f.second = *second;
  return true;
}

// "hh:mmAM" / "hh:mmPM" on a 12-hour clock.
bool ReadDosClock(std::string_view word, Fields& f) {
  if (word.size() < 3) return false;
  std::string suffix;
  for (const char ch : word.substr(word.size() - 2)) {
    suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (suffix != "AM" && suffix != "PM") return false;
  if (!ReadClock(word.substr(0, word.size() - 2), f) || f.hour < 1 || f.hour > 12) return false;
  // 12 is the first hour of each half: 12:05AM becomes 0:05, 12:05PM stays 12:05 and 1:30PM
  // becomes 13:30.
  f.hour = f.hour % 12 + (suffix == "PM" ? 12 : 0);
  return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool Valid(const Fields& f) {
  // February has 29 days here, and the leap-year test below refuses the 29th in other years. The
  // month must be checked before it indexes the table.
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (f.month < 1 || f.month > 12 || f.day < 1) return false;
  if (f.day > kDays[f.month - 1] || (f.month == 2 && f.day == 29 && !IsLeap(f.year))) return false;
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

// The zone is read once, before any conversion: the C library's first read of it is not safe when two
// workers' listings arrive at once.
void ReadTimeZoneOnce() {
  static const bool read = (tzset(), true);
  (void)read;
}

// localtime_r keeps the zone it read; mktime would read it afresh on every call, from every worker.
std::time_t UtcOffsetAt(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

std::optional<TimePoint> LocalTime(const Fields& f) {
  if (!Valid(f)) return std::nullopt;
  ReadTimeZoneOnce();
  using namespace std::chrono;
  const sys_days date{year{f.year} / month{static_cast<unsigned>(f.month)} / day{static_cast<unsigned>(f.day)}};
  const std::time_t wall = (date + hours(f.hour) + minutes(f.minute) + seconds(f.second)).time_since_epoch().count();
  // The second pass takes the offset on the right side of a daylight-saving change.
  std::time_t t = wall - UtcOffsetAt(wall);
  // With a zone that goes from UTC+1 to UTC+2 at 01:00 UTC, a wall time of 01:30 that day first
  // gets +2 and lands on 23:30 UTC the day before; the offset there is +1, which gives the right
  // 00:30 UTC.
  t = wall - UtcOffsetAt(t);
  // The clock holds a few centuries around 1970; a year outside them would overflow it.
  constexpr auto kEarliest = duration_cast<seconds>(TimePoint::duration::min()).count();
  constexpr auto kLatest = duration_cast<seconds>(TimePoint::duration::max()).count();
  if (t < kEarliest || t > kLatest) return std::nullopt;
  return system_clock::from_time_t(t);
}

int LocalYear(TimePoint when) {
  ReadTimeZoneOnce();
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

// "Jan 12 2020" or "Jan 12 10:30".
std::optional<TimePoint> ParseUnix(const std::vector<std::string_view>& words, TimePoint now) {
  Fields f;
  auto month = Month(words[0]);
  auto day = Number(words[1], 1, 2);
  if (!month || !day) return std::nullopt;
  f.month = *month;
  f.day = *day;
  // Four digits are a year; a time such as "9:30" has four characters too, but its colon makes
  // Number refuse it.
  if (auto year = Number(words[2], 4, 4)) {
    f.year = *year;
    return LocalTime(f);
  }
  if (!ReadClock(words[2], f)) return std::nullopt;
  // Listings show the time instead of the year for recent files, so such a date lies in the past.
  f.year = LocalYear(now);
  auto date = LocalTime(f);
  // A date up to a day ahead, as from a server in another zone, keeps this year. On 5 January
  // 2021, "Dec 30 10:30" first reads as December 2021, lies beyond that day and becomes 30
  // December 2020.
  if (date && *date > now + std::chrono::hours(24)) {
    --f.year;
    date = LocalTime(f);
  }
  return date;
}

// "01-12-20 10:30AM".
std::optional<TimePoint> ParseDos(const std::vector<std::string_view>& words) {
  auto parts = Split(words[0], '-', 3);
  if (!parts) return std::nullopt;
  auto month = Number((*parts)[0], 2, 2);
  auto day = Number((*parts)[1], 2, 2);
  auto year = Number((*parts)[2], 2, 4);
  if (!month || !day || !year || (*parts)[2].size() == 3) return std::nullopt;
  Fields f;
  f.month = *month;
  f.day = *day;
  // Two-digit years turn at 70: 69 gives 2069 and 70 gives 1970.
  f.year = (*parts)[2].size() == 4 ? *year : *year + (*year < 70 ? 2000 : 1900);
  if (!ReadDosClock(words[1], f)) return std::nullopt;
  return LocalTime(f);
}

// "2020-01-12 10:30".
std::optional<TimePoint> ParseIso(const std::vector<std::string_view>& words) {
  auto parts = Split(words[0], '-', 3);
  if (!parts) return std::nullopt;
  auto year = Number((*parts)[0], 4, 4);
  auto month = Number((*parts)[1], 2, 2);
  auto day = Number((*parts)[2], 2, 2);
  if (!year || !month || !day) return std::nullopt;
  Fields f;
  f.year = *year;
  f.month = *month;
  f.day = *day;
  if (!ReadClock(words[1], f)) return std::nullopt;
  return LocalTime(f);
}

}  // namespace

std::optional<TimePoint> ParseFtpListingDate(std::string_view text, TimePoint now) {
  const std::vector<std::string_view> words = Words(text);
  if (words.size() == 3) return ParseUnix(words, now);
  if (words.size() != 2) return std::nullopt;
  // Ten characters alone do not tell the forms apart: "01-12-2020" has them too, but its fifth is
  // a digit, so it goes to ParseDos.
  if (words[0].size() == 10 && words[0][4] == '-') return ParseIso(words);
  return ParseDos(words);
}

}  // namespace EventsHandling
