/*
 * Talks raw FTP to a peer server and checks its replies, transfers, logins and both ways of
 * starting TLS. Command sends one line and ReadReply takes one complete reply, so the tests must
 * read exactly as many replies as the server sends or later checks see the wrong one. A transfer
 * goes from PASV to a second connection, then RETR, the data, and a last reply on the control
 * connection. Under TLS the control stream is handed to a TlsClient and used through it from then
 * on.
 */
#include "support/FtpPeer.h"
#include "support/TestData.h"
#include "support/TlsClient.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace TestSupport;

namespace {

// The final line of a reply, reading past continuation lines ("230-...").
std::string ReadReply(SocketStream& control)
{
    // The bound keeps a peer that sends continuation lines without end from hanging the test.
    for (int lines = 0; lines < 100; ++lines) {
        const std::string line = control.readLine();
        // A code followed by a space ends a reply, while "230-" announces more lines. The size
        // check comes first so that line[3] exists. The returned line keeps its CR LF.
        if (line.size() >= 4 && line[3] == ' ')
            return line;
    }
    throw std::runtime_error("FTP reply longer than 100 lines");
}

// Reads a single reply. RETR gets two, 150 and then 226, so the caller has to fetch the second
// with ReadReply before sending anything else.
std::string Command(SocketStream& control, const std::string& command)
{
    control.send(command + "\r\n");
    return ReadReply(control);
}

// The last two numbers are the high and low byte of the port: "(127,0,0,1,195,80)" gives 195 * 256
// + 80 = 50000. A reply of another form throws, since there would be no port to connect to.
std::uint16_t PassivePort(const std::string& reply)
{
    unsigned h1, h2, h3, h4, p1, p2;
    const std::size_t open = reply.find('(');
    if (reply.rfind("227 ", 0) != 0 || open == std::string::npos ||
        std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        throw std::runtime_error("bad PASV reply: " + reply);
    // Records a failure without stopping, so the port is still returned.
    EXPECT_EQ(h1 * 1000 + h2 * 100 + h3 * 10 + h4, 127u * 1000 + 1) << "passive address is not 127.0.0.1";
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

std::string Code(const std::string& reply)
{
    return reply.substr(0, 3);
}

TEST(FtpPeer, UserRetrievesAFileInPassiveModeFromAnOffset)
{
    FtpPeer ftp;
    const std::string content = RandomBytes(70000, 3);
    ftp.putFile("dir/a.bin", content);

    SocketStream control = SocketStream::Connect(ftp.port());
    EXPECT_EQ(Code(ReadReply(control)), "220");
    EXPECT_EQ(Code(Command(control, "USER " + ftp.user())), "331");
    EXPECT_EQ(Code(Command(control, "PASS " + ftp.password())), "230");
    EXPECT_EQ(Code(Command(control, "TYPE I")), "200");
    EXPECT_EQ(Command(control, "SIZE dir/a.bin"), "213 70000\r\n");
    // The offset applies to the next RETR, so the transfer must bring bytes 100 to 69999.
    EXPECT_EQ(Code(Command(control, "REST 100")), "350");
    const std::uint16_t dataPort = PassivePort(Command(control, "PASV"));
    EXPECT_GE(dataPort, ftp.firstPassivePort());
    EXPECT_LT(dataPort, ftp.firstPassivePort() + FtpPeer::kPassivePorts);
    // The data connection is opened before RETR, so the server can start sending as soon as it
    // accepts the command.
    SocketStream data = SocketStream::Connect(dataPort);
    EXPECT_EQ(Code(Command(control, "RETR dir/a.bin")), "150");
    // Comparing hashes keeps a failure message short instead of printing 70000 random bytes.
    EXPECT_EQ(Sha256Hex(data.readToClose()), Sha256Hex(content.substr(100)));
    data.close();  // proftpd sends 226 once the client has closed the data connection
    EXPECT_EQ(Code(ReadReply(control)), "226");
    EXPECT_EQ(Code(Command(control, "QUIT")), "221");

    const std::vector<std::string> log = ftp.commandLog(8);
    // Eight commands were sent, QUIT included. The check must be fatal because entries up to
    // log[6] are read below. RETR is logged with its final 226, not the 150 that came first.
    ASSERT_EQ(log.size(), 8u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "USER kavo 331");
    EXPECT_EQ(log[1], "PASS (hidden) 230");
    EXPECT_EQ(log[6], "RETR dir/a.bin 226");
}

TEST(FtpPeer, LoginsAreCheckedAgainstTheConfiguredUser)
{
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        const char* code;
        bool needsRoot;
    };
    FtpOptions options;
    options.user = "bob";
    // The apostrophe and the space must survive the way into the server's user records.
    options.password = "b0b's pass";
    FtpPeer ftp(options);
    ftp.putFile("a.txt", "hello");
    const Case cases[] = {
        {"right password", "bob", "b0b's pass", "230", false},
        {"wrong password", "bob", "bob", "530", false},
        {"unknown user", "eve", "b0b's pass", "530", false},
        {"anonymous", "anonymous", "guest@example.com", "230", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !FtpPeer::anonymousAvailable())
            continue;  // proftpd can only chroot anonymous sessions as root
        SocketStream control = SocketStream::Connect(ftp.port());
        // Takes the greeting off the stream; left there, it would be read as the reply to USER.
        ReadReply(control);
        // Unknown users get 331 as well, so a refusal shows only after PASS.
        EXPECT_EQ(Code(Command(control, "USER " + c.user)), "331");
        ASSERT_EQ(Code(Command(control, "PASS " + c.password)), c.code);
        if (std::string(c.code) == "230") {
            const std::uint16_t dataPort = PassivePort(Command(control, "PASV"));
            SocketStream data = SocketStream::Connect(dataPort);
            EXPECT_EQ(Code(Command(control, "RETR a.txt")), "150");
            EXPECT_EQ(data.readToClose(), "hello");
            data.close();
            EXPECT_EQ(Code(ReadReply(control)), "226");
        }
    }
}

TEST(FtpPeer, ExplicitTlsUpgradesTheControlConnection)
{
    FtpOptions options;
    options.tls = FtpTls::Explicit;
    FtpPeer ftp(options);
    SocketStream control = SocketStream::Connect(ftp.port());
    EXPECT_EQ(Code(ReadReply(control)), "220");
    EXPECT_EQ(Code(Command(control, "AUTH TLS")), "234");
    // The 234 has been read in full by now, so the next bytes on the stream belong to the
    // handshake.
    TlsClient tls(control, ftp.certificates().caFile(), "localhost");
    tls.send("USER " + ftp.user() + "\r\n");
    EXPECT_EQ(tls.readSome().substr(0, 4), "331 ");
}

TEST(FtpPeer, ImplicitTlsStartsWithTheHandshakeAndIsVerified)
{
    FtpOptions options;
    options.tls = FtpTls::Implicit;
    FtpPeer trusted(options);
    SocketStream control = SocketStream::Connect(trusted.port());
    TlsClient tls(control, trusted.certificates().caFile(), "localhost");
    // The greeting itself arrives encrypted, so no plain reply is read before the handshake.
    EXPECT_EQ(tls.readSome().substr(0, 4), "220 ");

    options.certificate = ServerCertificate::UntrustedIssuer;
    FtpPeer untrusted(options);
    SocketStream other = SocketStream::Connect(untrusted.port());
    // The handshake runs in the constructor, so constructing the client is what must throw.
    EXPECT_THROW(TlsClient(other, untrusted.certificates().caFile(), "localhost"), std::runtime_error);
}

}  // namespace
