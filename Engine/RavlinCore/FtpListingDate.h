#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace EventsHandling {

// Reads the date column of an FTP folder listing as local time:
//   "Jan 12 2020"        Unix listing, older file (midnight)
//   "Jan 12 10:30"       Unix listing, recent file: the latest such date not after `now` by more than a day
//   "01-12-20 10:30AM"   DOS/IIS listing (two- or four-digit year)
//   "2020-01-12 10:30"   ISO form, seconds optional
// Nothing for any other text, nor for a date outside what the clock holds (about 1678 to 2262).
std::optional<std::chrono::system_clock::time_point> ParseFtpListingDate(
    std::string_view text, std::chrono::system_clock::time_point now);

}  // namespace EventsHandling
