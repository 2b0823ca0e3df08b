/*
 * Turns raw text or a sender's dictionary into links the intake can offer. Lists from senders
 * become entries with title, cookies and referrer attached, while pasted or typed text is cut at
 * line feeds and sifted for web lines. The functions share no state and show nothing to the user:
 * results such as onlyMagnets or the add field's route leave the alert or the dialog to the
 * caller.
 */
#include "App/Intake/UrlLists.h"

#include "App/Intake/TaskUrl.h"
#include "App/Intake/UrlText.h"
#include "Platform/ExtensionLinks.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <algorithm>
#include <unordered_set>

namespace UrlLists {

namespace {

// Empty pieces are kept: "a\n\nb" gives "a", "" and "b", and an empty text gives one empty piece.
// The separator must not be empty, or start would never move on and the loop would not end.
std::vector<std::string> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + separator.size();
    }
}

// Trailing slashes go first, so "a/b/" gives "b". A lone "/" is left by the loop and gives an
// empty string.
std::string lastPathComponent(std::string_view text)
{
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

bool beginsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [text](std::string_view prefix) { return UrlText::beginsWith(text, prefix); });
}

} // namespace

Platform::Array validateFileList(const Platform::Dictionary& params)
{
    Platform::Array list = Platform::lookup(params, "urls").toArray();
    // The empty key is read only when "urls" is absent; a "urls" that is present but empty stays
    // an empty list.
    if (Platform::lookup(params, "urls").isAbsent())
        list = Platform::lookup(params, "").toArray();
    // Only a lone element is split; with two or more, each is taken as one link. Titles are
    // matched after the split, by position among the resulting links.
    if (list.size() == 1) {
        Platform::Array links;
        for (std::string& link : Platform::ExtensionLinks::split(list.front().toString()))
            links.emplace_back(std::move(link));
        list = std::move(links);
    }
    const Platform::Array titles = Platform::lookup(params, "titles").toArray();
    const Platform::Array cookies = Platform::lookup(params, "cookies").toArray();
    const Platform::Value& referrer = Platform::lookup(params, "referrer");
    // Without a string referrer there is no base, so a relative link stays as it is and falls to
    // the scheme check below.
    const std::optional<QUrl> base =
        referrer.isString() ? std::optional(QUrl(QString::fromStdString(*referrer.asString()))) : std::nullopt;

    Platform::Array entries;
    // The index counts skipped links too, which keeps titles aligned: if the second of three links
    // is "#top", the third still takes titles[2].
    for (size_t i = 0; i < list.size(); ++i) {
        // Each link as its sender gave it: decoded, an escaped "?", "/" or "%" would make it another link.
        std::string link = list[i].toString();
        if (UrlText::beginsWith(link, "#") || UrlText::beginsWith(lastPathComponent(link), "#") ||
            beginsWithAny(link, {"javascript", "mailto"}))
            continue;
        if (base && !beginsWithAny(link, {"http", "https", "ftp"})) {
            const QUrl resolved = base->resolved(QUrl(QString::fromStdString(link)));
            link = resolved.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded).toStdString();
        }
        if (!beginsWithAny(link, {"http", "https", "ftp", "magnet"}))
            continue;
        Platform::Dictionary entry{{"url", link}};
        if (i < titles.size())
            entry["title"] = titles[i];
        // Only the first cookies element is used, and every entry gets it.
        if (!cookies.empty())
            entry["cookies"] = cookies.front();
        if (!referrer.isAbsent())
            entry["referrer"] = referrer;
        entries.emplace_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> lines(std::string_view text)
{
    return split(text, "\n");
}

std::vector<std::string> webLines(std::string_view text)
{
    // The clipboard may hold any number of lines: each is looked up once, never compared with every other.
    std::vector<std::string> found;
    std::unordered_set<std::string> seen;
    for (const std::string& line : lines(text)) {
        std::string url = UrlText::trimmed(line);
        // The set takes its own copy before url is moved into the result, so the order of these
        // two steps matters.
        if (UrlText::isWebLine(url) && seen.insert(url).second)
            found.push_back(std::move(url));
    }
    return found;
}

// An empty kept with onlyMagnets false means there was no link of either kind. One web line beside
// a magnet keeps the web line and leaves the flag false.
WebLines excludeMagnets(const std::vector<std::string>& lines)
{
    WebLines result;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(result.kept),
                 [](const std::string& line) { return UrlText::isWebLine(line); });
    result.onlyMagnets = result.kept.empty() && std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                             return UrlText::beginsWithNoCase(line, "magnet");
                         });
    return result;
}

// Two web lines make a list even if they are the same address, since repeats are counted here.
AddFieldChoice chooseAddFieldRoute(std::string_view text)
{
    const std::string typed = UrlText::trimmed(text);
    const std::vector<std::string> all = lines(typed);
    if (std::count_if(all.begin(), all.end(), [](const std::string& line) { return UrlText::isWebLine(line); }) >= 2)
        return {AddFieldChoice::Route::List, typed};
    // The address goes as typed: decoded, an escaped "?", "/" or "%" would make it another address.
    if (typed.empty())
        return {AddFieldChoice::Route::Dialog, {}};
    std::string url = typed;
    if (TaskUrl::fromReceivedText(url).scheme().isEmpty())
        url = "http://" + url;
    return {AddFieldChoice::Route::QuickAdd, UrlText::trimmed(url)};
}

} // namespace UrlLists
