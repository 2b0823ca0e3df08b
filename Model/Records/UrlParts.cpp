#include "Model/Records/UrlParts.h"

#include <algorithm>
#include <cctype>

namespace UrlParts {

QUrl URLWithString(std::string_view text)
{
    return QUrl(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::TolerantMode);
}

Parts split(const QUrl& url)
{
    Parts parts;
    if (!url.isValid() || url.isEmpty())
        return parts;
    const std::string scheme = url.scheme().toLower().toStdString();
    for (size_t i = 0; i < supportedSchemes.size(); ++i) {
        if (scheme == supportedSchemes[i]) {
            parts.schemeType = uint8_t(i + 1);
            parts.port = defaultPorts[i];
        }
    }
    if (url.port() != -1)
        parts.port = url.port();
    if (!url.host().isEmpty()) {
        // The engine resolves what it gets: international names in their ASCII form.
        parts.server = url.host(QUrl::FullyEncoded).toStdString();
        // Path and query as the parsed URL holds them; a host that also occurs in the scheme
        // ("http://p/x") must not decide where the path begins.
        std::string object = url.path(QUrl::FullyEncoded).toStdString();
        if (!object.empty() && object.front() == '/')
            object.erase(0, 1);
        if (url.hasQuery())
            object += "?" + url.query(QUrl::FullyEncoded).toStdString();
        parts.object = std::move(object);
    }
    if (!url.userName().isEmpty())
        parts.userName = url.userName(QUrl::FullyDecoded).toStdString();
    if (!url.password().isEmpty())
        parts.password = url.password(QUrl::FullyDecoded).toStdString();
    if (!scheme.empty())
        parts.scheme = scheme + "://";
    return parts;
}

namespace {

bool isSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where the authority begins: after "scheme://", or after "//" for an address without a scheme, which
// QUrl reads with a host and user information too. npos when the text has none.
size_t authorityStart(std::string_view urlText)
{
    size_t afterScheme = 0;
    if (!urlText.empty() && std::isalpha(static_cast<unsigned char>(urlText.front()))) {
        const auto end = std::find_if_not(urlText.begin() + 1, urlText.end(), isSchemeCharacter);
        if (end != urlText.end() && *end == ':')
            afterScheme = size_t(end - urlText.begin()) + 1;
    }
    return urlText.substr(afterScheme).starts_with("//") ? afterScheme + 2 : std::string_view::npos;
}

} // namespace

std::string withoutPassword(std::string_view urlText)
{
    const size_t start = authorityStart(urlText);
    if (start == std::string_view::npos)
        return std::string(urlText);
    const size_t end = std::min(urlText.find_first_of("/?#", start), urlText.size());
    const std::string_view authority = urlText.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(urlText);
    const size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos)
        return std::string(urlText);
    std::string text(urlText);
    text.erase(start + colon, at - colon);
    return text;
}

} // namespace UrlParts
