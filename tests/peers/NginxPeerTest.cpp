/*
 * Runs nginx peers with different options and checks what a client sees: byte ranges, optional
 * locations, throttling and certificate checks. Options are fixed when a peer is constructed, so a
 * test that needs another setup starts another peer. Files are put in place after that, then
 * requested over one connection per exchange. Some tests also compare the access log, which shows
 * the request as the server understood it.
 */
#include "HttpHelpers.h"

#include "support/NginxPeer.h"
#include "support/TestData.h"
#include "support/TlsClient.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

constexpr std::uint64_t kSeed = 7;

TEST(NginxPeer, ServesRangesWithTheRightBytes)
{
    NginxPeer nginx;
    const std::string content = RandomBytes(100000, kSeed);
    nginx.putFile("data/a.bin", content);

    SocketStream full = SocketStream::Connect(nginx.httpPort());
    const HttpReply whole = Exchange(full, HttpGet("/data/a.bin"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.hasHeader("Content-Length: 100000")) << whole.head;
    EXPECT_EQ(Sha256Hex(whole.body), Sha256Hex(content));

    // The first exchange read its connection to the close, so the second request needs a new one.
    SocketStream partial = SocketStream::Connect(nginx.httpPort());
    const HttpReply range = Exchange(partial, HttpGet("/data/a.bin", "Range: bytes=1000-1999\r\n"));
    EXPECT_EQ(range.status, 206);
    EXPECT_TRUE(range.hasHeader("Content-Range: bytes 1000-1999/100000")) << range.head;
    // Both ends of a byte range are included, so 1000-1999 is 1000 bytes.
    EXPECT_EQ(range.body, content.substr(1000, 1000));

    const std::vector<std::string> log = nginx.accessLog(2);
    // Fatal, because log[1] is read next. That entry is the second request, with 1000 as its count
    // of body bytes.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "GET /data/a.bin 206 1000 range=\"bytes=1000-1999\" sni=\"-\"");
}

// One request and what its reply must show. bodyIsFile stays false for redirects and refusals,
// whose bodies are not the file, and for the chunked reply, whose body still has the chunk sizes
// in it.
struct LocationCase {
    const char* name;
    const char* target;
    std::string headers;
    int status;
    std::string headerLine;  // must appear in the reply head
    bool bodyIsFile;
};

TEST(NginxPeer, OptionalLocationsAnswerAsConfigured)
{
    NginxOptions options;
    options.https = true;
    options.basicAuth = {{"/private/", "alice", "wonder land"}};
    // The ports are not known while the options are written, so the targets carry placeholders.
    // The expected Location lines below are built from the real ports and fail if a placeholder is
    // left standing.
    options.redirects = {{"/moved", 301, "/a.bin"},
                         {"/found", 302, "http://127.0.0.1:@HTTP_PORT@/a.bin"},
                         {"/see-other", 303, "/a.bin"},
                         {"/temporary", 307, "https://127.0.0.1:@HTTPS_PORT@/a.bin"}};
    // The value holds double quotes, an apostrophe and a space, and must reach the client
    // unchanged.
    options.contentDisposition = {{"/attachment/", "attachment; filename=\"it's here.bin\""}};
    NginxPeer nginx(options);
    const std::string content = RandomBytes(5000, kSeed);
    nginx.putFile("a.bin", content);
    const std::string http = std::to_string(nginx.httpPort());
    const std::string https = std::to_string(nginx.httpsPort());

    const LocationCase cases[] = {
        {"chunked", "/chunked/a.bin", "", 200, "Transfer-Encoding: chunked", false},
        {"auth missing", "/private/a.bin", "", 401, "WWW-Authenticate: Basic realm=\"Kavo test\"", false},
        {"auth wrong", "/private/a.bin", "Authorization: " + BasicCredentials("alice", "wrong") + "\r\n", 401,
         "WWW-Authenticate: Basic realm=\"Kavo test\"", false},
        {"auth right", "/private/a.bin", "Authorization: " + BasicCredentials("alice", "wonder land") + "\r\n", 200,
         "Content-Length: 5000", true},
        {"301", "/moved", "", 301, "Location: /a.bin", false},
        {"302", "/found", "", 302, "Location: http://127.0.0.1:" + http + "/a.bin", false},
        {"303", "/see-other", "", 303, "Location: /a.bin", false},
        {"307", "/temporary", "", 307, "Location: https://127.0.0.1:" + https + "/a.bin", false},
        {"content disposition", "/attachment/a.bin", "", 200,
         "Content-Disposition: attachment; filename=\"it's here.bin\"", true},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        SocketStream stream = SocketStream::Connect(nginx.httpPort());
        const HttpReply reply = Exchange(stream, HttpGet(c.target, c.headers));
        EXPECT_EQ(reply.status, c.status);
        // Checked for refusals and redirects as well, since there the header carries the challenge
        // or the new address.
        EXPECT_TRUE(reply.hasHeader(c.headerLine)) << reply.head;
        if (c.bodyIsFile) {
            EXPECT_EQ(reply.body, content);
        }
    }
}

TEST(NginxPeer, ChunkedLocationSendsTheWholeFileWithoutLength)
{
    NginxPeer nginx;
    nginx.putFile("a.bin", std::string(3000, 'x'));
    SocketStream stream = SocketStream::Connect(nginx.httpPort());
    // Asks for ten bytes to show that the range is ignored and the whole file comes back.
    const HttpReply reply = Exchange(stream, HttpGet("/chunked/a.bin", "Range: bytes=0-9\r\n"));
    EXPECT_EQ(reply.status, 200);  // ranges are not honoured here
    EXPECT_EQ(reply.head.find("Content-Length"), std::string::npos) << reply.head;
    // The body is compared with its framing: bb8 is 3000 in hexadecimal, one chunk holds the whole
    // file, and the chunk of size 0 ends it.
    EXPECT_EQ(reply.body, "bb8\r\n" + std::string(3000, 'x') + "\r\n0\r\n\r\n");
}

TEST(NginxPeer, LimitRateThrottlesEachConnection)
{
    NginxOptions options;
    options.limitRate = "512k";
    NginxPeer nginx(options);
    nginx.putRandomFile("slow.bin", 256 * 1024, kSeed);

    // The clock starts before connecting, so the measured time covers the whole exchange.
    const auto start = std::chrono::steady_clock::now();
    SocketStream stream = SocketStream::Connect(nginx.httpPort());
    const HttpReply reply = Exchange(stream, HttpGet("/slow.bin"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.body.size(), 256u * 1024);
    // 256 KiB at 512 KiB per second takes about half a second, and the bound asks for half of
    // that. There is no upper bound, so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));  // unthrottled it takes about a millisecond
}

// The certificate belongs to the server, while trustOtherCa and host set what the client checks it
// against. The expected failure is a piece of the error text, so a handshake that fails for a
// different reason does not pass.
struct TlsCase {
    const char* name;
    ServerCertificate certificate;
    bool trustOtherCa;
    const char* host;
    const char* failure;  // nullptr: the handshake verifies
};

TEST(NginxPeer, HttpsVerifiesOnlyAgainstTheTestCaAndHost)
{
    const TlsCase cases[] = {
        {"valid by name", ServerCertificate::Valid, false, "localhost", nullptr},
        {"valid by address", ServerCertificate::Valid, false, "127.0.0.1", nullptr},
        {"other CA trusted", ServerCertificate::Valid, true, "localhost", "unable to get local issuer certificate"},
        {"wrong host", ServerCertificate::WrongHost, false, "localhost", "hostname mismatch"},
        {"untrusted issuer", ServerCertificate::UntrustedIssuer, false, "localhost",
         "unable to get local issuer certificate"},
        {"expired", ServerCertificate::Expired, false, "localhost", "certificate has expired"},
    };
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.name);
        NginxOptions options;
        options.https = true;
        options.certificate = c.certificate;
        // The certificate is part of the options, so every case starts its own server.
        NginxPeer nginx(options);
        nginx.putFile("a.txt", "secure hello");
        const std::string& ca = c.trustOtherCa ? nginx.certificates().otherCaFile() : nginx.certificates().caFile();
        SocketStream stream = SocketStream::Connect(nginx.httpsPort());
        if (c.failure) {
            try {
                // The constructor performs the handshake and throws when verification fails; the
                // line after it runs only if the certificate was wrongly accepted.
                TlsClient tls(stream, ca, c.host);
                ADD_FAILURE() << "handshake verified";
            } catch (const std::runtime_error& failure) {
                EXPECT_NE(std::string(failure.what()).find(c.failure), std::string::npos) << failure.what();
            }
            // No session exists after a refused handshake, so there is nothing to send a request
            // on.
            continue;
        }
        TlsClient tls(stream, ca, c.host);
        tls.send(HttpGet("/a.txt"));
        const HttpReply reply = ParseHttpReply(tls.readToClose());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "secure hello");
        const std::string sni = std::string(c.host) == "localhost" ? "localhost" : "-";  // no SNI for an address
        // The 12 is the length of "secure hello". The sni field shows whether the client sent a
        // host name, which it does for "localhost" but not for an address.
        EXPECT_EQ(nginx.accessLog(1).back(), "GET /a.txt 200 12 range=\"-\" sni=\"" + sni + "\"");
    }
}

}  // namespace
