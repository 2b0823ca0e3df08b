#pragma once
// Readers of lists of links: a page's links from an extension or a script, several pasted or dropped lines,
// and the text typed into the main window's add field.

#include "Platform/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace UrlLists {

// The entries worth offering from a list given as "urls" (or the empty key): each {"url", and when known
// "title", "cookies", "referrer"}. A single element may hold several links joined by "||". Each link is
// percent-decoded, but for an extension's (sender "Extension"), read already. Anchors, scripts and mail links
// are left out; a relative link is resolved against the referrer.
Platform::Array validateFileList(const Platform::Dictionary& params);

// The lines of a text (split at line feeds).
std::vector<std::string> lines(std::string_view text);
// The lines that begin with "http" or "ftp" (any case), without their blanks, each once, in order.
std::vector<std::string> webLines(std::string_view text);

struct WebLines {
    std::vector<std::string> kept; // the http and ftp lines
    bool onlyMagnets = false; // nothing kept, but some line is a magnet link
};
WebLines excludeMagnets(const std::vector<std::string>& lines);

// What the add field does with its text.
struct AddFieldChoice {
    enum class Route { List, Dialog, QuickAdd } route = Route::Dialog;
    std::string text; // the quick add's URL text
};
AddFieldChoice chooseAddFieldRoute(std::string_view text);

} // namespace UrlLists
