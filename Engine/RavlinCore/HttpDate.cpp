#include "RavlinCore/HttpDate.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cctype>
#include <exception>
#include <locale>
#include <sstream>

namespace {

using boost::posix_time::ptime;

std::locale FormOf(const char* format) {
  return std::locale(std::locale::classic(), new boost::posix_time::time_input_facet(format));
}

ptime ParseAs(const std::string& text, const std::locale& form) {
  std::istringstream stream(text);
  stream.imbue(form);
  stream.exceptions(std::ios_base::failbit | std::ios_base::badbit);
  ptime result(boost::posix_time::not_a_date_time);
  try {
    stream >> result;
  } catch (const std::exception&) {
    return ptime(boost::posix_time::not_a_date_time);
  }
  return result;
}

// A two-digit year is read as 20yy; one more than 50 years ahead belongs to the previous century.
ptime WithRecentCentury(ptime date) {
  if (date.is_not_a_date_time()) {
    return date;
  }
  const int thisYear = boost::gregorian::day_clock::universal_day().year();
  if (date.date().year() > thisYear + 50) {
    return date - boost::gregorian::years(100);
  }
  return date;
}

// asctime pads a one-digit day with a space ("Nov  6"); the day field needs two digits.
bool PadAsctimeDay(std::string& text) {
  const auto digit = std::find_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  if (digit == text.end()) {
    return false;
  }
  const auto at = static_cast<std::size_t>(digit - text.begin());
  const bool oneDigit = at + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 1]));
  if (oneDigit && at >= 2 && text[at - 1] == ' ' && text[at - 2] == ' ') {
    text[at - 1] = '0';
  }
  return true;
}

}  // namespace

ptime ParseHttpDate(const std::string& text) {
  // A form's reader costs more to build than a small download's whole transfer, so each is built once and
  // shared by the workers' threads (a reader is not changed by reading).
  static const std::locale rfc1123 = FormOf("%a, %d %b %Y %H:%M:%S");
  static const std::locale rfc850 = FormOf("%A, %d-%b-%y %H:%M:%S");
  static const std::locale asctimeForm = FormOf("%a %b %d %H:%M:%S %Y");
  ptime date = ParseAs(text, rfc1123);
  if (!date.is_not_a_date_time()) {
    return date;
  }
  date = WithRecentCentury(ParseAs(text, rfc850));
  if (!date.is_not_a_date_time()) {
    return date;
  }
  std::string asctime = text;
  if (!PadAsctimeDay(asctime)) {
    return ptime(boost::posix_time::not_a_date_time);
  }
  return ParseAs(asctime, asctimeForm);
}
