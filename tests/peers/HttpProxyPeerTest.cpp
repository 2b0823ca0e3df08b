/*
 * Checks the proxy in both of its roles: opening tunnels with CONNECT and relaying plain requests
 * that name a full URL. An nginx peer stands behind it where a request should get through. Each
 * check opens its own connection to the proxy, and a tunnel may carry TLS only after the 200 head
 * has been read.
 */
#include "HttpHelpers.h"

#include "support/HttpProxyPeer.h"
#include "support/NginxPeer.h"
#include "support/TlsClient.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

std::string Connect(std::uint16_t port, const std::string& headers = "")
{
    const std::string target = "127.0.0.1:" + std::to_string(port);
    return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + headers + "\r\n";
}

// Gives 0 for text that is no HTTP reply, so a test fails on the comparison instead of on an
// exception.
int StatusOf(const std::string& head)
{
    return head.compare(0, 5, "HTTP/") == 0 && head.size() > 12 ? std::stoi(head.substr(9, 3)) : 0;
}

TEST(HttpProxyPeer, TunnelsTlsToAllowedPortsOnly)
{
    NginxOptions options;
    options.https = true;
    NginxPeer nginx(options);
    nginx.putFile("a.txt", "tunnelled");
    // The list holds the ports that CONNECT may reach; the two empty strings are the user and
    // password, and this proxy asks for neither.
    HttpProxyPeer proxy({{nginx.httpsPort()}, "", ""});

    SocketStream tunnel = SocketStream::Connect(proxy.port());
    tunnel.send(Connect(nginx.httpsPort()));
    // Reads no further than the blank line, since what follows belongs to the TLS handshake.
    ASSERT_EQ(StatusOf(tunnel.readUntil("\r\n\r\n")), 200);
    TlsClient tls(tunnel, nginx.certificates().caFile(), "localhost");
    tls.send(HttpGet("/a.txt"));
    const HttpReply reply = ParseHttpReply(tls.readToClose());
    EXPECT_EQ(reply.body, "tunnelled");

    SocketStream refused = SocketStream::Connect(proxy.port());
    // Same host, but the HTTP port is not on the list.
    refused.send(Connect(nginx.httpPort()));
    EXPECT_EQ(StatusOf(refused.readUntil("\r\n\r\n")), 403);
}

TEST(HttpProxyPeer, BasicAuthGuardsConnectAndPlainRequests)
{
    struct Case {
        const char* name;
        std::string credentials;  // Proxy-Authorization header line, or empty
        int status;
    };
    NginxPeer nginx;
    nginx.putFile("a.txt", "proxied");
    HttpProxyPeer proxy({{nginx.httpPort()}, "kavo", "proxy-secret"});
    // Missing credentials give 407 but wrong ones 401, on the tunnel and the plain request alike.
    const Case cases[] = {
        {"none", "", 407},
        {"wrong", "Proxy-Authorization: " + BasicCredentials("kavo", "nope") + "\r\n", 401},
        {"right", "Proxy-Authorization: " + BasicCredentials("kavo", "proxy-secret") + "\r\n", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketStream tunnel = SocketStream::Connect(proxy.port());
        tunnel.send(Connect(nginx.httpPort(), c.credentials));
        EXPECT_EQ(StatusOf(tunnel.readUntil("\r\n\r\n")), c.status);

        SocketStream plain = SocketStream::Connect(proxy.port());
        // The full URL as target, instead of a bare path, tells the proxy where to relay.
        const HttpReply reply = Exchange(plain, HttpGet(nginx.httpUrl("/a.txt"), c.credentials));
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply.body, "proxied");
        }
    }
}

TEST(HttpProxyPeer, RelaysOnlyToLoopback)
{
    HttpProxyPeer proxy;
    SocketStream plain = SocketStream::Connect(proxy.port());
    // The target lies in a block reserved for documentation, so a 403 has to come from the proxy
    // itself.
    const HttpReply reply = Exchange(plain, HttpGet("http://192.0.2.1/"));
    EXPECT_EQ(reply.status, 403);
}

}  // namespace
