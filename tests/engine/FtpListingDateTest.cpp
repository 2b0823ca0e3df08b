/*
 * Checks how the date text of an FTP listing line becomes a point in time, or nothing when it
 * cannot be read. Each row gives a text and the local calendar time expected, which At converts
 * through the C library for comparison. The current time is passed in as a fixed value, so rows
 * without a year give the same result on any day.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "RavlinCore/FtpListingDate.h"

namespace {

using Clock = std::chrono::system_clock;

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Converts to the offsets of std::tm, so June 2024 becomes year 124 and month 5. The -1 lets
// mktime work out whether daylight saving applies; a fixed 0 could put summer times off by an
// hour.
Clock::time_point At(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

TEST(FtpListingDateTest, ReadsTheCommonListingForms) {
  // The rows without a year depend on this moment: "Jun 16 09:00" is 21 hours ahead and stays in
  // 2024, while "Dec 20 10:30" is months ahead and falls back to 2023.
  const Clock::time_point now = At({2024, 6, 15, 12, 0, 0});
  struct Case {
    const char* text;
    std::optional<LocalTime> expected;
  };
  const Case cases[] = {
      {"Jan 12 2020", LocalTime{2020, 1, 12, 0, 0, 0}},
      {"jan  2  2020", LocalTime{2020, 1, 2, 0, 0, 0}},
      {"Jan 12 10:30", LocalTime{2024, 1, 12, 10, 30, 0}},
      {"Jun 16 09:00", LocalTime{2024, 6, 16, 9, 0, 0}},     // less than a day ahead: clocks differ
      {"Dec 20 10:30", LocalTime{2023, 12, 20, 10, 30, 0}},  // a recent file shown without its year
      {"01-12-20 10:30AM", LocalTime{2020, 1, 12, 10, 30, 0}},
      {"01-12-20 12:05AM", LocalTime{2020, 1, 12, 0, 5, 0}},
      {"01-12-20 12:05PM", LocalTime{2020, 1, 12, 12, 5, 0}},
      {"11-30-98 01:15PM", LocalTime{1998, 11, 30, 13, 15, 0}},
      {"01-12-2020 10:30pm", LocalTime{2020, 1, 12, 22, 30, 0}},
      {"2020-01-12 10:30", LocalTime{2020, 1, 12, 10, 30, 0}},
      {"2020-01-12 10:30:59", LocalTime{2020, 1, 12, 10, 30, 59}},
      {"Feb 29 2020", LocalTime{2020, 2, 29, 0, 0, 0}},
      // Years the clock holds, and years beyond it either way.
      {"Jan 12 2261", LocalTime{2261, 1, 12, 0, 0, 0}},
      {"Jan 12 1700", LocalTime{1700, 1, 12, 0, 0, 0}},
      {"Jan 12 9999", std::nullopt},
      {"2263-01-12 10:30", std::nullopt},
      {"01-12-0001 10:30AM", std::nullopt},
      {"Jan 12 1600", std::nullopt},
      {"Feb 29 2021", std::nullopt},
      {"Foo 12 2020", std::nullopt},
      {"Jan 32 2020", std::nullopt},
      {"Jan 12 25:00", std::nullopt},
      {"13-01-20 10:30AM", std::nullopt},
      {"01-12-20 13:30PM", std::nullopt},
      {"01-12-20 10:30", std::nullopt},
      {"2020-01-12", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = EventsHandling::ParseFtpListingDate(c.text, now);
    // Has to stop the test on a mismatch, since the lines below read the expected value whenever
    // the parser returned one.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      // Compared in whole seconds, the finest unit that LocalTime can express.
      EXPECT_EQ(Clock::to_time_t(*parsed), Clock::to_time_t(At(*c.expected)));
    }
  }
}

}  // namespace
