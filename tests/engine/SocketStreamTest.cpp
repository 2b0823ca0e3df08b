// Plain TCP streams and connectors against the scripted server: time-outs, ends, failures.
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"

#include "LoopbackAddress.h"
#include "support/FreePort.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <ace/INET_Addr.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace TestSupport;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const ACE_Time_Value kStreamTimeout(5);

// A stream with its connector, as a worker holds them.
struct StreamConnection {
  Sockets::Socket_Stream stream;
  Sockets::Socket_Connector connector{stream.get_handle()};

  void Open(uint16_t port) {
    ASSERT_EQ(connector.connect(Loopback(port), kStreamTimeout, "ignored.example"), 0) << errno;
  }
};

TEST(SocketStreamTest, TimedReceiveWaitsAtMostItsTimeOut) {
  ScriptedServer server({{Send("hello"), Stall(milliseconds(1500)), Send("late"), Close()}});
  StreamConnection c;
  c.Open(server.port());
  char buffer[64];
  ASSERT_EQ(c.stream.recv(buffer, sizeof buffer, kStreamTimeout), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  const auto start = Clock::now();
  EXPECT_EQ(c.stream.recv(buffer, sizeof buffer, ACE_Time_Value(0, 300000)), -1);
  EXPECT_EQ(errno, ETIME);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, milliseconds(290));
  EXPECT_LT(waited, milliseconds(1200));

  // The untimed receive blocks until the data comes, then sees the close.
  ASSERT_EQ(c.stream.recv(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "late");
  EXPECT_EQ(c.stream.recv(buffer, sizeof buffer), 0);
  EXPECT_EQ(c.stream.recv(buffer, sizeof buffer, kStreamTimeout), 0);
}

TEST(SocketStreamTest, SendDeliversEveryByte) {
  const std::string payload(1 << 20, 'k');
  ScriptedServer server({{ReadBytes(payload.size()), Send("ok"), Close()}});
  StreamConnection c;
  c.Open(server.port());
  EXPECT_EQ(c.stream.send_n(payload.data(), payload.size(), kStreamTimeout), static_cast<ssize_t>(payload.size()));
  char buffer[8];
  EXPECT_EQ(c.stream.recv(buffer, sizeof buffer, kStreamTimeout), 2);
  ASSERT_TRUE(server.waitForFinished(1));
  EXPECT_EQ(server.connection(0).received, payload);
}

// SIGPIPE is left at its default here: a send to a reset peer must fail, not kill the process.
TEST(SocketStreamTest, SendToResetPeerFailsWithoutSignal) {
  // The server resets only after a first byte, so the connect itself never meets the reset.
  ScriptedServer server({{ReadBytes(1), CloseAbruptly()}});
  StreamConnection c;
  c.Open(server.port());
  ASSERT_EQ(c.stream.send_n("x", 1, kStreamTimeout), 1);
  ASSERT_TRUE(server.waitForFinished(1));
  const std::string payload(1 << 16, 'x');
  // The first send after the reset reports it; the later ones are the ones that raise the signal.
  ssize_t result = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    result = c.stream.send_n(payload.data(), payload.size(), kStreamTimeout);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(SocketStreamTest, FailuresLeaveTheErrorNumber) {
  StreamConnection refused;
  const RefusedPort closed;
  EXPECT_EQ(refused.connector.connect(Loopback(closed.port()), kStreamTimeout), -1);
  EXPECT_EQ(errno, ECONNREFUSED);

  // No socket to set the option on: reported as "not supported".
  int on = 1;
  EXPECT_EQ(refused.stream.set_option(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on), -1);
  EXPECT_EQ(errno, ENOTSUP);
}

// What a descriptor number refers to ("socket:[inode]"), read without touching the descriptor itself: the
// number may be handed to another thread's new descriptor at any moment.
std::string DescriptorTarget(ACE_HANDLE handle) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(handle), error).string();
}

TEST(SocketStreamTest, StreamClosesItsSocketWhenDestroyed) {
  ScriptedServer server({{Stall(milliseconds(200)), Close()}});
  ACE_HANDLE handle = ACE_INVALID_HANDLE;
  std::string socket;
  {
    StreamConnection c;
    c.Open(server.port());
    handle = c.stream.get_handle().get_handle();
    socket = DescriptorTarget(handle);
    ASSERT_TRUE(socket.starts_with("socket:")) << socket;
  }
  EXPECT_NE(DescriptorTarget(handle), socket);
}

}  // namespace
