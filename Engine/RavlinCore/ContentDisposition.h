#pragma once

#include <string>
#include <string_view>

namespace Threads {

// The file name a Content-Disposition value gives: its "filename*" parameter (RFC 5987: UTF-8 or
// ISO-8859-1, percent-encoded; the result is UTF-8) when it can be read, else its "filename" parameter
// (a token or a quoted string). Empty when there is none. The name is passed on as the server gave it;
// whoever builds a path from it must make it safe.
std::string DispositionFileName(std::string_view value);

}  // namespace Threads
