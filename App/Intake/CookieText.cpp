/*
 * Joins two cookie texts through one shared set of names, so the first value of a name wins: "a=1;
 * b=2" and "b=3; c=4" give "a=1; b=2; c=4".
 */
#include "App/Intake/CookieText.h"

#include "App/Intake/UrlText.h"

#include <unordered_set>

namespace CookieText {

namespace {

void addEach(std::string_view text, std::unordered_set<std::string>& names, std::string& out)
{
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string cookie = UrlText::trimmed(text.substr(start, end - start));
        start = end + 1;
        if (cookie.empty())
            continue;
        // Without a "=", the whole cookie counts as its name.
        if (!names.insert(cookie.substr(0, cookie.find('='))).second)
            continue;
        out += (out.empty() ? "" : "; ") + cookie;
    }
}

} // namespace

std::string joined(std::string_view first, std::string_view second)
{
    std::unordered_set<std::string> names;
    std::string out;
    addEach(first, names, out);
    addEach(second, names, out);
    return out;
}

} // namespace CookieText
