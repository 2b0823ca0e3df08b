#include <ace/Monotonic_Time_Policy.h>
#include <ace/Time_Value_T.h>
#include <boost/algorithm/string/join.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "RavlinCore/ContentDisposition.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpRedirect.h"
#include "RavlinCore/HttpRequest.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/SocketFactory.h"
#include "RavlinCore/UrlParser.h"

namespace Threads {

namespace {

using namespace EventsHandling;
using namespace Exceptions;

// No server needs more; a header that never ends must not take all memory.
constexpr size_t kMaxHeaderSize = 1024 * 1024;
// Longer than any server takes in a request line, or than any file name needs: such a value is not meant
// to be used.
constexpr size_t kMaxLocationSize = 16 * 1024;
constexpr size_t kMaxDispositionSize = 16 * 1024;
// Redirects one run follows at most, however distinct their addresses.
constexpr size_t kMaxRedirects = 20;
// How long a parent worker waits for the application's cookies for a redirect target.
constexpr int kRedirectAnswerSeconds = 7;

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool IsRedirect(int32_t code) { return code == 301 || code == 302 || code == 303 || code == 307; }

// A header up to the blank line that ends it, as a redirect's log event gives it.
std::string_view WithoutEndMarker(std::string_view header) {
  const size_t last = header.find_last_not_of("\r\n");
  return header.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

}  // namespace

void HttpParentThread::SendRequest(std::string& body) {
  for (;;) {
    job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_CONNECTION_BEGINS, {}, 0);
    requestParameters = job.ActiveParameters();
    const DownloadEntity& P = requestParameters;
    OpenConnection(P);

    // Through a tunnel the request is the origin server's, as on a direct connection.
    proxyForm = useProxy && P.protocol != PROTOCOL_HTTPS;
    std::string request = proxyForm ? BuildRequestLine(RequestKind::GET, P.url, false, settings->httpVersion)
                                    : BuildRequestLine(RequestKind::GET, P.object, true, settings->httpVersion);
    // Nothing of the last answer may count for this one.
    exchange = HttpExchange();
    BuildRequestHeaders(request, HostValue(P.server, P.port, ProtocolOf(P.protocol)), P.cookies);
    AppendHeader(request, "Referer: ", RefererValue(P.referrer, P.url), STATUS_LINE_BREAK_IN_REFERRER);
    request += "\r\n";
    SendText(request);

    std::string header;
    const int32_t code = ReadResponseHeader(body, header);
    // A part of the file is no answer to a request for all of it.
    const bool partNotAsked = code == 206 && !exchange.rangeAsked;
    if (code >= 200 && code <= 299 && !partNotAsked) {
      job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_GOOD_ANSWER, MaskSecrets(header), 0);
      TakeAnswer();
      return;
    }
    if (code >= 300 && code <= 399) {
      FollowRedirect(code);
      useProxy = false;
      if (stream) {
        stream->close();
        job.PostLogMessage(ThreadNumber(), JOBLOG_CONNECTION_CLOSED, "", 0);
      }
      body.clear();
      continue;
    }
    job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_OTHER_ANSWER, MaskSecrets(header), 0);
    if (code == 407) KAVO_THROW_THREAD(407, STATUS_AUTH_REQUIRED);
    if (code >= 400 && code <= 599) KAVO_THROW_THREAD(code, STATUS_PROTOCOL_ERROR);
    KAVO_THROW_THREAD(code, STATUS_PROTOCOL_UNEXPECTED_RESPONSE);
  }
}

void HttpParentThread::OpenConnection(const DownloadEntity& P) {
  useProxy = ShouldUseProxy(ProtocolOf(P.protocol));
  // An HTTP proxy resolves the server itself: a proxied job must not need (or leak to) local name service.
  if (!useProxy && serverAddress.set(P.port, P.server.c_str(), 1, AF_UNSPEC) != 0) {
    KAVO_THROW_THREAD(errno, STATUS_ADDR_FAIL);
  }
  try {
    ReplaceSockets(Sockets::CreateSockets(P.protocol == PROTOCOL_HTTPS && !useProxy));
    Connect(serverAddress, *stream, *connector, useProxy);
  } catch (const ThreadException& e) {
    // A refused certificate keeps its own status: retrying cannot help.
    if (e.status == STATUS_TLS_VERIFY_FAILED) throw;
    KAVO_THROW_THREAD(e.errorCode, STATUS_CONNECT_ERROR);
  } catch (const RunTimeException& e) {
    KAVO_THROW_THREAD(e.code, STATUS_CONNECT_ERROR);
  }
  if (P.protocol == PROTOCOL_HTTPS && useProxy) OpenTunnel(P);
}

void HttpParentThread::OpenTunnel(const DownloadEntity& P) {
  const std::string authority = P.server + ":" + std::to_string(P.port);
  std::string request = BuildRequestLine(RequestKind::CONNECT, authority, false, settings->httpVersion);
  AppendHeader(request, "Proxy-Connection: ", "keep-alive");
  AppendHeader(request, "Host: ", authority);
  AppendHeader(request, "User-Agent: ", settings->userAgent);
  if (!proxyUser.empty()) AppendHeader(request, "Proxy-Authorization: ", BasicCredentials(proxyUser, proxyPassword));
  request += "\r\n";
  exchange = HttpExchange();
  SendText(request);

  std::string body;
  std::string header;
  const int32_t code = ReadResponseHeader(body, header);
  if (code < 200 || code > 299) {
    job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_OTHER_ANSWER, MaskSecrets(header), 0);
    if (code == 407) KAVO_THROW_THREAD(407, STATUS_AUTH_REQUIRED);
    KAVO_THROW_THREAD(code, STATUS_HTTPPROXY_CONNECT_FAILED);
  }
  job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_GOOD_ANSWER, MaskSecrets(header), 0);

  // TLS with the origin server over the tunnel, verified against the server's name as a direct
  // connection would be.
  auto& tunnel = dynamic_cast<Sockets::Socket_Stream&>(*stream);
  auto tls = std::make_shared<Sockets::SSL_Socket_Stream>();
  auto tlsConnector = std::make_shared<Sockets::SSL_Socket_Connector>(tls->get_handle());
  if (tlsConnector->handshake(tunnel, settings->connectTimeout, P.server) == -1) {
    KAVO_THROW_THREAD(errno, STATUS_CONNECT_ERROR);
  }
  ReplaceSockets({std::move(tls), std::move(tlsConnector)});
}

void HttpParentThread::SendText(const std::string& request) {
  if (stream->send_n(request.data(), request.size(), settings->sendTimeout) == -1) {
    KAVO_THROW_THREAD(errno, STATUS_SEND_REQUEST_ERROR);
  }
  job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_REQUEST_SENT, MaskSecrets(request), 0);
}

void HttpParentThread::BuildRequestHeaders(std::string& request, const std::string& host,
                                           const std::vector<std::string>& cookies) {
  AppendHeader(request, "User-Agent: ", settings->userAgent);
  AppendHeader(request, "Host: ", host);
  AppendHeader(request, "Pragma: ", "no-cache");
  AppendHeader(request, "Accept: ", "*/*");
  if (!cookies.empty()) {
    AppendHeader(request, "Cookie: ", boost::algorithm::join(cookies, ";"), STATUS_LINE_BREAK_IN_COOKIE);
  }
  AppendHeader(request, "Connection: ", "close");
  AppendHeader(request, "Cache-Control: ", "no-cache");
  const DownloadEntity& P = requestParameters;
  if (P.useAuthorization) {
    RefuseLineBreaks(P.user, STATUS_LINE_BREAK_IN_USER_NAME);
    RefuseLineBreaks(P.password, STATUS_LINE_BREAK_IN_PASSWORD);
    AppendHeader(request, "Authorization: ", BasicCredentials(P.user, P.password));
  }
  if (proxyForm) {
    AppendHeader(request, "Proxy-Connection: ", "keep-alive");
    // The credentials of the proxy this connection goes through, never another one's.
    if (!proxyUser.empty()) {
      AppendHeader(request, "Proxy-Authorization: ", BasicCredentials(proxyUser, proxyPassword));
    }
  }
}

void HttpParentThread::AppendRange(std::string& request) {
  if (!segmentTaken) {
    if (!job.AcquireSegment(ThreadNumber(), position, remaining)) KAVO_THROW_THREAD(0, STATUS_DONE);
    segmentTaken = true;
  }
  AppendHeader(request, "Range: ", "bytes=" + std::to_string(position) + "-");
  // The server sends the part only of the file the job's bytes came from; of a changed one it sends all,
  // which is refused.
  if (const std::string validator = job.Validator(); !validator.empty()) AppendHeader(request, "If-Range: ", validator);
  exchange.rangeAsked = true;
}

int32_t HttpParentThread::ReadResponseHeader(std::string& body, std::string& header) {
  body.clear();
  if (StopRequested()) KAVO_THROW_THREAD(0, STATUS_STOPPED);
  // The whole header has one receive time-out, so that a server trickling it byte by byte cannot hold the
  // worker for ever. Waits for a speed budget are the worker's own and do not count.
  const auto allowed = Sockets::AsDuration(settings->receiveTimeout);
  std::chrono::steady_clock::duration waited{};
  std::string& buffer = exchange.headerBuffer;
  size_t end = std::string::npos;
  while (end == std::string::npos) {
    ssize_t received = 0;
    try {
      // The body's first bytes may come with the header: a limited connection keeps to its budget here too.
      const size_t size = ReadSizeUnderLimit(receiveBuffer.size());
      if (waited >= allowed) KAVO_THROW_THREAD(ETIMEDOUT, STATUS_RECEIVE_ERROR, "header not complete in time");
      const auto started = std::chrono::steady_clock::now();
      received = ReceiveBlock(*stream, receiveBuffer.data(), size, ACE_Time_Value(allowed - waited));
      waited += std::chrono::steady_clock::now() - started;
    } catch (const ThreadException& e) {
      // A close before the header's end is a cut answer, not an empty one.
      if (e.status == STATUS_DONE) KAVO_THROW_THREAD(0, STATUS_RECEIVE_ERROR, "closed before the end of the header");
      throw;
    }
    if (received == 0) KAVO_THROW_THREAD(0, STATUS_STOPPED);
    ConsumeBudget(received);
    const size_t searched = buffer.size() < 3 ? 0 : buffer.size() - 3;
    buffer.append(receiveBuffer.data(), static_cast<size_t>(received));
    end = FindHeaderEnd(buffer, searched);
    if (end == std::string::npos && buffer.size() > kMaxHeaderSize) {
      KAVO_THROW_THREAD(0, STATUS_PROTOCOL_UNEXPECTED_RESPONSE, "response header too large");
    }
  }
  header = buffer.substr(0, end);
  body = buffer.substr(end);
  exchange.response.emplace(header);
  return exchange.response->StatusCode();
}

void HttpParentThread::TakeAnswer() {
  const ResponseHeader& response = *exchange.response;
  exchange.contentLength = response.ContentLength().value_or(0);
  exchange.chunked = response.Chunked();
  if (const auto type = response.Field("Content-Type")) responseContentType = *type;
  if (const auto disposition = response.Field("Content-Disposition")) {
    if (disposition->size() > kMaxDispositionSize) {
      KAVO_THROW_THREAD(0, STATUS_PARSE_ERROR, "Content-Disposition too long");
    }
    const std::string fileName = DispositionFileName(*disposition);
    if (!fileName.empty()) job.PostContentDisposition(0, 0, fileName);
  }
}

void HttpParentThread::FollowRedirect(int32_t code) {
  if (!IsRedirect(code)) KAVO_THROW_THREAD(code, STATUS_PROTOCOL_UNEXPECTED_RESPONSE);
  const ResponseHeader& response = *exchange.response;
  job.PostLogMessage(ThreadNumber(), JOBLOG_HTTP_REDIRECT, MaskSecrets(WithoutEndMarker(response.Text())), 0);
  const auto location = response.Field("Location");
  if (!location || location->empty()) KAVO_THROW_THREAD(code, STATUS_PARSE_ERROR, "redirect without a Location");
  if (location->size() > kMaxLocationSize) KAVO_THROW_THREAD(code, STATUS_PARSE_ERROR, "redirect Location too long");
  // A control character (a bare CR, say) is no part of an address: the answer is malformed, and asking
  // again would only get it again.
  if (std::any_of(location->begin(), location->end(), [](char c) { return IsControl(c); })) {
    KAVO_THROW_THREAD(code, STATUS_PARSE_ERROR, "redirect Location with a control character");
  }

  // Resolved against the address this request asked for, whatever another worker's redirect made active since.
  DownloadEntity C = requestParameters;
  const std::string target = ResolveReference(C.url, *location);
  if (redirectHistory.size() >= kMaxRedirects ||
      std::find(redirectHistory.begin(), redirectHistory.end(), target) != redirectHistory.end()) {
    KAVO_THROW_THREAD(code, STATUS_REDIRECT_LOOP);
  }
  redirectHistory.push_back(target);
  DownloadEntity N;
  bool parsed = false;
  try {
    parsed = UrlParser::Parse(target, N, false);
  } catch (const std::exception&) {
    // A port that is not a number from 0 to 65535.
  }
  if (!parsed) KAVO_THROW_THREAD(code, STATUS_PARSE_ERROR, "redirect to another scheme, or a port that is no number");
  if (N.server.empty() || N.port == 0) KAVO_THROW_THREAD(code, STATUS_PARSE_ERROR, "redirect without server or port");
  const bool sameOrigin = SameOrigin(C, N);
  C.server = N.server;
  C.url = N.url;
  C.object = N.object;

  bool answered = false;
  if (Role() == WorkerRole::Parent) {
    job.RedirectAnswered().reset();
    job.PostRedirectUrl(target, true);
    const ACE_Time_Value_T<ACE_Monotonic_Time_Policy> wait(kRedirectAnswerSeconds);
    if (job.RedirectAnswered().wait(&wait, 0) == 0) {
      C.cookies = job.Pending().cookies;
      answered = true;
    }
  }
  // What the user gave for one server never goes to another: only cookies the application chose
  // for the new address are sent there.
  if (!sameOrigin) {
    C.useAuthorization = false;
    C.user.clear();
    C.password.clear();
    if (!answered) C.cookies.clear();
  }
  C.scheme = N.scheme;
  C.protocol = N.protocol;
  C.port = N.port;
  C.referrer = UrlDirectory(C.url);

  if (N.protocol == PROTOCOL_FTP) {
    C.redirectedToFtp = true;
    job.SetPendingActive(false);
    job.SetCurrent(C);
    KAVO_THROW_THREAD(0, STATUS_PROTOCOL_CHANGED);
  }
  job.SetPending(C);
  job.SetPendingActive(true);
}

int64_t HttpParentThread::WriteBody(const char* bytes, size_t length) {
  const char* data = bytes;
  int64_t count = static_cast<int64_t>(length);
  if (exchange.chunked) {
    decoded.clear();
    exchange.decoder.Decode(bytes, length, decoded);
    data = decoded.data();
    count = static_cast<int64_t>(decoded.size());
  }
  // Bytes past the segment's end belong to another worker's range.
  if (remaining >= 0) count = std::min(count, remaining);
  if (count > 0) job.WriteAt(position, data, static_cast<size_t>(count));
  const Manager::SegmentPosition at = job.AdvanceSegment(ThreadNumber(), count);
  position = at.position;
  remaining = at.remaining;
  NoteReceived(count);
  return count;
}

int32_t HttpParentThread::DownloadLoop(bool sizeKnown) {
  for (;;) {
    if (StopRequested()) {
      job.ReleaseSegment(ThreadNumber());
      return STATUS_STOPPED;
    }
    if (sizeKnown && remaining < 1) break;
    if (exchange.chunked && exchange.decoder.Finished()) break;
    const size_t size = ReadSizeUnderLimit(receiveBuffer.size());
    ssize_t received = 0;
    try {
      received = ReceiveBlock(*stream, receiveBuffer.data(), size, settings->receiveTimeout);
    } catch (const ThreadException& e) {
      if (e.status != STATUS_DONE) throw;
      // The server closed: the end of the body only when nothing is known to be missing.
      const bool cut = exchange.chunked ? !exchange.decoder.Finished() : remaining > 0;
      if (cut) KAVO_THROW_THREAD(0, STATUS_RECEIVE_ERROR, "closed before the end of the body");
      break;
    }
    if (received == 0) {
      job.ReleaseSegment(ThreadNumber());
      return STATUS_STOPPED;
    }
    WriteBody(receiveBuffer.data(), static_cast<size_t>(received));
    ConsumeBudget(received);
  }
  job.FinishSegment(ThreadNumber());
  return STATUS_DONE;
}

bool HttpParentThread::AcceptRange() const {
  const std::optional<ResponseHeader>& response = exchange.response;
  if (!response || response->StatusCode() != 206) return false;
  const auto range = response->Range();
  if (!range || range->first != position) return false;
  const int64_t size = job.ExpectedSize();
  if (size > 0 && range->total != -1 && range->total != size) return false;
  const std::string type = job.ContentType();
  return type.empty() || type == responseContentType;
}

int32_t HttpParentThread::FetchRange(const std::string& body) {
  if (!AcceptRange()) {
    job.ReleaseSegment(ThreadNumber());
    job.SetResumable(false);
    PostDownloadupState(false);
    return STATUS_DOWNLOADUP_NO;
  }
  if (StopRequested()) return Failed(STATUS_STOPPED, 0);
  const FileIO::FileRef file = job.OpenFile(false);
  // Also when nothing came with the header: the first advance takes the segment for good, which makes a
  // split real.
  WriteBody(body.data(), body.size());
  AllowGrowth(true);
  return StopRequested() ? Failed(STATUS_STOPPED, 0) : DownloadLoop(true);
}

void HttpParentThread::PostDownloadupState(bool state) {
  job.Handler().OnDownloadupStateUpdated(static_cast<uint32_t>(jobId), state);
}

}  // namespace Threads
