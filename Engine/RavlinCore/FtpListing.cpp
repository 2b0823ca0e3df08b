#include "RavlinCore/FtpListing.h"

#include <boost/regex.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace Threads {

namespace {

// Permissions, links, owner and group, size: what tells a Unix listing line.
const boost::regex kUnixLine(R"(([ldrwxs-]{10})([ ]+)(\d+)((([ ]+)(\w+)){2})([ ]+)(\d+))");

std::optional<int64_t> ReadInt64(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view TrimLeadingSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimTrailingSpaces(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Cuts the text before its first space into `token`; the rest, without its leading spaces, stays.
bool NextToken(std::string_view& rest, std::string_view& token) {
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  token = rest.substr(0, space);
  rest = TrimLeadingSpaces(rest.substr(space + 1));
  return true;
}

std::string_view WithoutFinalCr(std::string_view name) {
  if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
  return name;
}

bool Acceptable(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void AddEntry(std::vector<FtpListEntry>& entries, std::string_view name, int64_t size, std::string date) {
  if (Acceptable(name)) entries.push_back({std::string(name), size, std::move(date)});
}

void ParseUnixLine(std::string_view line, std::vector<FtpListEntry>& entries) {
  std::string_view rest = line;
  std::string_view tokens[8];
  size_t count = 0;
  while (count < 8 && NextToken(rest, tokens[count])) ++count;
  const int64_t size = count > 4 ? ReadInt64(tokens[4]).value_or(-1) : -1;
  std::string date;
  for (size_t i = 5; i < count; ++i) {
    if (!date.empty()) date += ' ';
    date += tokens[i];
  }
  std::string_view name = WithoutFinalCr(rest);
  // Only a link's name carries " -> target"; a plain file may have "->" in its name.
  const size_t arrow = name.find("->");
  if (count > 0 && tokens[0].starts_with('l') && arrow != std::string_view::npos) {
    name = TrimTrailingSpaces(name.substr(0, arrow == 0 ? 0 : arrow - 1));
  }
  AddEntry(entries, TrimLeadingSpaces(name), size, std::move(date));
}

void ParseDosLine(std::string_view line, std::vector<FtpListEntry>& entries) {
  std::string_view rest = line;
  std::string_view token;
  size_t count = 0;
  int64_t size = 0;
  // A date, a time, then the size or a folder marker such as "<DIR>"; the name, spaces and all, follows.
  while (count < 3 && NextToken(rest, token)) {
    if (++count == 3) size = ReadInt64(token).value_or(0);
  }
  if (count < 2 || rest.empty()) return;
  AddEntry(entries, WithoutFinalCr(rest), size, std::string());
}

}  // namespace

std::vector<FtpListEntry> ParseFtpListing(std::string_view listing) {
  std::vector<FtpListEntry> entries;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    const std::string_view line = listing.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (boost::regex_search(line.begin(), line.end(), kUnixLine)) {
      ParseUnixLine(line, entries);
    } else {
      ParseDosLine(line, entries);
    }
  }
  return entries;
}

}  // namespace Threads
