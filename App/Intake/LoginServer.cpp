/*
 * Converts between what a person types, what the keyring stores and what an address needs, all by
 * one table of schemes. typed and stored build the value, server and shown write it out again, and
 * serves compares it with an address. serversFor and serviceOf start from an address alone and
 * give the texts to search or group logins by. A missing port is kept as missing throughout,
 * because it matches differently from a default port that was spelled out.
 */
#include "App/Intake/LoginServer.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

namespace {

enum class LoginFamily { web, ftp };

struct LoginScheme {
    std::string_view name;
    LoginFamily family;
    uint16_t defaultPort;
};

// http has to stay first: loginSchemeOrWeb falls back on the front entry, which is what makes an
// unknown protocol a web login.
constexpr std::array<LoginScheme, 4> kLoginSchemes{{
    {"http", LoginFamily::web, 80},
    {"https", LoginFamily::web, 443},
    {"ftp", LoginFamily::ftp, 21},
    {"ftps", LoginFamily::ftp, 990},
}};

const LoginScheme* loginScheme(std::string_view name)
{
    const auto found =
        std::find_if(kLoginSchemes.begin(), kLoginSchemes.end(), [&](const LoginScheme& s) { return s.name == name; });
    return found == kLoginSchemes.end() ? nullptr : &*found;
}

// A protocol the program does not know stays a web login, as every login was before it had a family.
const LoginScheme& loginSchemeOrWeb(std::string_view name)
{
    const LoginScheme* known = loginScheme(name);
    return known ? *known : kLoginSchemes.front();
}

// Without a port, a family's login serves the default port of each of its schemes.
bool isFamilyDefaultPort(LoginFamily family, int port)
{
    return std::any_of(kLoginSchemes.begin(), kLoginSchemes.end(),
                       [&](const LoginScheme& s) { return s.family == family && s.defaultPort == port; });
}

std::string lowerCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<uint16_t> storedPort(std::string_view digits)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be a number from 1 to 65535: "80x" ends early, an empty text is an
    // error, and 65536 still fits `value` but fails the range test.
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return std::nullopt;
    return uint16_t(value);
}

// An IPv6 address takes brackets where a port follows or a scheme precedes it.
std::string withBrackets(const std::string& host)
{
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

} // namespace

LoginServer::LoginServer(std::string host, std::optional<uint16_t> port, std::string protocol)
    : _host(std::move(host)), _port(port), _protocol(std::move(protocol))
{
}

LoginServer LoginServer::typed(const std::string& text)
{
    std::string server = lowerCased(text);
    if (server.ends_with('/'))
        server.pop_back();
    const size_t schemeEnd = server.find("://");
    const bool hasScheme = schemeEnd != std::string::npos;
    const LoginScheme* scheme = hasScheme ? loginScheme(std::string_view(server).substr(0, schemeEnd)) : nullptr;
    const std::string protocol(scheme ? scheme->name : "http");
    const QUrl url(QString::fromStdString(hasScheme ? server : "http://" + server));
    // Text that yields no host is kept as typed, less its scheme, rather than lost.
    if (url.host().isEmpty())
        return {hasScheme ? server.substr(schemeEnd + 3) : server, std::nullopt, protocol};
    std::optional<uint16_t> port;
    if (url.port() > 0)
        port = uint16_t(url.port());
    else if (scheme)
        port = scheme->defaultPort;
    return {url.host().toStdString(), port, protocol};
}

LoginServer LoginServer::stored(const std::string& server, const std::string& protocol)
{
    const std::string known(loginSchemeOrWeb(protocol).name);
    const size_t colon = server.rfind(':');
    const bool inBrackets = server.starts_with('[');
    const size_t hostEnd = inBrackets ? server.find(']') : colon;
    // A bare text has a port only with a single colon, so "::1" is all host. In "[::1]:80" the
    // bracket closes at 4 and the last colon is at 5, so a port follows; the host is then the 3
    // characters from position 1.
    const bool onePort = inBrackets ? hostEnd != std::string::npos && colon == hostEnd + 1
                                    : colon != std::string::npos && server.find(':') == colon;
    if (onePort)
        if (const std::optional<uint16_t> port = storedPort(std::string_view(server).substr(colon + 1)))
            return {server.substr(inBrackets ? 1 : 0, inBrackets ? hostEnd - 1 : hostEnd), port, known};
    return {server, std::nullopt, known};
}

std::string LoginServer::server() const
{
    // Brackets appear only together with a port; a bare IPv6 host is written without them, as
    // serversFor also writes it.
    return _port ? withBrackets(_host) + ":" + std::to_string(*_port) : _host;
}

std::string LoginServer::shown() const
{
    const LoginScheme& scheme = loginSchemeOrWeb(_protocol);
    // This return also guards the next test: an http login that gets past it has a port, so the
    // dereference there holds.
    if (scheme.family == LoginFamily::web && !_port)
        return _host;
    // The web's own form of a port: typed back, it means http on it.
    if (scheme.name == "http" && *_port != scheme.defaultPort)
        return server();
    const bool portShown = _port && *_port != scheme.defaultPort;
    return std::string(scheme.name) + "://" + (portShown ? server() : withBrackets(_host));
}

bool LoginServer::serves(const QUrl& address) const
{
    const LoginScheme* scheme = loginScheme(address.scheme().toLower().toStdString());
    if (!scheme || scheme->family != loginSchemeOrWeb(_protocol).family)
        return false;
    if (address.host().toLower().toStdString() != _host)
        return false;
    const int port = address.port(scheme->defaultPort);
    return _port ? port == *_port : isFamilyDefaultPort(scheme->family, port);
}

std::vector<std::string> LoginServer::serversFor(const QUrl& address)
{
    const std::string host = address.host().toLower().toStdString();
    const LoginScheme* scheme = loginScheme(address.scheme().toLower().toStdString());
    if (host.empty() || !scheme)
        return {};
    return {withBrackets(host) + ":" + std::to_string(address.port(scheme->defaultPort)), host};
}

std::string LoginServer::serviceOf(const QUrl& address)
{
    const std::string host = address.host().toStdString();
    const LoginScheme* scheme = loginScheme(address.scheme().toLower().toStdString());
    if (host.empty() || !scheme)
        return {};
    const std::string_view family = scheme->family == LoginFamily::web ? "web" : "ftp";
    return std::string(family) + " " + withBrackets(host) + ":" + std::to_string(address.port(scheme->defaultPort));
}
