#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include <string>

// Reads an HTTP date in the RFC 1123, RFC 850 or asctime form; not_a_date_time when none fits.
// Text after the seconds (the asctime form: after the year) is ignored. Never throws.
boost::posix_time::ptime ParseHttpDate(const std::string& text);
