// TLS streams and connectors against nginx with the test CA: verification, server name indication,
// close, and a handshake over a tunnel that a proxy has opened.
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"
#include "RavlinCore/TlsContext.h"
#include "RavlinCore/TlsSocketBio.h"

#include "LoopbackAddress.h"
#include "SocketStreamExchange.h"
#include "support/HttpProxyPeer.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <ace/INET_Addr.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::FetchBody;
using TestSupport::Loopback;
using TestSupport::NginxOptions;
using TestSupport::NginxPeer;
using TestSupport::ServerCertificate;

// Bounds a hang only: a busy machine may take seconds over a handshake.
const ACE_Time_Value kHangTimeout(30);
constexpr int kBoundMs = 30000;
constexpr uint64_t kFileSize = 100000;

NginxOptions Https(ServerCertificate certificate = ServerCertificate::Valid) {
  NginxOptions options;
  options.https = true;
  options.certificate = certificate;
  return options;
}

bool DescriptorOpen(ACE_HANDLE handle) { return handle != ACE_INVALID_HANDLE && fcntl(handle, F_GETFD) != -1; }

// What OneTlsConnection does after the handshake, in this order, before it hangs up.
struct ServerPart {
  bool awaitClientRecord = false;  // waits for the client's first record, and reads it unless resetting
  std::string payload;             // sent in records of at most 16 KiB
  bool halfRecord = false;         // then the first half of one more record
  bool reset = false;              // hangs up with the client's record unread, which resets the connection
  // How the server renews its keys between the two halves of the payload, after which the client must
  // send one record, with its own new keys; a key update needs TLS 1.3.
  enum class Renewal { None, KeyUpdate, Renegotiation } renewal = Renewal::None;
};

// Serves one connection on a thread: completes a TLS 1.2 handshake (which ends with the server's
// message, so the client has nothing in flight), or a TLS 1.3 one to renew keys, plays its part and
// closes the socket without a close notice. Over TCP on the loopback, or over a socket pair, whose
// reset reaches the client after everything sent before it.
class OneTlsConnection {
 public:
  enum class Transport { Tcp, SocketPair };

  OneTlsConnection(const TestSupport::TestCertificates& certificates, ServerPart part = {},
                   Transport transport = Transport::Tcp)
      : part(std::move(part)), context(SSL_CTX_new(TLS_server_method())) {
    const int version = this->part.renewal == ServerPart::Renewal::KeyUpdate ? TLS1_3_VERSION : TLS1_2_VERSION;
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    SSL_CTX_use_certificate_file(context, certificates.certificateFile(ServerCertificate::Valid).c_str(),
                                 SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, certificates.keyFile().c_str(), SSL_FILETYPE_PEM);
    if (transport == Transport::SocketPair) {
      int ends[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
      clientEnd = ends[0];
      thread = std::thread([this, end = ends[1]] { Serve(end); });
      return;
    }
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listeningPort = ntohs(address.sin_port);
    thread = std::thread([this] { Accept(); });
  }
  ~OneTlsConnection() {
    join();
    if (listener != -1) close(listener);
    if (clientEnd != -1) close(clientEnd);
    SSL_CTX_free(context);
  }

  uint16_t port() const { return listeningPort; }
  // The key updates or hellos of new handshakes the client has sent while renewing; read after join().
  int renewals() const { return renewalsReceived; }
  // The client's end of the socket pair, moved into the tunnel for a handshake over it.
  void HandOverClientEnd(Sockets::Socket_Stream& tunnel) {
    tunnel.get_handle().set_handle(clientEnd);
    clientEnd = -1;
  }
  void join() {
    if (thread.joinable()) {
      thread.join();
    }
  }

 private:
  void Accept() {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, kBoundMs) == 1) {
      Serve(accept(listener, nullptr, nullptr));
    }
  }

  void Serve(int connection) {
    const timeval bound{kBoundMs / 1000, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, connection);
    EXPECT_EQ(SSL_accept(ssl), 1);
    if (part.awaitClientRecord) {
      pollfd waiting{connection, POLLIN, 0};
      char byte;
      EXPECT_TRUE(part.reset ? poll(&waiting, 1, kBoundMs) == 1 : SSL_read(ssl, &byte, 1) == 1);
    }
    if (part.renewal != ServerPart::Renewal::None) {
      const int half = static_cast<int>(part.payload.size() / 2);
      const int rest = static_cast<int>(part.payload.size()) - half;
      SSL_set_msg_callback(ssl, CountRenewals);
      SSL_set_msg_callback_arg(ssl, &renewalsReceived);
      EXPECT_EQ(SSL_write(ssl, part.payload.data(), half), half);
      if (part.renewal == ServerPart::Renewal::KeyUpdate) {
        EXPECT_EQ(SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED), 1);
      } else {
        // Sends the request; the new handshake runs when the client's hello comes in.
        EXPECT_EQ(SSL_renegotiate(ssl), 1);
        EXPECT_EQ(SSL_do_handshake(ssl), 1);
      }
      EXPECT_EQ(SSL_write(ssl, part.payload.data() + half, rest), rest);
      // The client's record, after its side of the renewal; read, so that the close is no reset.
      char byte = 0;
      EXPECT_EQ(SSL_read(ssl, &byte, 1), 1);
    } else if (!part.payload.empty()) {
      EXPECT_EQ(SSL_write(ssl, part.payload.data(), static_cast<int>(part.payload.size())),
                static_cast<int>(part.payload.size()));
    }
    if (part.halfRecord) {
      // The record goes to memory first, so that only its first half reaches the socket.
      BIO* memory = BIO_new(BIO_s_mem());
      SSL_set0_wbio(ssl, memory);
      const std::string more(1000, 'm');
      EXPECT_EQ(SSL_write(ssl, more.data(), static_cast<int>(more.size())), static_cast<int>(more.size()));
      char* record = nullptr;
      const long recordSize = BIO_get_mem_data(memory, &record);
      EXPECT_EQ(send(connection, record, static_cast<size_t>(recordSize / 2), MSG_NOSIGNAL), recordSize / 2);
    }
    close(connection);
    SSL_free(ssl);
  }

  static void CountRenewals(int written, int, int contentType, const void* message, size_t length, SSL*,
                            void* counter) {
    if (written != 0 || contentType != SSL3_RT_HANDSHAKE || length == 0) return;
    const unsigned char type = *static_cast<const unsigned char*>(message);
    if (type == SSL3_MT_KEY_UPDATE || type == SSL3_MT_CLIENT_HELLO) ++*static_cast<int*>(counter);
  }

  const ServerPart part;
  int renewalsReceived = 0;
  SSL_CTX* context;
  int listener = -1;
  int clientEnd = -1;
  uint16_t listeningPort = 0;
  std::thread thread;
};

// Whether this kernel can decrypt TLS (its tls module): it takes the TLS layer on a connected TCP socket.
bool KernelOffersTls() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool offered = false;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    offered = setsockopt(client, IPPROTO_TCP, TCP_ULP, "tls", sizeof "tls") == 0;
  }
  close(client);
  close(listener);
  return offered;
}

// Sends a GET for target and returns the body, received in steps of 1 byte (the session keeps the
// rest of its record), of an odd size and of many records at once, in turn, up to the server's close.
std::string FetchBodyInSteps(Sockets::SSL_Socket_Stream& stream, const std::string& target) {
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(stream.send_n(request.data(), request.size(), kHangTimeout), static_cast<ssize_t>(request.size()));
  const size_t steps[] = {1, 7001, 256 * 1024};
  std::vector<char> buffer(256 * 1024);
  std::string answer;
  for (size_t pass = 0; pass < 100000; ++pass) {
    const ssize_t n = stream.recv(buffer.data(), steps[pass % 3], kHangTimeout);
    if (n <= 0) {
      EXPECT_EQ(n, 0) << "errno " << errno;
      break;
    }
    answer.append(buffer.data(), static_cast<size_t>(n));
  }
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Counts SIGPIPE instead of dying of it while it lives.
class PipeSignalCounter {
 public:
  PipeSignalCounter() {
    signals = 0;
    struct sigaction counting {};
    counting.sa_handler = [](int) { signals = signals + 1; };
    sigemptyset(&counting.sa_mask);
    sigaction(SIGPIPE, &counting, &previous);
  }
  ~PipeSignalCounter() { sigaction(SIGPIPE, &previous, nullptr); }

  int count() const { return signals; }

 private:
  static inline volatile std::sig_atomic_t signals = 0;
  struct sigaction previous {};
};

class TlsSocketTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Sockets::AllowKernelReceive(true);
    EngineSettings::DestroyInstance();
  }

  static void TrustCaFile(const std::string& file) {
    EngineSettings::Instance()->Update([&](EngineSettingsValues& values) { values.tlsCaFile = file; });
  }
};

TEST_F(TlsSocketTest, VerifiedPeerServesFileAndSeesServerNameOnlyForHostNames) {
  NginxPeer nginx(Https());
  const std::string file = nginx.putRandomFile("data.bin", kFileSize, 7);
  TrustCaFile(nginx.certificates().caFile());

  struct Case {
    std::string peerName;
    std::string loggedServerName;
  };
  // An empty name: the connect without one, which checks the certificate against the address.
  const Case cases[] = {{"localhost", "sni=\"localhost\""}, {"127.0.0.1", "sni=\"-\""}, {"", "sni=\"-\""}};
  size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peerName);
    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    const int connected = c.peerName.empty() ? connector.connect(Loopback(nginx.httpsPort()), kHangTimeout)
                                             : connector.connect(Loopback(nginx.httpsPort()), kHangTimeout, c.peerName);
    ASSERT_EQ(connected, 0) << "errno " << errno;
    EXPECT_EQ(FetchBody(stream, "/data.bin"), TestSupport::ReadFileBytes(file));

    const auto log = nginx.accessLog(++requests);
    ASSERT_EQ(log.size(), requests);
    EXPECT_NE(log.back().find(c.loggedServerName), std::string::npos) << log.back();
  }
}

TEST_F(TlsSocketTest, RefusedPeerRaisesVerificationStatusAndLeavesNoSocket) {
  struct Case {
    const char* name;
    ServerCertificate certificate;
    std::string peerName;
    bool trustTestCa;
  };
  const Case cases[] = {
      {"issuer not trusted", ServerCertificate::UntrustedIssuer, "localhost", true},
      {"certificate for another host", ServerCertificate::WrongHost, "localhost", true},
      {"name not in certificate", ServerCertificate::Valid, "www.example.com", true},
      {"address not in certificate", ServerCertificate::Valid, "127.0.0.2", true},
      {"expired", ServerCertificate::Expired, "localhost", true},
      {"system store only", ServerCertificate::Valid, "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NginxPeer nginx(Https(c.certificate));
    TrustCaFile(c.trustTestCa ? nginx.certificates().caFile() : std::string());

    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    try {
      connector.connect(Loopback(nginx.httpsPort()), kHangTimeout, c.peerName);
      ADD_FAILURE() << "the handshake succeeded";
    } catch (const Exceptions::ThreadException& e) {
      EXPECT_EQ(e.status, Exceptions::STATUS_TLS_VERIFY_FAILED);
    }
    EXPECT_EQ(stream.get_handle().get_handle(), ACE_INVALID_HANDLE);
  }
}

// Workers open their connections at the same time; every session still checks its own peer.
TEST_F(TlsSocketTest, ConcurrentSessionsEachVerifyTheirPeer) {
  NginxPeer nginx(Https());
  nginx.putFile("small.txt", "hello");
  TrustCaFile(nginx.certificates().caFile());
  struct Outcome {
    std::string body;
    int32_t status = -1;
  };
  std::vector<Outcome> outcomes(6);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    workers.emplace_back([&, i] {
      Sockets::SSL_Socket_Stream stream;
      Sockets::SSL_Socket_Connector connector(stream.get_handle());
      try {
        if (connector.connect(Loopback(nginx.httpsPort()), kHangTimeout,
                              i % 2 == 0 ? "localhost" : "www.example.com") == 0) {
          outcomes[i].body = FetchBody(stream, "/small.txt");
        }
      } catch (const Exceptions::ThreadException& e) {
        outcomes[i].status = e.status;
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  for (size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      EXPECT_EQ(outcomes[i].body, "hello");
    } else {
      EXPECT_EQ(outcomes[i].status, Exceptions::STATUS_TLS_VERIFY_FAILED);
    }
  }
}

TEST_F(TlsSocketTest, ContextRefusesProtocolsOlderThanTls12) {
  EXPECT_EQ(SSL_CTX_get_min_proto_version(Sockets::ClientContext()->context()), TLS1_2_VERSION);
}

TEST_F(TlsSocketTest, CloseShutsDownAndReleasesTheSocket) {
  NginxPeer nginx(Https());
  TrustCaFile(nginx.certificates().caFile());
  Sockets::SSL_Socket_Stream stream;
  Sockets::SSL_Socket_Connector connector(stream.get_handle());
  ASSERT_EQ(connector.connect(Loopback(nginx.httpsPort()), kHangTimeout, "localhost"), 0);
  const ACE_HANDLE handle = stream.get_handle().get_handle();
  ASSERT_TRUE(DescriptorOpen(handle));

  EXPECT_EQ(stream.close(), 0);
  EXPECT_EQ(stream.get_handle().get_handle(), ACE_INVALID_HANDLE);
  EXPECT_FALSE(DescriptorOpen(handle));

  // The closed stream reaches nothing, not even the socket that has its old number now.
  int reused[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, reused), 0);
  EXPECT_EQ(reused[0], handle) << "the old number went elsewhere; the check below proves less";
  char byte;
  EXPECT_EQ(stream.send_n("x", 1, kHangTimeout), -1);
  EXPECT_EQ(errno, ENOTCONN);
  EXPECT_EQ(stream.recv(&byte, 1, kHangTimeout), -1);
  EXPECT_EQ(errno, ENOTCONN);
  pollfd other{reused[1], POLLIN, 0};
  EXPECT_EQ(poll(&other, 1, 0), 0);
  close(reused[0]);
  close(reused[1]);
}

TEST_F(TlsSocketTest, PeerCloseWithNoticeReadsAsEndOfData) {
  NginxPeer nginx(Https());
  nginx.putFile("small.txt", "hello");
  TrustCaFile(nginx.certificates().caFile());
  Sockets::SSL_Socket_Stream stream;
  Sockets::SSL_Socket_Connector connector(stream.get_handle());
  ASSERT_EQ(connector.connect(Loopback(nginx.httpsPort()), kHangTimeout, "localhost"), 0);

  // FetchBody reads to the close with the timed receive.
  EXPECT_EQ(FetchBody(stream, "/small.txt"), "hello");
  char byte;
  EXPECT_EQ(stream.recv(&byte, 1), 0);
}

// Records arrive whole and in order whichever side decrypts them, with receives that cross record
// boundaries everywhere. The kernel takes the TLS 1.2 records where it offers TLS and is allowed to
// (OpenSSL 3.0 hands it no TLS 1.3 keys); refused, or without TLS in the kernel, the session decrypts.
TEST_F(TlsSocketTest, BodyArrivesWholeWhicheverSideDecryptsTheRecords) {
  NginxOptions options = Https();
  options.extraConfig = "    ssl_protocols TLSv1.2 TLSv1.3;";
  NginxPeer nginx(options);
  const std::string file = nginx.putRandomFile("large.bin", 3 * 1024 * 1024 + 777, 13);
  TrustCaFile(nginx.certificates().caFile());
  const bool kernelTls = KernelOffersTls();

  struct Case {
    const char* name;
    int version;
    bool allowed;
  };
  const Case cases[] = {{"TLS 1.2, kernel allowed", TLS1_2_VERSION, true},
                        {"TLS 1.2, kernel refused", TLS1_2_VERSION, false},
                        {"TLS 1.3, kernel allowed", TLS1_3_VERSION, true},
                        {"TLS 1.3, kernel refused", TLS1_3_VERSION, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sockets::AllowKernelReceive(c.allowed);
    Sockets::SSL_Socket_Stream stream;
    SSL* ssl = stream.get_handle().ssl();
    SSL_set_max_proto_version(ssl, c.version);
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    ASSERT_EQ(connector.connect(Loopback(nginx.httpsPort()), kHangTimeout, "localhost"), 0) << "errno " << errno;
    ASSERT_EQ(SSL_version(ssl), c.version);

    EXPECT_EQ(FetchBodyInSteps(stream, "/large.bin"), TestSupport::ReadFileBytes(file));
    if (!c.allowed || !kernelTls) {
      EXPECT_FALSE(stream.ReceivesInKernel());
    } else if (c.version == TLS1_2_VERSION) {
      EXPECT_TRUE(stream.ReceivesInKernel());
    }
  }
  if (!kernelTls) std::cout << "[   NOTE   ] this kernel has no TLS: the session decrypted every case\n";
}

// A peer that renews its keys in the middle of the data, by a key update that asks the client to renew
// its own or by a new handshake: the data goes on whole, and the client's next record goes after its
// side of the renewal. The kernel refuses new handshakes, so the session decrypts here.
TEST_F(TlsSocketTest, KeysRenewedInTheMiddleOfTheDataKeepItWhole) {
  TestSupport::TempDir dir("tls-renewal");
  const TestSupport::TestCertificates certificates(dir.path());
  TrustCaFile(certificates.caFile());
  const std::string payload = TestSupport::RandomBytes(5 * 16384 + 333, 17);
  Sockets::AllowKernelReceive(false);

  for (const auto renewal : {ServerPart::Renewal::KeyUpdate, ServerPart::Renewal::Renegotiation}) {
    SCOPED_TRACE(renewal == ServerPart::Renewal::KeyUpdate ? "key update" : "renegotiation");
    OneTlsConnection server(certificates, {false, payload, false, false, renewal});
    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    ASSERT_EQ(connector.connect(Loopback(server.port()), kHangTimeout, "localhost"), 0) << "errno " << errno;

    std::string received;
    std::vector<char> buffer(7001);
    while (received.size() < payload.size()) {
      const ssize_t n = stream.recv(buffer.data(), buffer.size(), kHangTimeout);
      ASSERT_GT(n, 0) << "errno " << errno;
      received.append(buffer.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(received, payload);
    ASSERT_EQ(stream.send_n("x", 1, kHangTimeout), 1);
    server.join();
    EXPECT_EQ(server.renewals(), 1);
  }
}

// A peer that hangs up without a close notice is the end of the data too, not an error.
TEST_F(TlsSocketTest, PeerCloseWithoutNoticeReadsAsEndOfData) {
  TestSupport::TempDir dir("tls-eof");
  const TestSupport::TestCertificates certificates(dir.path());
  TrustCaFile(certificates.caFile());

  for (const bool timed : {true, false}) {
    SCOPED_TRACE(timed ? "timed receive" : "untimed receive");
    OneTlsConnection server(certificates);
    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    ASSERT_EQ(connector.connect(Loopback(server.port()), kHangTimeout, "localhost"), 0) << "errno " << errno;
    server.join();

    char byte;
    EXPECT_EQ(timed ? stream.recv(&byte, 1, kHangTimeout) : stream.recv(&byte, 1), 0) << "errno " << errno;
  }
}

// A receive waits with poll on the socket, which the session never switches to blocking mode: at
// most the time-out when it is timed, as long as it takes when it is not.
TEST_F(TlsSocketTest, ReceiveWaitsForRecordsAtMostItsTimeOut) {
  TestSupport::TempDir dir("tls-wait");
  const TestSupport::TestCertificates certificates(dir.path());
  TrustCaFile(certificates.caFile());
  // The server answers the client's first record only.
  OneTlsConnection server(certificates, {true, "late", false, false});
  Sockets::SSL_Socket_Stream stream;
  Sockets::SSL_Socket_Connector connector(stream.get_handle());
  ASSERT_EQ(connector.connect(Loopback(server.port()), kHangTimeout, "localhost"), 0) << "errno " << errno;

  char buffer[64];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream.recv(buffer, sizeof buffer, ACE_Time_Value(0, 300000)), -1);
  EXPECT_EQ(errno, ETIME);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(290));
  EXPECT_LT(waited, std::chrono::milliseconds(1200));

  ASSERT_EQ(stream.send_n("x", 1, kHangTimeout), 1);
  ASSERT_EQ(stream.recv(buffer, sizeof buffer), 4) << "errno " << errno;
  EXPECT_EQ(std::string(buffer, 4), "late");
  EXPECT_EQ(stream.recv(buffer, sizeof buffer), 0);
}

// A receive takes every record that has arrived, as the plain socket takes every byte, and what ends
// the data is seen by the receive after the last bytes: a reset that cuts a record short is a
// failure, never the end of the data.
TEST_F(TlsSocketTest, ReceiveTakesEveryRecordThatArrivedThenSeesHowTheDataEnded) {
  TestSupport::TempDir dir("tls-records");
  const TestSupport::TestCertificates certificates(dir.path());
  TrustCaFile(certificates.caFile());
  // Three records, well within what a fresh connection's receive window takes before the client reads.
  const std::string payload = TestSupport::RandomBytes(2 * 16384 + 1000, 5);

  struct Case {
    const char* name;
    ServerPart part;
    ssize_t end;
    int endError;
  };
  const Case cases[] = {
      {"records, then a FIN", {false, payload, false, false}, 0, 0},
      {"records, half a record, then a reset", {true, payload, true, true}, -1, ECONNRESET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneTlsConnection server(certificates, c.part, OneTlsConnection::Transport::SocketPair);
    Sockets::Socket_Stream tunnel;
    server.HandOverClientEnd(tunnel);
    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    ASSERT_EQ(connector.handshake(tunnel, kHangTimeout, "localhost"), 0) << "errno " << errno;
    if (c.part.awaitClientRecord) {
      ASSERT_EQ(stream.send_n("x", 1, kHangTimeout), 1);
    }
    // Once the server is done, everything it sent waits in the socket.
    server.join();

    std::vector<char> buffer(256 * 1024);
    const ssize_t n = stream.recv(buffer.data(), buffer.size(), kHangTimeout);
    ASSERT_EQ(n, static_cast<ssize_t>(payload.size())) << "errno " << errno;
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer.begin()));
    errno = 0;
    EXPECT_EQ(stream.recv(buffer.data(), buffer.size(), kHangTimeout), c.end);
    EXPECT_EQ(errno, c.endError);
  }
}

// SIGPIPE is counted here, not ignored: neither the data nor the close notice sent to a peer that
// has reset the connection may raise it.
TEST_F(TlsSocketTest, WritesToAResetPeerFailWithoutSignal) {
  TestSupport::TempDir dir("tls-sigpipe");
  const TestSupport::TestCertificates certificates(dir.path());
  TrustCaFile(certificates.caFile());

  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "close notice" : "data");
    OneTlsConnection server(certificates, {true, {}, false, true});
    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    ASSERT_EQ(connector.connect(Loopback(server.port()), kHangTimeout, "localhost"), 0) << "errno " << errno;
    PipeSignalCounter signals;
    ASSERT_EQ(stream.send_n("x", 1, kHangTimeout), 1);
    server.join();

    if (closing) {
      // The receive takes the reset; the close notice then goes to a socket that is shut.
      char byte;
      EXPECT_EQ(stream.recv(&byte, 1, kHangTimeout), -1);
      EXPECT_EQ(errno, ECONNRESET);
      stream.close();
      EXPECT_EQ(stream.get_handle().get_handle(), ACE_INVALID_HANDLE);
    } else {
      // The first send takes the reset; the ones after it are the ones that raise the signal.
      ssize_t result = 0;
      for (int attempt = 0; attempt < 3; ++attempt) {
        result = stream.send_n("more", 4, kHangTimeout);
      }
      EXPECT_EQ(result, -1);
      EXPECT_EQ(errno, EPIPE);
    }
    EXPECT_EQ(signals.count(), 0);
  }
}

TEST_F(TlsSocketTest, HandshakeOverProxyTunnelVerifiesTheOriginServer) {
  NginxPeer nginx(Https());
  const std::string file = nginx.putRandomFile("tunnel.bin", kFileSize, 11);
  TrustCaFile(nginx.certificates().caFile());
  TestSupport::HttpProxyOptions proxyOptions;
  proxyOptions.connectPorts = {nginx.httpsPort()};
  TestSupport::HttpProxyPeer proxy(proxyOptions);

  struct Case {
    std::string serverName;
    bool verified;
  };
  const Case cases[] = {{"localhost", true}, {"www.example.com", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverName);
    Sockets::Socket_Stream tunnel;
    Sockets::Socket_Connector plain(tunnel.get_handle());
    ASSERT_EQ(plain.connect(Loopback(proxy.port()), kHangTimeout), 0) << "errno " << errno;
    const std::string target = "127.0.0.1:" + std::to_string(nginx.httpsPort());
    const std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    ASSERT_EQ(tunnel.send_n(request.data(), request.size(), kHangTimeout), static_cast<ssize_t>(request.size()));
    // Byte by byte: nothing of the tunnel may be taken with the proxy's answer.
    std::string answer;
    char byte;
    while (answer.size() < 4096 && answer.find("\r\n\r\n") == std::string::npos &&
           tunnel.recv(&byte, 1, kHangTimeout) == 1) {
      answer += byte;
    }
    ASSERT_EQ(answer.find(" 200 "), 8u) << answer;
    const ACE_HANDLE handle = tunnel.get_handle().get_handle();

    Sockets::SSL_Socket_Stream stream;
    Sockets::SSL_Socket_Connector connector(stream.get_handle());
    if (c.verified) {
      ASSERT_EQ(connector.handshake(tunnel, kHangTimeout, c.serverName), 0) << "errno " << errno;
      EXPECT_EQ(tunnel.get_handle().get_handle(), ACE_INVALID_HANDLE);
      EXPECT_EQ(stream.get_handle().get_handle(), handle);
      EXPECT_EQ(FetchBody(stream, "/tunnel.bin"), TestSupport::ReadFileBytes(file));
      const auto log = nginx.accessLog(1);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log.back().find("sni=\"localhost\""), std::string::npos) << log.back();
    } else {
      try {
        connector.handshake(tunnel, kHangTimeout, c.serverName);
        ADD_FAILURE() << "the handshake succeeded";
      } catch (const Exceptions::ThreadException& e) {
        EXPECT_EQ(e.status, Exceptions::STATUS_TLS_VERIFY_FAILED);
      }
      EXPECT_FALSE(DescriptorOpen(handle));
    }
  }
}

}  // namespace
