#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Threads {

// The offset just past the blank line that ends a response header ("\r\n\r\n", "\n\n" or a mix), or
// npos while it has not arrived. Only bytes from `from` on are searched for the blank line's start.
size_t FindHeaderEnd(std::string_view bytes, size_t from = 0);

// "bytes <first>-<last>/<total>"; total -1 for "*".
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = -1;
};

// One response header: the status line and its fields, read line by line. Field names are matched
// without regard to case and only at the start of a line, so "Content-Location" is never "Location".
class ResponseHeader {
 public:
  // text: the header through its blank line, as received.
  explicit ResponseHeader(std::string text);

  const std::string& Text() const { return text; }
  // The three-digit code of a "HTTP/<version> <code>" status line; 0 when the line is not one.
  int32_t StatusCode() const { return statusCode; }
  // The first field of that name, its value without surrounding blanks; none when absent.
  std::optional<std::string> Field(std::string_view name) const;
  // The body's length as Content-Length gives it. None when absent, and whenever a Transfer-Encoding
  // frames the body: the coding decides where it ends, never a length beside it. A length that is not a
  // decimal number, and lengths that disagree, raise STATUS_PARSE_ERROR (the same length twice is one).
  std::optional<int64_t> ContentLength() const;
  // Transfer-Encoding ends with the chunked coding.
  bool Chunked() const;
  // None when absent or not of the "bytes" form.
  std::optional<ContentRange> Range() const;
  // What identifies this version of the file in an If-Range: a strong ETag, else a readable
  // Last-Modified; empty when there is neither. Only visible ASCII is taken, so that it can be stored
  // as text and sent back as it came.
  std::string Validator() const;
  // The answer names another version of the file than `validator` (as Validator gives it): a tag is
  // compared with the answer's ETag, a date with its Last-Modified; false when there is nothing to compare.
  bool NamesOtherVersion(const std::string& validator) const;

 private:
  struct Line {
    std::string name;
    std::string value;
  };

  std::string text;
  int32_t statusCode = 0;
  std::vector<Line> fields;
};

// The header text with the values of Authorization, Proxy-Authorization, Cookie and Set-Cookie replaced
// by "***", for the job's log.
std::string MaskSecrets(std::string_view headerText);

}  // namespace Threads
