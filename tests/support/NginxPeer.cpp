/*
 * Runs nginx from a temp folder with a configuration generated from the options. The constructor
 * writes what stays the same across start attempts (certificates, password files, the empty file)
 * and then hands PeerProcess a callback. Each attempt calls it to pick new ports and rewrite
 * nginx.conf around them. Tests then add files to the docroot, build URLs from the chosen ports
 * and read the access log back from the same folder.
 */
#include "support/NginxPeer.h"

#include "support/FreePort.h"
#include "support/PasswordHash.h"
#include "support/TestData.h"

#include <sstream>

namespace TestSupport {

namespace {

// A single-quoted nginx string.
std::string Quote(std::string_view text)
{
    // Only the quote and the backslash are escaped: it's becomes 'it\'s'. A dollar sign passes
    // through, so nginx still expands variables in the value.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

void ReplaceAll(std::string& text, std::string_view from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // is not scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

NginxPeer::NginxPeer(NginxOptions options)
    : _options(std::move(options)),
      _dir("kavo-nginx"),
      _docroot(_dir.makeDir("www"))
{
    // config() dereferences the certificates under this same condition, so the two checks must
    // stay alike.
    if (_options.https)
        _certificates.emplace(_dir.pathOf("certs"));
    // The body that /.kavo-empty adds after each /chunked/ file: it has to exist, and adds no
    // bytes.
    _dir.writeFile("empty", "");
    _dir.makeDir("temp");
    // The index ties a login to its location: config() walks the same vector and names htpasswd-0
    // for the first entry, htpasswd-1 for the second.
    for (std::size_t i = 0; i < _options.basicAuth.size(); ++i) {
        const NginxBasicAuth& auth = _options.basicAuth[i];
        _dir.writeFile("htpasswd-" + std::to_string(i), auth.user + ":" + PasswordHash(auth.password) + "\n");
    }
    // _process is the last member, so it is destroyed first and the server has stopped before its
    // folder goes.
    _process.start([this] { return prepare(); });
}

PeerCommand NginxPeer::prepare()
{
    // Both ports are set before config() runs, which writes them into the listen lines and
    // placeholders.
    _httpPort = FreePort();
    _httpsPort = _options.https ? FreePort() : 0;
    _dir.writeFile("nginx.conf", config());
    PeerCommand command;
    command.name = "nginx";
    command.package = "nginx-light";
    // "daemon off;" keeps the master process in the foreground, so the pid that PeerProcess
    // watches is the server's own. "-e" sends errors met before the configuration is read to the
    // log that diagnostics quote.
    command.argv = {"/usr/sbin/nginx", "-p", _dir.path() + "/", "-c", _dir.pathOf("nginx.conf"),
                    "-e", _dir.pathOf("error.log"), "-g", "daemon off;"};
    command.ports = {_httpPort};
    if (_options.https)
        command.ports.push_back(_httpsPort);
    command.outputFile = _dir.pathOf("output.log");
    command.logFiles = {_dir.pathOf("error.log")};
    return command;
}

std::string NginxPeer::config() const
{
    const std::string& d = _dir.path();
    std::ostringstream c;
    c << "worker_processes 1;\n"
      << "pid " << d << "/nginx.pid;\n"
      << "events { worker_connections 512; }\n"
      << "http {\n"
      << "  include /etc/nginx/mime.types;\n"
      << "  default_type application/octet-stream;\n"
      << "  log_format kavo '$request_method $request_uri $status $body_bytes_sent "
         "range=\"$http_range\" sni=\"$ssl_server_name\""
      << (_options.logCookies ? " host=\"$host\" cookie=\"$http_cookie\" referer=\"$http_referer\"" : "")
      << (_options.logUsers ? " user=\"$remote_user\"" : "") << "';\n"
      << "  access_log " << d << "/access.log kavo;\n";
    // Each kind of temporary file gets a path here, so nginx does not fall back to its built-in
    // folders outside this peer's own.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "  " << temp << "_temp_path " << d << "/temp/" << temp << ";\n";
    // With absolute_redirect off, nginx sends a relative redirect target as it stands instead of
    // putting scheme, host and port before it.
    c << "  sendfile on;\n"
      << "  absolute_redirect off;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << _httpPort << ";\n"
      << "    server_name localhost;\n"
      << "    root " << _docroot << ";\n";
    if (_options.https)
        c << "    listen 127.0.0.1:" << _httpsPort << " ssl;\n"
          << "    ssl_certificate " << _certificates->certificateFile(_options.certificate) << ";\n"
          << "    ssl_certificate_key " << _certificates->keyFile() << ";\n";
    if (!_options.limitRate.empty()) {
        // Without the chunk cap sendfile pushes the first megabytes unthrottled.
        c << "    limit_rate " << _options.limitRate << ";\n"
          << "    sendfile_max_chunk 64k;\n";
    }
    // A body filter after the file drops Content-Length, so nginx falls back to chunked coding.
    c << "    location /chunked/ { alias " << _docroot << "/; addition_types *; add_after_body /.kavo-empty; }\n"
      << "    location = /.kavo-empty { internal; alias " << d << "/empty; }\n";
    for (std::size_t i = 0; i < _options.basicAuth.size(); ++i)
        c << "    location " << _options.basicAuth[i].location << " { alias " << _docroot
          << "/; auth_basic \"Kavo test\"; auth_basic_user_file " << d << "/htpasswd-" << i << "; }\n";
    // "location =" matches the exact path only, so a redirect from /old leaves /old/file to the
    // docroot.
    for (const NginxRedirect& redirect : _options.redirects)
        c << "    location = " << redirect.path << " { return " << redirect.code << " " << Quote(redirect.target)
          << "; }\n";
    for (const NginxContentDisposition& header : _options.contentDisposition)
        c << "    location " << header.location << " { alias " << _docroot << "/; add_header Content-Disposition "
          << Quote(header.value) << "; }\n";
    c << _options.extraConfig << "\n"
      << "  }\n"
      << "}\n";
    std::string text = c.str();
    // Replacing in the finished text covers every option that ended up in it, extraConfig
    // included. Without HTTPS, @HTTPS_PORT@ becomes 0.
    ReplaceAll(text, "@HTTP_PORT@", std::to_string(_httpPort));
    ReplaceAll(text, "@HTTPS_PORT@", std::to_string(_httpsPort));
    return text;
}

std::string NginxPeer::httpUrl(std::string_view path, std::string_view host) const
{
    return "http://" + std::string(host) + ":" + std::to_string(_httpPort) + std::string(path);
}

std::string NginxPeer::httpsUrl(std::string_view path, std::string_view host) const
{
    return "https://" + std::string(host) + ":" + std::to_string(_httpsPort) + std::string(path);
}

std::string NginxPeer::putFile(std::string_view name, std::string_view bytes) const
{
    return _dir.writeFile("www/" + std::string(name), bytes);
}

std::string NginxPeer::putRandomFile(std::string_view name, std::uint64_t size, std::uint64_t seed) const
{
    return _dir.writeRandomFile("www/" + std::string(name), size, seed);
}

std::vector<std::string> NginxPeer::accessLog(std::size_t atLeast, Milliseconds timeout) const
{
    return ReadLogLines(_dir.pathOf("access.log"), atLeast, timeout);
}

}  // namespace TestSupport
