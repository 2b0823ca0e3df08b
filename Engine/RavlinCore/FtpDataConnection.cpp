// The passive data connection of the FTP workers, TLS and HTTP-proxy tunnels on FTP connections, and the
// transfer loop.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpPassive.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/HttpRequest.h"
#include "RavlinCore/HttpResponse.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/Protocol.h"

namespace Threads {

namespace {

// The longest answer to CONNECT that is read before the proxy is given up.
constexpr size_t kMaxTunnelAnswer = 8192;

}  // namespace

void FtpParentThread::EnterPassiveMode() {
  DrainReplies();
  SendCommand("PASV", {}, true);
  FtpReply* reply = FrontReply();
  if (!reply || reply->code != 227) {
    const int32_t code = reply ? reply->code : 0;
    job.PostLogMessage(ThreadNumber(), EventsHandling::JOBLOG_FTP_BAD_REPLY, reply ? reply->text : std::string(), 0);
    KAVO_THROW_THREAD(code, Exceptions::STATUS_FTP_PASV_ERROR);
  }
  const std::optional<uint16_t> port = ParsePassivePort(reply->text);
  if (!port) KAVO_THROW_THREAD(EINVAL, Exceptions::STATUS_FTP_PASV_ERROR, "no data port in the 227 reply");
  // The 227 reply stays queued: the next DrainReplies logs it.
  OpenDataConnection(*port);
}

void FtpParentThread::OpenDataConnection(uint16_t port) {
  CloseData();
  auto plain = std::make_shared<Sockets::Socket_Stream>();
  dataConnector = std::make_shared<Sockets::Socket_Connector>(plain->get_handle());
  dataStream = plain;
  // The data connection goes where the control connection goes, whatever host the reply names: to
  // the server through the same SOCKS or HTTP proxy, else to the control connection's peer (the server
  // itself, or the FTP proxy that relays for it).
  const ProxyKind proxy = useProxy ? settings->ChooseProxy(PROTOCOL_FTP).kind : ProxyKind::None;
  const bool throughProxy = proxy != ProxyKind::None && proxy != ProxyKind::FtpProxy;
  if (throughProxy) {
    dataAddress = serverAddress;
  } else if (stream->get_handle().get_remote_addr(dataAddress) != 0) {
    const int error = errno;
    KAVO_THROW_THREAD(error, Exceptions::STATUS_FTP_PASV_ERROR);
  }
  dataAddress.set_port_number(port);
  Connect(dataAddress, *dataStream, *dataConnector, throughProxy);
  if (proxy == ProxyKind::HTTPProxy) OpenTunnel(*dataStream, port);
}

void FtpParentThread::OpenTunnel(Sockets::Generic_Socket_Stream& proxyStream, uint16_t port) {
  const std::string authority = parameters.server + ":" + std::to_string(port);
  std::string request = BuildRequestLine(RequestKind::CONNECT, authority, false, settings->httpVersion);
  AppendHeader(request, "Host: ", authority);
  AppendHeader(request, "User-Agent: ", settings->userAgent);
  if (!proxyUser.empty()) AppendHeader(request, "Proxy-Authorization: ", BasicCredentials(proxyUser, proxyPassword));
  request += "\r\n";
  if (proxyStream.send_n(request.data(), request.size(), settings->sendTimeout) == -1) {
    const int error = errno;
    KAVO_THROW_THREAD(error, Exceptions::STATUS_HTTPPROXY_CONNECT_FAILED);
  }
  // Byte by byte: what follows the answer is the FTP server's and must stay in the connection. The whole
  // answer is due within the receive time-out, however the proxy spreads it out.
  const auto deadline = std::chrono::steady_clock::now() + Sockets::AsDuration(settings->receiveTimeout);
  std::string header;
  char byte;
  while (FindHeaderEnd(header) == std::string::npos) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) {
      KAVO_THROW_THREAD(ETIME, Exceptions::STATUS_HTTPPROXY_CONNECT_FAILED, "no whole answer to CONNECT in time");
    }
    const ssize_t n = proxyStream.recv(&byte, 1, ACE_Time_Value(left));
    if (n <= 0 || header.size() >= kMaxTunnelAnswer) {
      const int error = n < 0 ? errno : ECONNRESET;
      KAVO_THROW_THREAD(error, Exceptions::STATUS_HTTPPROXY_CONNECT_FAILED, "no answer to CONNECT");
    }
    header += byte;
  }
  const int32_t code = ResponseHeader(header).StatusCode();
  if (code == 407) KAVO_THROW_THREAD(code, Exceptions::STATUS_AUTH_REQUIRED);
  if (code < 200 || code > 299) KAVO_THROW_THREAD(code, Exceptions::STATUS_HTTPPROXY_CONNECT_FAILED);
}

void FtpParentThread::ProtectData() {
  // The server starts its side of TLS once it has accepted the transfer command, so the handshake
  // waits for the first read. Servers accept protected data only in the control connection's session.
  if (!protectedData || dataProtected) return;
  auto* control = dynamic_cast<Sockets::SSL_Socket_Stream*>(stream.get());
  SSL_SESSION* session = control ? SSL_get1_session(control->get_handle().ssl()) : nullptr;
  const std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)> owner(session, &SSL_SESSION_free);
  StartTls(dataStream, dataConnector, session);
  dataProtected = true;
}

void FtpParentThread::StartTls(std::shared_ptr<Sockets::Generic_Socket_Stream>& plainStream,
                               std::shared_ptr<Sockets::Generic_Socket_Connector>& plainConnector,
                               SSL_SESSION* resume) {
  auto* tunnel = dynamic_cast<Sockets::Socket_Stream*>(plainStream.get());
  if (!tunnel) KAVO_THROW_THREAD(EISCONN, Exceptions::STATUS_CONNECT_ERROR, "TLS already started");
  auto tls = std::make_shared<Sockets::SSL_Socket_Stream>();
  auto tlsConnector = std::make_shared<Sockets::SSL_Socket_Connector>(tls->get_handle());
  if (resume) SSL_set_session(tls->get_handle().ssl(), resume);
  if (tlsConnector->handshake(*tunnel, settings->connectTimeout, parameters.server) == -1) {
    const int error = errno;
    KAVO_THROW_THREAD(error, Exceptions::STATUS_CONNECT_ERROR, "TLS handshake failed");
  }
  // The connector goes first: the old one refers to the old stream.
  plainConnector = std::move(tlsConnector);
  plainStream = std::move(tls);
}

void FtpParentThread::CloseData() {
  if (dataStream) dataStream->close();
  dataConnector.reset();
  dataStream.reset();
  dataProtected = false;
}

ssize_t FtpParentThread::Receive(Sockets::Generic_Socket_Stream& from, size_t size, const ACE_Time_Value& timeout) {
  try {
    return ReceiveBlock(from, buffer.data(), size, timeout);
  } catch (const Exceptions::ThreadException& e) {
    if (e.status != Exceptions::STATUS_DONE) throw;
    errno = e.errorCode;
    return -1;
  }
}

void FtpParentThread::CountReceived(int64_t bytes) {
  NoteReceived(bytes);
  ConsumeBudget(bytes);
}

void FtpParentThread::TransferLoop(int32_t retrieveCode) {
  if (!dataStream) KAVO_THROW_THREAD(ENOTCONN, Exceptions::STATUS_RECEIVE_ERROR);
  ProtectData();
  for (;;) {
    if (remaining == 0) {
      job.FinishSegment(ThreadNumber());
      return;
    }
    // Never more than the segment still needs: the bytes after it belong to another worker.
    const size_t wanted =
        remaining > 0 ? static_cast<size_t>(std::min<int64_t>(remaining, kReceiveBlockSize)) : kReceiveBlockSize;
    const ssize_t received = Receive(*dataStream, ReadSizeUnderLimit(wanted), settings->receiveTimeout);
    if (received < 0) {
      if (remaining > 0) {
        KAVO_THROW_THREAD(ECONNRESET, Exceptions::STATUS_RECEIVE_ERROR, "data connection closed early");
      }
      // Size unknown: the file ends where the data ends, provided the server says the transfer is complete.
      CloseData();
      job.SetExpectedSize(position);
      job.FinishSegment(ThreadNumber());
      if (retrieveCode == 226 || retrieveCode == 250) return;
      StartReplyClock();
      const int32_t code = WaitReply({226, 250});
      if (code != 226 && code != 250 && !StopRequested()) {
        KAVO_THROW_THREAD(code, Exceptions::STATUS_RECEIVE_ERROR, "transfer not completed");
      }
      return;
    }
    // Stopped: the worker gives up the rest of its range when it ends.
    if (received == 0) return;
    job.WriteAt(position, buffer.data(), static_cast<size_t>(received));
    const Manager::SegmentPosition next = job.AdvanceSegment(ThreadNumber(), received);
    position = next.position;
    remaining = next.remaining;
    CountReceived(received);
    if (StopRequested()) return;
  }
}

}  // namespace Threads
