#include "RavlinCore/SocketStream.h"

#include "RavlinCore/TlsContext.h"
#include "RavlinCore/TlsSocketBio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

namespace Sockets {

namespace {

using Clock = std::chrono::steady_clock;

// A send that stopped short without an error number (the peer went away) is still a failure.
ssize_t AllOrFailure(ssize_t sent, size_t length) {
  if (sent >= 0 && static_cast<size_t>(sent) != length) {
    errno = EPIPE;
    return -1;
  }
  return sent;
}

// Waits until the socket is ready for events, at most until the deadline of the time-out (none
// without one). The deadline is fixed at the first wait, so an operation that never waits never
// reads the clock. False with errno ETIME once the time is over, or with poll's error.
bool WaitReady(ACE_HANDLE handle, short events, const ACE_Time_Value* timeout,
               std::optional<Clock::time_point>& deadline) {
  int waitMs = -1;
  if (timeout != nullptr) {
    const auto now = Clock::now();
    if (!deadline) deadline = now + AsDuration(*timeout);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
    if (left.count() <= 0) {
      errno = ETIME;
      return false;
    }
    waitMs = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
  }
  pollfd ready{handle, events, 0};
  return ::poll(&ready, 1, waitMs) >= 0 || errno == EINTR;
}

}  // namespace

std::chrono::steady_clock::duration AsDuration(const ACE_Time_Value& value) {
  return std::chrono::seconds(value.sec()) + std::chrono::microseconds(value.usec());
}

Socket_Stream::~Socket_Stream() {
  if (stream.get_handle() != ACE_INVALID_HANDLE) {
    stream.close();
  }
}

int Socket_Stream::set_option(int level, int option, void* value, int length) {
  if (stream.set_option(level, option, value, length) == -1) {
    errno = ENOTSUP;
    return -1;
  }
  return 0;
}

int Socket_Stream::disable(int value) { return stream.disable(value); }

int Socket_Stream::enable(int value) { return stream.enable(value); }

int Socket_Stream::close() { return stream.close(); }

ssize_t Socket_Stream::recv(void* buffer, size_t length, const ACE_Time_Value& timeout) {
  // Data that has already arrived is taken at once; the wait comes only when there is none. The
  // socket's own blocking mode is never touched, so a receive costs one call on a busy connection.
  std::optional<Clock::time_point> deadline;
  const ACE_HANDLE handle = stream.get_handle();
  // The waits on the way leave their "try again" behind: a result that is no failure keeps the caller's errno.
  const int callerError = errno;
  for (;;) {
    const ssize_t n = ::recv(handle, buffer, length, MSG_DONTWAIT);
    if (n >= 0) {
      errno = callerError;
      return n;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!WaitReady(handle, POLLIN, &timeout, deadline)) return -1;
  }
}

ssize_t Socket_Stream::recv(void* buffer, size_t length) { return stream.recv(buffer, length); }

ssize_t Socket_Stream::send_n(const void* buffer, size_t length, const ACE_Time_Value& timeout) {
  // MSG_NOSIGNAL: a peer that has gone away is an error return, never a signal.
  return AllOrFailure(stream.send_n(buffer, length, MSG_NOSIGNAL, &timeout), length);
}

SSL_Socket_Stream::SSL_Socket_Stream() : stream(NewClientStream()) {}

SSL_Socket_Stream::~SSL_Socket_Stream() {
  if (stream->peer().get_handle() != ACE_INVALID_HANDLE) {
    stream->peer().close();
  }
  stream->set_handle(ACE_INVALID_HANDLE);
}

int SSL_Socket_Stream::set_option(int level, int option, void* value, int length) {
  if (stream->set_option(level, option, value, length) == -1) {
    errno = ENOTSUP;
    return -1;
  }
  return 0;
}

int SSL_Socket_Stream::disable(int value) { return stream->disable(value); }

int SSL_Socket_Stream::enable(int value) { return stream->enable(value); }

int SSL_Socket_Stream::close() {
  const int result = stream->close();
  ForgetClosedSocket(*stream);
  return result;
}

ssize_t SSL_Socket_Stream::recv(void* buffer, size_t length, const ACE_Time_Value& timeout) {
  return Receive(buffer, length, &timeout);
}

ssize_t SSL_Socket_Stream::recv(void* buffer, size_t length) { return Receive(buffer, length, nullptr); }

bool SSL_Socket_Stream::ReceivesInKernel() const { return Sockets::ReceivesInKernel(stream->ssl()); }

bool SSL_Socket_Stream::Connected() const {
  // After a close the session still points at the old descriptor number, which may belong to
  // someone else by now; and a cleared session would start a new handshake on it.
  if (stream->get_handle() == ACE_INVALID_HANDLE) {
    errno = ENOTCONN;
    return false;
  }
  return true;
}

ssize_t SSL_Socket_Stream::Receive(void* buffer, size_t length, const ACE_Time_Value* timeout) {
  if (!Connected()) return -1;
  if (failedAfterData) {
    errno = *failedAfterData;
    failedAfterData.reset();
    return -1;
  }
  // Records that have arrived are taken at once, as many as fill the buffer, until the session has
  // nothing left of what the socket gave it and the socket has been read once in this receive (what the
  // session held may be all an earlier read brought). The kernel hands over a record a read, so a
  // session whose records it decrypts reads until the socket has none ready. The wait comes only
  // when nothing has arrived.
  SSL* ssl = stream->ssl();
  const uint64_t readsBefore = SocketReads(ssl);
  const bool recordByRecord = Sockets::ReceivesInKernel(ssl);
  auto* bytes = static_cast<char*>(buffer);
  size_t taken = 0;
  std::optional<Clock::time_point> deadline;
  const int callerError = errno;
  // The session's calls need an empty error queue; Failure empties it again after each failure.
  ERR_clear_error();
  for (;;) {
    size_t n = 0;
    errno = 0;
    const int result = SSL_read_ex(ssl, bytes + taken, length - taken, &n);
    if (result == 1) {
      taken += n;
      if (taken < length && (recordByRecord || HasUnreadInput(ssl) || SocketReads(ssl) == readsBefore)) continue;
      errno = callerError;
      return static_cast<ssize_t>(taken);
    }
    const Outcome outcome = Failure(ssl, result);
    if (taken > 0) {
      // The bytes go first; a failure waits for the next receive, which would no longer meet it
      // (a reset socket reads as closed once it has said so).
      if (outcome == Outcome::Failed) failedAfterData = errno;
      errno = callerError;
      return static_cast<ssize_t>(taken);
    }
    switch (outcome) {
      case Outcome::Closed:
        errno = callerError;
        return 0;
      case Outcome::WantRead:
      case Outcome::WantWrite:
        if (!WaitReady(stream->get_handle(), outcome == Outcome::WantRead ? POLLIN : POLLOUT, timeout, deadline)) {
          return -1;
        }
        break;
      case Outcome::Failed:
        return -1;
    }
  }
}

ssize_t SSL_Socket_Stream::send_n(const void* buffer, size_t length, const ACE_Time_Value& timeout) {
  if (!Connected()) return -1;
  if (length == 0) return 0;
  // A write the socket cannot take at once is repeated with the same bytes once it can; the
  // session keeps count of what has gone out.
  SSL* ssl = stream->ssl();
  std::optional<Clock::time_point> deadline;
  ERR_clear_error();
  for (;;) {
    size_t n = 0;
    errno = 0;
    const int result = SSL_write_ex(ssl, buffer, length, &n);
    if (result == 1) return AllOrFailure(static_cast<ssize_t>(n), length);
    switch (const Outcome outcome = Failure(ssl, result)) {
      case Outcome::Closed:
        errno = EPIPE;
        return -1;
      case Outcome::WantRead:
      case Outcome::WantWrite:
        if (!WaitReady(stream->get_handle(), outcome == Outcome::WantRead ? POLLIN : POLLOUT, &timeout, deadline)) {
          return -1;
        }
        break;
      case Outcome::Failed:
        return -1;
    }
  }
}

SSL_Socket_Stream::Outcome SSL_Socket_Stream::Failure(SSL* ssl, int result) {
  const int socketError = errno;
  const int error = SSL_get_error(ssl, result);
  ERR_clear_error();
  switch (error) {
    case SSL_ERROR_ZERO_RETURN:
      return Outcome::Closed;
    case SSL_ERROR_WANT_READ:
      return Outcome::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return Outcome::WantWrite;
    case SSL_ERROR_SYSCALL:
      // The socket's own error; a failure without one counts as a reset connection.
      errno = socketError != 0 ? socketError : ECONNRESET;
      return Outcome::Failed;
    default:
      errno = 0;
      return Outcome::Failed;
  }
}

}  // namespace Sockets
