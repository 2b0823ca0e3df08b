/*
 * Splits the header value at semicolons into name and value pairs, unquotes quoted values, and
 * keeps one candidate for each of the two file name parameters. The extended candidate is
 * percent-decoded and converted from its charset, and wins over the plain one unless it is
 * unreadable or empty.
 */
#include "RavlinCore/ContentDisposition.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

#include "RavlinCore/TextDecoding.h"

namespace Threads {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A quoted string from its opening quote: the text with its escapes undone; `rest` moves past it.
// Without a closing quote the text runs to the end.
std::string ReadQuoted(std::string_view& rest) {
  std::string text;
  size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    // The escaped character is copied by the next line, so an escaped quote does not end the loop.
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    text += rest[i];
  }
  // Without a closing quote i + 1 exceeds the size, and remove_prefix must not go past the end.
  rest.remove_prefix(std::min(rest.size(), i + 1));
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// charset'language'percent-encoded-bytes
std::optional<std::string> DecodeExtendedValue(std::string_view value) {
  const size_t firstQuote = value.find('\'');
  const size_t secondQuote = firstQuote == std::string_view::npos ? firstQuote : value.find('\'', firstQuote + 1);
  if (secondQuote == std::string_view::npos) return std::nullopt;
  // For UTF-8'en'a%20b the charset is UTF-8 and the encoded part a%20b; the language between the
  // quotes is ignored.
  const std::string_view charset = value.substr(0, firstQuote);
  const std::string_view encoded = value.substr(secondQuote + 1);
  std::string bytes;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      bytes += encoded[i];
      continue;
    }
    // Two digits must follow: "%4" at the end makes the whole value unreadable.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = HexValue(encoded[i + 1]);
    const int low = HexValue(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%C3" gives 12 * 16 + 3 = 195.
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Converted only once all bytes are collected, since one UTF-8 character may span several
  // escapes.
  if (boost::algorithm::iequals(charset, "UTF-8")) return EventsHandling::DecodeUtf8(bytes);
  if (boost::algorithm::iequals(charset, "ISO-8859-1")) return EventsHandling::DecodeLatin1(bytes);
  return std::nullopt;
}

}  // namespace

std::string DispositionFileName(std::string_view value) {
  std::optional<std::string> plain;
  std::optional<std::string> extended;
  std::string_view rest = value;
  // The disposition type comes first and is no parameter.
  const size_t firstSemicolon = rest.find(';');
  rest = firstSemicolon == std::string_view::npos ? std::string_view() : rest.substr(firstSemicolon + 1);
  while (!rest.empty()) {
    rest = TrimBlanks(rest);
    // "=" is looked for only up to the next ";", so that many parameters cost no more than their length.
    const size_t semicolon = rest.find(';');
    const size_t equals = rest.substr(0, semicolon).find('=');
    // A piece without "=" is skipped, not treated as an error.
    if (equals == std::string_view::npos) {
      rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
      continue;
    }
    const std::string_view name = TrimBlanks(rest.substr(0, equals));
    rest = TrimBlanks(rest.substr(equals + 1));
    std::string parameter;
    if (rest.starts_with('"')) {
      // Reading the quoted text first keeps a semicolon inside the quotes from ending the
      // parameter; what stands between the closing quote and the next semicolon is dropped.
      parameter = ReadQuoted(rest);
      const size_t next = rest.find(';');
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    } else {
      const size_t next = rest.find(';');
      parameter = TrimBlanks(rest.substr(0, next));
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    // The first "filename" counts, even an empty one. An extended value that fails to decode
    // leaves its slot open for a later one.
    if (boost::algorithm::iequals(name, "filename") && !plain) plain = parameter;
    if (boost::algorithm::iequals(name, "filename*") && !extended) extended = DecodeExtendedValue(parameter);
  }
  if (extended && !extended->empty()) return *extended;
  return plain.value_or(std::string());
}

}  // namespace Threads
