#include "App/Intake/ExtensionUrl.h"

#include "App/Intake/LinkCookies.h"
#include "App/Intake/UrlText.h"
#include "Model/Helpers/SafeFileName.h"
#include "Platform/ExtensionLinks.h"

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace ExtensionUrl {

namespace {

constexpr std::array<std::string_view, 3> schemes{"openinkavo3", "openinkavotevu", "openinkavoquon"};

// The value of one query element as the key takes it; none leaves the key unset.
using ValueReader = std::function<std::optional<std::string>(std::string_view element, std::string_view value)>;

std::optional<std::string> decodedTwice(std::string_view, std::string_view value)
{
    return UrlText::decodedTwice(value);
}

// Links are decoded once, as the extension's host read them when it checked them.
std::optional<std::string> links(std::string_view, std::string_view value)
{
    return Platform::ExtensionLinks::decoded(value);
}

std::optional<std::string> raw(std::string_view, std::string_view value)
{
    return std::string(value);
}

// The referrer is the page's address, encoded once as the links are, and sent as the Referer header exactly.
std::optional<std::string> referrer(std::string_view, std::string_view value)
{
    std::optional<std::string> decoded = Platform::ExtensionLinks::decoded(value);
    if (decoded && decoded->find(blockedReferrerSite) != std::string::npos)
        return std::nullopt;
    return decoded;
}

// A cookie header keeps its own "=" signs: the whole element is the value once its key is gone.
std::optional<std::string> cookie(std::string_view element, std::string_view)
{
    std::string text(element);
    constexpr std::string_view key = "cookie=";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.erase(at, key.size());
    return UrlText::strictlyDecoded(text);
}

// The links' own Cookie headers, a line each: decoded once, as the one cookie is.
std::optional<std::string> linkCookies(std::string_view, std::string_view value)
{
    return UrlText::strictlyDecoded(value);
}

std::optional<std::string> fileName(std::string_view, std::string_view value)
{
    return SafeFileName(value);
}

const std::map<std::string, ValueReader, std::less<>>& readers()
{
    static const std::map<std::string, ValueReader, std::less<>> table{
        {"url", links},
        {"urls", links},
        {"urlsCount", decodedTwice},
        {"referrer", referrer},
        {"cookie", cookie},
        {"filename", fileName},
        {"browser", raw},
        {"comment", raw},
        {"youtube", raw},
        {std::string(LinkCookies::key), linkCookies},
    };
    return table;
}

std::string_view commandOf(std::string_view text)
{
    const size_t start = text.find("://");
    if (start == std::string_view::npos)
        return {};
    const std::string_view rest = text.substr(start + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

std::string_view queryOf(std::string_view text)
{
    const size_t start = text.find('?');
    if (start == std::string_view::npos)
        return {};
    const std::string_view query = text.substr(start + 1);
    return query.substr(0, query.find('#'));
}

} // namespace

bool isExtensionUrl(std::string_view text)
{
    for (std::string_view scheme : schemes) {
        if (UrlText::beginsWith(text, scheme))
            return true;
    }
    return false;
}

Request read(std::string_view text, Platform::Dictionary params)
{
    Request request{std::string(commandOf(text)), std::move(params)};
    std::string_view query = queryOf(text);
    while (!query.empty()) {
        const size_t end = query.find('&');
        const std::string_view element = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const size_t equals = element.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = element.substr(0, equals);
        const auto reader = readers().find(key);
        if (reader == readers().end())
            continue;
        std::string_view value = element.substr(equals + 1);
        value = value.substr(0, value.find('='));
        std::optional<std::string> taken = reader->second(element, value);
        if (!taken)
            continue;
        if (key == "browser")
            request.params["active_app"] = *taken;
        request.params[std::string(key)] = std::move(*taken);
    }
    return request;
}

} // namespace ExtensionUrl
