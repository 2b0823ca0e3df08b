#pragma once
// Which texts the main window takes as addresses to download, and the addresses a paste carries.

#include <optional>
#include <string>
#include <vector>

namespace UrlDetection {

// Whether the text is worth downloading: an empty text, a magnet link, or, with Alt held, anything; else a
// host with at least one dot, an optional scheme (http, https, ftp) with a login after it, port and path, the
// whole text matching.
bool isUrlForDownload(const std::string& text, bool optionHeld);

// The addresses of a paste, in order, each once: the clipboard's URL first (never a local file), then each
// line of its text that begins with "http", "https" or "ftp" and is worth downloading, each as it was copied.
std::vector<std::string> urlsFromPasteboard(const std::optional<std::string>& url,
                                            const std::optional<std::string>& text, bool optionHeld);

} // namespace UrlDetection
