#pragma once
// The address a new task stores, made from a URL text as it arrived.

#include <QtCore/QUrl>

#include <string>
#include <string_view>

namespace TaskUrl {

// Blanks and line breaks trimmed at both ends, one trailing backslash dropped, then read leniently: what a URL
// cannot hold is escaped as UTF-8 (a blank becomes %20), escapes already there stay as they are.
QUrl fromReceivedText(std::string_view text);

// The URL's text as tasks store and compare it.
std::string absoluteText(const QUrl& url);
// The text a task made from this received text stores: two texts name one address when theirs are equal.
std::string storedText(std::string_view text);

// Whether the engine can fetch the address: a scheme it speaks and a host.
bool isDownloadable(const QUrl& url);
// The URL's scheme for a log line, "none" when it has none.
std::string schemeForLog(const QUrl& url);

} // namespace TaskUrl
