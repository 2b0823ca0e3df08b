/*
 * Checks two operations on addresses: cutting a parsed URL into the parts a request is made from,
 * and removing the password from address text. The first two tests parse text with URLWithString
 * and pass the result to split, while the last gives raw text straight to withoutPassword. Both
 * tables hold independent rows, so a new kind of address needs just one more row.
 */
#include "Model/Records/UrlParts.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlParts, SplitsWhatTheEngineRequests)
{
    // An empty optional means the part must be absent, not blank. The object is a plain string, so
    // an address without a path gives "".
    struct Case {
        const char* url;
        std::optional<uint8_t> schemeType;
        std::optional<int> port;
        std::optional<std::string> server;
        std::string object;
        std::optional<std::string> scheme;
        std::optional<std::string> user;
        std::optional<std::string> password;
    };
    // A missing port is filled in for http, https and ftp (80, 443, 21). sftp has neither a scheme
    // type nor a default port, yet an explicit 2222 is kept. Schemes come back in lower case with
    // "://", and escapes are decoded in the user and password but stay in the object.
    const Case cases[] = {
        {"http://example.com/dir/file.zip?x=1", 1, 80, "example.com", "dir/file.zip?x=1", "http://", {}, {}},
        {"FTP://u:p@files.example.com:2121/pub/a.iso", 3, 2121, "files.example.com", "pub/a.iso", "ftp://", "u", "p"},
        {"https://example.com", 2, 443, "example.com", "", "https://", {}, {}},
        // A host that also occurs in the scheme must not decide where the path begins.
        {"http://s/f", 1, 80, "s", "f", "http://", {}, {}},
        {"http://p/x/y", 1, 80, "p", "x/y", "http://", {}, {}},
        {"ftp://tp/file", 3, 21, "tp", "file", "ftp://", {}, {}},
        {"http://h:8080", 1, 8080, "h", "", "http://", {}, {}},
        {"http://h?q=1", 1, 80, "h", "?q=1", "http://", {}, {}},
        {"http://[::1]:8080/a", 1, 8080, "::1", "a", "http://", {}, {}},
        // Fragments stay on the client.
        {"http://h/a.zip#part", 1, 80, "h", "a.zip", "http://", {}, {}},
        {"http://h/a%20b.zip", 1, 80, "h", "a%20b.zip", "http://", {}, {}},
        {"http://h/a b.zip", 1, 80, "h", "a%20b.zip", "http://", {}, {}},
        {"http://u%40mail:p%3Ass@h/", 1, 80, "h", "", "http://", "u@mail", "p:ss"},
        {"sftp://h/x", {}, {}, "h", "x", "sftp://", {}, {}},
        {"sftp://h:2222/x", {}, 2222, "h", "x", "sftp://", {}, {}},
        {"mailto:someone@example.com", {}, {}, {}, "", "mailto://", {}, {}},
        {"", {}, {}, {}, "", {}, {}, {}},
        {"http://[bad", {}, {}, {}, "", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const UrlParts::Parts parts = UrlParts::split(UrlParts::URLWithString(c.url));
        SCOPED_TRACE(c.url);
        EXPECT_EQ(parts.schemeType, c.schemeType);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.server, c.server);
        EXPECT_EQ(parts.object, c.object);
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.userName, c.user);
        EXPECT_EQ(parts.password, c.password);
    }
}

TEST(UrlParts, LineBreaksNeverReachTheRequest)
{
    // Copied raw into a request line, this CR LF would end the line and turn the rest into a
    // header of its own.
    const UrlParts::Parts parts = UrlParts::split(UrlParts::URLWithString("http://h/a\r\nX-Injected: 1"));
    EXPECT_EQ(parts.object.find_first_of("\r\n"), std::string::npos) << parts.object;
}

TEST(UrlParts, PasswordIsCutOutOfTheText)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"ftp://u:secret@h:2121/pub/a.iso", "ftp://u@h:2121/pub/a.iso"},
        {"http://u:p@h/x?next=a:b@c", "http://u@h/x?next=a:b@c"},
        {"http://:p@h/", "http://@h/"},
        {"http://u@h/", "http://u@h/"},
        {"http://h:8080/a@b", "http://h:8080/a@b"},
        {"http://h/", "http://h/"},
        {"no url at all", "no url at all"},
        // Without a scheme QUrl still reads user information after "//".
        {"//user:secret@host/", "//user@host/"},
        {"//u:p@h", "//u@h"},
        {"svn+ssh://u:p@h/", "svn+ssh://u@h/"},
        // Only the authority counts: an address in the path or query, or "//" not at the start, stays.
        {"//h/?r=http://u:p@x/", "//h/?r=http://u:p@x/"},
        {"x//u:p@h/", "x//u:p@h/"},
        {"http:u:p@h/", "http:u:p@h/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlParts::withoutPassword(c.url), c.expected) << c.url;
}

} // namespace
