#include "RavlinCore/FtpListing.h"

#include <boost/regex.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// Cuts the text before its first space into `token`; the rest, without its leading spaces, stays. Before the
// name only the one space that parts it from the last field goes: a name may begin with blanks of its own.
bool NextToken(std::string_view& rest, std::string_view& token, bool nameFollows = false) {
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  token = rest.substr(0, space);
  rest = nameFollows ? rest.substr(space + 1) : TrimLeadingSpaces(rest.substr(space + 1));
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

std::optional<FtpListEntry> Entry(std::string_view name, int64_t size, std::string date, bool isFolder) {
  if (!Acceptable(name)) return std::nullopt;
  return FtpListEntry{std::string(name), size, std::move(date), isFolder};
}

std::optional<FtpListEntry> ParseUnixLine(std::string_view line) {
  std::string_view rest = line;
  constexpr size_t kFields = 8;  // permissions, links, owner, group, size and three of the date
  std::string_view tokens[kFields];
  size_t count = 0;
  while (count < kFields && NextToken(rest, tokens[count], count + 1 == kFields)) ++count;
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
  const bool isFolder = count > 0 && tokens[0].starts_with('d');
  return Entry(name, size, std::move(date), isFolder);
}

std::optional<FtpListEntry> ParseDosLine(std::string_view line) {
  std::string_view rest = line;
  std::string_view token;
  size_t count = 0;
  int64_t size = 0;
  bool isFolder = false;
  // A date, a time, then the size or a folder marker such as "<DIR>"; the name, spaces and all, follows. The
  // size stands right-aligned before one space; the marker is padded, so a folder's leading blanks are lost.
  while (count < 3 && NextToken(rest, token, count == 2 && !rest.starts_with('<'))) {
    if (++count == 3) {
      size = ReadInt64(token).value_or(0);
      isFolder = token.starts_with('<');
    }
  }
  if (count < 2 || rest.empty()) return std::nullopt;
  return Entry(WithoutFinalCr(rest), size, std::string(), isFolder);
}

}  // namespace

FtpListingReader::FtpListingReader(size_t maxEntries) : maxEntries(maxEntries) {}

void FtpListingReader::Append(std::string_view received) {
  bytes += static_cast<int64_t>(received.size());
  while (!received.empty()) {
    const size_t end = received.find('\n');
    const std::string_view part = received.substr(0, end);
    received.remove_prefix(end == std::string_view::npos ? received.size() : end + 1);
    if (!skippingLine && pending.size() + part.size() > kMaxLine) {
      skippingLine = true;
      pending.clear();
    }
    if (end == std::string_view::npos) {
      if (!skippingLine) pending.append(part);
      return;
    }
    ++lines;
    if (skippingLine) {
      skippingLine = false;
    } else if (pending.empty()) {
      ReadLine(part);
    } else {
      pending.append(part);
      ReadLine(pending);
      pending.clear();
    }
  }
}

void FtpListingReader::Finish() {
  if (pending.empty() && !skippingLine) return;
  ++lines;
  if (!skippingLine) ReadLine(pending);
  pending.clear();
  skippingLine = false;
}

void FtpListingReader::ReadLine(std::string_view line) {
  // Once the listing is known to be cut, the lines after it are only counted.
  if (line.empty() || cut) return;
  std::optional<FtpListEntry> entry =
      boost::regex_search(line.begin(), line.end(), kUnixLine) ? ParseUnixLine(line) : ParseDosLine(line);
  if (!entry) return;
  if (entries.size() >= maxEntries) {
    cut = true;
    return;
  }
  entries.push_back(std::move(*entry));
}

}  // namespace Threads
