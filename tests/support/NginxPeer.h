#pragma once
// nginx on 127.0.0.1 serving a docroot in a temp folder over HTTP and HTTPS.
#include "support/PeerProcess.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// Each prefix location below serves the docroot: "/private/a.bin" is the docroot's "a.bin" behind Basic auth.
struct NginxBasicAuth {
    std::string location;  // "/private/"
    std::string user;
    std::string password;
};

struct NginxRedirect {
    std::string path;    // exact path answered with the redirect: "/old"
    int code = 302;      // 301, 302, 303, 307 ...
    std::string target;  // Location as given (relative stays relative)
};

struct NginxContentDisposition {
    std::string location;  // "/attachment/"
    std::string value;     // the header value: attachment; filename="name.bin"
};

// In redirect targets, header values and extraConfig, "@HTTP_PORT@" and "@HTTPS_PORT@" become this peer's
// ports, which are only chosen at start.
// Every member has its default here, so a designated initializer names only what it changes.
struct NginxOptions {
    bool https = false; // also listen for HTTPS; the first TLS peer of a build tree spends ~0.3 s on keys
    ServerCertificate certificate = ServerCertificate::Valid;
    std::string limitRate{}; // per connection, nginx units ("512k", "2m"); empty: unthrottled
    std::vector<NginxBasicAuth> basicAuth{};
    std::vector<NginxRedirect> redirects{};
    std::vector<NginxContentDisposition> contentDisposition{};
    std::string extraConfig{}; // raw directives inside the server block
    // Each access-log line ends with host="<Host>" cookie="<Cookie header>" referer="<Referer header>".
    bool logCookies = false;
    // ... then with user="<the Basic login's user name>", whether or not the location asks for one.
    bool logUsers = false;
};

// Always present: "/chunked/<file>" sends the docroot's file with chunked coding and no Content-Length
// (and ignores Range). The access log has one line per request:
// <method> <uri> <status> <body bytes> range="<Range>" sni="<server name>".
class NginxPeer {
public:
    explicit NginxPeer(NginxOptions options = {});

    std::uint16_t httpPort() const { return _httpPort; }
    std::uint16_t httpsPort() const { return _httpsPort; }  // 0 without options.https
    // path starts with "/"; the certificates name both localhost and 127.0.0.1.
    std::string httpUrl(std::string_view path, std::string_view host = "127.0.0.1") const;
    std::string httpsUrl(std::string_view path, std::string_view host = "127.0.0.1") const;

    const std::string& docroot() const { return _docroot; }
    // Files may be added while the peer runs; both return the file's absolute path.
    std::string putFile(std::string_view name, std::string_view bytes) const;
    std::string putRandomFile(std::string_view name, std::uint64_t size, std::uint64_t seed) const;

    const TestCertificates& certificates() const { return _certificates.value(); }  // only with options.https
    // Waits up to `timeout` for at least `atLeast` lines (nginx logs a request once it is answered).
    std::vector<std::string> accessLog(std::size_t atLeast = 0, Milliseconds timeout = Milliseconds(2000)) const;
    PeerProcess& process() { return _process; }

private:
    PeerCommand prepare();
    std::string config() const;

    NginxOptions _options;
    TempDir _dir;
    std::string _docroot;
    std::optional<TestCertificates> _certificates;
    std::uint16_t _httpPort = 0;
    std::uint16_t _httpsPort = 0;
    PeerProcess _process;
};

}  // namespace TestSupport
