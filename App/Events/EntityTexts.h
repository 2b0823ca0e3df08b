#pragma once
// The texts of a job description as the engine takes them from a task's stored values.

#include <string>
#include <vector>

namespace EntityTexts {

// Characters a URL may not hold as they are (spaces, non-ASCII ...) percent-escaped as UTF-8; escapes already
// there are kept.
std::string escapedUrl(const std::string& text);

// "a=1; b=2" -> {"a=1", "b=2"}; empty and single-blank pieces are dropped.
std::vector<std::string> cookiePieces(const std::string& text);

// An FTP path as the server is sent it: percent-decoded, in Windows-1251 when every character has a place
// there (older servers expect it), else in UTF-8. A path that does not decode to UTF-8 is sent as stored.
std::string ftpObject(const std::string& stored);

// The path part the engine requests: "/" for a URL that ends with its host, with or without a slash.
std::string requestObject(const std::string& object, const std::string& url, const std::string& server);

} // namespace EntityTexts
