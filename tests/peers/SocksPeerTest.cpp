/*
 * Speaks the SOCKS handshakes byte by byte to two real proxy servers and then fetches a file from
 * an nginx peer through the opened tunnel. The helpers build the CONNECT requests and return the
 * proxy's status byte. Once that reports success, the same socket carries plain HTTP, so each
 * handshake reply must be read in full first or its remaining bytes would be taken for the start
 * of the HTTP reply.
 */
#include "HttpHelpers.h"

#include "support/NginxPeer.h"
#include "support/SocksPeer.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

std::string PortBytes(std::uint16_t port)
{
    // Network order, high byte first: port 8080 is 0x1F90 and becomes the bytes 0x1F, 0x90.
    return {static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
}

// The explicit length keeps the zero bytes; without it the string would end after 0x7f. The other
// binary literals here carry a length for the same reason.
const std::string kLoopback("\x7f\x00\x00\x01", 4);

// SOCKS4 CONNECT to 127.0.0.1:port; returns the reply's status byte (0x5A granted).
int Socks4Connect(SocketStream& proxy, std::uint16_t port)
{
    // SOCKS4 puts the port before the address, SOCKS5 the other way round. The user id must end
    // with a zero byte, which the length 5 includes.
    proxy.send(std::string("\x04\x01", 2) + PortBytes(port) + kLoopback + std::string("kavo\0", 5));
    return static_cast<unsigned char>(proxy.readExactly(8)[1]);
}

// SOCKS5 CONNECT to 127.0.0.1:port after the greeting; returns the reply code (0 succeeded).
int Socks5Connect(SocketStream& proxy, std::uint16_t port)
{
    // Version 5, command 1 (connect), a reserved zero, address type 1 (IPv4). The reply has the
    // same layout: 4 + 4 address + 2 port = 10 bytes.
    proxy.send(std::string("\x05\x01\x00\x01", 4) + kLoopback + PortBytes(port));
    const std::string reply = proxy.readExactly(10);  // an IPv4 bound address follows the code
    return static_cast<unsigned char>(reply[1]);
}

TEST(DantePeer, RelaysSocks4AndSocks5ConnectWithoutAuthentication)
{
    NginxPeer nginx;
    nginx.putFile("a.txt", "through the relay");
    DantePeer dante;
    for (const int version : {4, 5}) {
        SCOPED_TRACE(version);
        SocketStream proxy = SocketStream::Connect(dante.port());
        if (version == 4) {
            ASSERT_EQ(Socks4Connect(proxy, nginx.httpPort()), 0x5A);
        } else {
            // Offers one method, 0 (no authentication); the server must pick it before it accepts
            // a CONNECT.
            proxy.send(std::string("\x05\x01\x00", 3));
            ASSERT_EQ(proxy.readExactly(2), std::string("\x05\x00", 2));
            ASSERT_EQ(Socks5Connect(proxy, nginx.httpPort()), 0);
        }
        const HttpReply reply = Exchange(proxy, HttpGet("/a.txt"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "through the relay");
    }
    EXPECT_EQ(nginx.accessLog(2).size(), 2u);
}

TEST(MicrosocksPeer, RequiresTheConfiguredUserAndPassword)
{
    struct Case {
        const char* name;
        std::string greeting;     // methods offered
        char method;              // method the server picks
        std::string password;     // empty: no sub-negotiation
        bool granted;
    };
    NginxPeer nginx;
    nginx.putFile("a.txt", "authenticated relay");
    MicrosocksPeer socks("kavo", "socks-secret");
    // Method 2 is user and password. 0xFF means that none of the offered methods is acceptable, so
    // that case ends after the greeting.
    const Case cases[] = {
        {"right password", std::string("\x05\x01\x02", 3), '\x02', "socks-secret", true},
        {"wrong password", std::string("\x05\x01\x02", 3), '\x02', "socks-wrong", false},
        {"no-auth only", std::string("\x05\x01\x00", 3), '\xFF', "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketStream proxy = SocketStream::Connect(socks.port());
        proxy.send(c.greeting);
        ASSERT_EQ(proxy.readExactly(2), std::string("\x05", 1) + c.method);
        if (c.password.empty())
            continue;
        // Sub-negotiation version 1, then each string behind a one-byte length: 4 for "kavo", 12
        // for "socks-secret". A length above 255 would not fit.
        proxy.send("\x01" + std::string(1, static_cast<char>(socks.user().size())) + socks.user() +
                   std::string(1, static_cast<char>(c.password.size())) + c.password);
        const std::string status = proxy.readExactly(2);
        EXPECT_EQ(status[0], '\x01');
        // Zero means success and any other value a refusal, so no particular failure code is
        // expected.
        EXPECT_EQ(status[1] == '\x00', c.granted);
        if (!c.granted)
            continue;
        ASSERT_EQ(Socks5Connect(proxy, nginx.httpPort()), 0);
        const HttpReply reply = Exchange(proxy, HttpGet("/a.txt"));
        EXPECT_EQ(reply.body, "authenticated relay");
    }
}

}  // namespace
