/*
 * Checks the helpers that other tests build on: digests, reproducible random data, temporary
 * folders and port reservation. Random bytes are a function of size and seed, so a file written in
 * blocks can be compared with the same bytes made in memory. The port tests bind and connect real
 * loopback sockets to see whether a port can be had.
 */
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

using namespace TestSupport;

namespace {

TEST(TestData, DigestsAndRandomFilesAgree)
{
    // A published test value, so the digest is checked against something other than itself.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(RandomBytes(1000, 1), RandomBytes(1000, 1));
    EXPECT_NE(RandomBytes(1000, 1), RandomBytes(1000, 2));

    // Declared outside the block so that the path outlives the TempDir, whose destructor must
    // remove the file and its nested folders.
    std::string path;
    {
        TempDir dir;
        struct stat info {};
        ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        // Larger than the writer's block, so the stream continues across blocks.
        const std::uint64_t size = 3 * 1024 * 1024 + 5;
        path = dir.writeRandomFile("deep/er/file.bin", size, 42);
        EXPECT_EQ(ReadFileBytes(path), RandomBytes(size, 42));
        EXPECT_EQ(FileSha256Hex(path), Sha256Hex(RandomBytes(size, 42)));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds a socket to the loopback port as the peers do: a connection of another test left in TIME_WAIT does not
// make a port busy. Returns whether it could.
bool PeerCanBind(std::uint16_t port)
{
    // The socket is closed again before returning, so the probe itself does not keep the port
    // busy.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

TEST(FreePort, RangesAreListenableAndNeverHandedOutTwice)
{
    const std::uint16_t first = FreePortRange(8);
    const std::uint16_t second = FreePortRange(8);
    // The two ranges must not overlap: with first = 4000, a second of 4008 passes, while 4007
    // would share port 4007.
    EXPECT_TRUE(second + 8 <= first || first + 8 <= second);
    for (std::uint16_t port = first; port < first + 8; ++port)
        EXPECT_TRUE(PeerCanBind(port)) << port;
}

TEST(FreePort, ARefusedPortRefusesAndNoPeerTakesItUntilItGoes)
{
    std::uint16_t port = 0;
    {
        // The port must be bound but not listening. The bind makes PeerCanBind fail even with
        // SO_REUSEADDR, and the missing listener makes connect fail with ECONNREFUSED.
        const RefusedPort refused;
        port = refused.port();
        EXPECT_FALSE(PeerCanBind(port));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
        ::close(fd);
    }
    // The reservation ends with the object, so the port can be bound again at once.
    EXPECT_TRUE(PeerCanBind(port));
}

}  // namespace
