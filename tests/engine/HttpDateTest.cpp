/*
 * Checks ParseHttpDate against a table of date texts, with one expected time or "not a date" for
 * each.
 */
#include "RavlinCore/HttpDate.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;

TEST(HttpDateTest, ReadsTheThreeFormsAndRejectsTheRest) {
  const ptime sunday(date(1994, 11, 6), time_duration(8, 49, 37));
  // Rejected texts are expected to give not_a_date_time, which compares equal to itself, so a
  // single comparison serves good and bad input alike. Impossible days and unknown weekday names
  // belong here as much as empty text.
  const ptime none(boost::posix_time::not_a_date_time);
  const struct {
    const char* text;
    ptime expected;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", sunday},
      {"Sun, 06 Nov 1994 08:49:37", sunday},
      // Two-digit years: more than 50 years ahead means the previous century.
      {"Sunday, 06-Nov-94 08:49:37 GMT", sunday},
      {"Tuesday, 01-Jan-30 00:00:00 GMT", ptime(date(2030, 1, 1))},
      {"Sun Nov  6 08:49:37 1994", sunday},
      {"Wed Nov 16 08:49:37 1994", ptime(date(1994, 11, 16), time_duration(8, 49, 37))},
      {"Sun, 31 Feb 1994 08:49:37 GMT", none},
      {"Someday, 06-Nov-94 08:49:37 GMT", none},
      {"yesterday", none},
      {"", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHttpDate(c.text), c.expected) << c.text;
  }
}

}  // namespace
