#pragma once
// The one text of a URL that an alert or a log line shows: decoded for reading, without its user information
// (a name, a password), control characters escaped. A URL from outside can carry a password or a forged line.

#include <string>
#include <string_view>

std::string shownUrl(std::string_view url);
