/*
 * Reads an HTTP answer's header and answers questions about it. FindHeaderEnd tells where the
 * header stops in the received bytes, the ResponseHeader constructor splits that text into a
 * status code and a list of fields, and the other methods look up that list through Field or
 * directly. Optional results are unset when a field is missing or does not apply, but a malformed
 * or contradictory Content-Length raises STATUS_PARSE_ERROR. MaskSecrets works on raw header text
 * and needs no parsed header.
 */
#include "RavlinCore/HttpResponse.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <array>
#include <charconv>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpDate.h"

namespace Threads {

namespace {

constexpr std::array<std::string_view, 4> kSecretFields = {"Authorization", "Proxy-Authorization", "Cookie",
                                                         "Set-Cookie"};

std::string_view Trim(std::string_view value) {
  const size_t first = value.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = value.find_last_not_of(" \t\r");
  return value.substr(first, last - first + 1);
}

// The digit check comes first because from_chars would accept a leading "-". A number too large
// for int64_t is reported by from_chars and refused, not wrapped.
bool ReadNumber(std::string_view digits, int64_t& value) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

// "HTTP/<version> <three digits>" followed by a blank or the end of the line.
int32_t ReadStatusCode(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  const size_t space = line.find(' ');
  // The line must hold three characters after the blank: "HTTP/1.1 200" has its blank at 8 and is
  // exactly 12 long. A line that fails a check gives 0, and so does "HTTP/1.1 2000", whose fourth
  // digit is no blank.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  const std::string_view code = line.substr(space + 1, 3);
  if (code.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  if (line.size() > space + 4 && line[space + 4] != ' ') return 0;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

// Every character is ASCII from `lowest` up to "~".
bool AsciiFrom(std::string_view text, char lowest) {
  // Works whether char is signed or not: a byte above 127 is either negative, and so below
  // `lowest`, or greater than "~".
  return std::all_of(text.begin(), text.end(), [lowest](char c) { return c >= lowest && c <= '~'; });
}

}  // namespace

// Gives the offset just past the blank line, with either LF or CRLF endings: for "A\r\n\r\n" it is
// 5. A caller that resumes with `from` must go back at least two bytes before the new data, since
// an LF and CR may already have arrived without the final LF.
size_t FindHeaderEnd(std::string_view bytes, size_t from) {
  for (size_t lf = bytes.find('\n', from); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
    if (lf + 1 < bytes.size() && bytes[lf + 1] == '\n') return lf + 2;
    if (lf + 2 < bytes.size() && bytes[lf + 1] == '\r' && bytes[lf + 2] == '\n') return lf + 3;
  }
  return std::string_view::npos;
}

ResponseHeader::ResponseHeader(std::string headerText) : text(std::move(headerText)) {
  // The view is over the member, not the parameter, whose content has been moved away.
  std::string_view rest(text);
  bool first = true;
  while (!rest.empty()) {
    const size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      statusCode = ReadStatusCode(line);
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    // A line that starts with a blank continues the previous one and names no field.
    if (colon == std::string_view::npos || colon == 0 || line[0] == ' ' || line[0] == '\t') continue;
    fields.push_back({std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1)))});
  }
}

std::optional<std::string> ResponseHeader::Field(std::string_view name) const {
  // The first field of that name wins, and case does not matter.
  for (const Line& line : fields) {
    if (boost::algorithm::iequals(line.name, name)) return line.value;
  }
  return std::nullopt;
}

std::optional<int64_t> ResponseHeader::ContentLength() const {
  // A transfer coding decides where the body ends, so a Content-Length beside it is not even
  // checked.
  if (Field("Transfer-Encoding")) return std::nullopt;
  std::optional<int64_t> length;
  for (const Line& line : fields) {
    if (!boost::algorithm::iequals(line.name, "Content-Length")) continue;
    // Each field may itself be a list: "42, 42".
    std::string_view rest(line.value);
    for (;;) {
      const size_t comma = rest.find(',');
      int64_t value = 0;
      if (!ReadNumber(Trim(rest.substr(0, comma)), value)) {
        KAVO_THROW_THREAD(0, Exceptions::STATUS_PARSE_ERROR, "Content-Length is not a number");
      }
      // Repeats are accepted while they agree: "42, 42" gives 42, "42, 43" raises. So does "42,",
      // because the empty item after the comma is no number.
      if (length && *length != value) KAVO_THROW_THREAD(0, Exceptions::STATUS_PARSE_ERROR, "Content-Length differs");
      length = value;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return length;
}

bool ResponseHeader::Chunked() const {
  const auto value = Field("Transfer-Encoding");
  if (!value) return false;
  // The last coding listed is the one that frames the body: "gzip, chunked" counts as chunked,
  // "chunked, gzip" does not.
  const size_t comma = value->rfind(',');
  const std::string_view last = Trim(comma == std::string::npos ? std::string_view(*value)
                                                                 : std::string_view(*value).substr(comma + 1));
  return boost::algorithm::iequals(last, "chunked");
}

std::optional<ContentRange> ResponseHeader::Range() const {
  const auto value = Field("Content-Range");
  if (!value) return std::nullopt;
  std::string_view rest(*value);
  if (rest.size() < 6 || !boost::algorithm::iequals(rest.substr(0, 6), "bytes ")) return std::nullopt;
  rest = Trim(rest.substr(6));
  const size_t dash = rest.find('-');
  const size_t slash = rest.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  ContentRange range;
  if (!ReadNumber(rest.substr(0, dash), range.first) ||
      !ReadNumber(rest.substr(dash + 1, slash - dash - 1), range.last) || range.last < range.first) {
    return std::nullopt;
  }
  const std::string_view total = rest.substr(slash + 1);
  // "bytes 0-99/500" gives first 0, last 99 and total 500. With "*" the total keeps the value
  // ContentRange starts with.
  if (total != "*" && !ReadNumber(total, range.total)) return std::nullopt;
  return range;
}

std::string ResponseHeader::Validator() const {
  // A weak tag ("W/...") may not be used for a range.
  const auto tag = Field("ETag");
  // The second quote must be the last character, and blanks and control characters are refused.
  // The quotes stay in the result, because NamesOtherVersion tells a tag from a date by them.
  if (tag && tag->size() >= 2 && tag->front() == '"' && tag->find('"', 1) == tag->size() - 1 && AsciiFrom(*tag, '!')) {
    return *tag;
  }
  const auto date = Field("Last-Modified");
  // The date is parsed just to check it; the server's own text is returned, so a later comparison
  // is character for character.
  if (date && AsciiFrom(*date, ' ') && !ParseHttpDate(*date).is_not_a_date_time()) return *date;
  return {};
}

// Compares like with like: a validator that starts with a quote is held against ETag, another
// against Last-Modified. A missing field proves nothing and gives false, so true means the answer
// states a different value.
bool ResponseHeader::NamesOtherVersion(const std::string& validator) const {
  if (validator.empty()) return false;
  const auto current = Field(validator.front() == '"' ? "ETag" : "Last-Modified");
  return current && *current != validator;
}

std::string MaskSecrets(std::string_view headerText) {
  std::string masked;
  masked.reserve(headerText.size());
  while (!headerText.empty()) {
    const size_t lf = headerText.find('\n');
    // The line keeps its LF, so each pass removes at least one character and the loop ends.
    const std::string_view line = headerText.substr(0, lf == std::string_view::npos ? headerText.size() : lf + 1);
    headerText.remove_prefix(line.size());
    const size_t colon = line.find(':');
    bool secret = false;
    if (colon != std::string_view::npos) {
      for (std::string_view name : kSecretFields) secret = secret || boost::algorithm::iequals(line.substr(0, colon), name);
    }
    if (!secret) {
      masked += line;
      continue;
    }
    masked += line.substr(0, colon);
    masked += ": ***";
    // The line's own ending is put back: "Cookie: a=b\r\n" becomes "Cookie: ***\r\n", and a last
    // line without one stays so.
    if (line.ends_with("\r\n")) {
      masked += "\r\n";
    } else if (line.ends_with('\n')) {
      masked += '\n';
    }
  }
  return masked;
}

}  // namespace Threads
