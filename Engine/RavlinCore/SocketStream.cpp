#include "RavlinCore/SocketStream.h"

#include "RavlinCore/TlsContext.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

namespace Sockets {

namespace {

// A send that stopped short without an error number (the peer went away) is still a failure.
ssize_t AllOrFailure(ssize_t sent, size_t length) {
  if (sent >= 0 && static_cast<size_t>(sent) != length) {
    errno = EPIPE;
    return -1;
  }
  return sent;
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
  std::optional<std::chrono::steady_clock::time_point> deadline;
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
    const auto now = std::chrono::steady_clock::now();
    if (!deadline) deadline = now + AsDuration(timeout);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
    if (left.count() <= 0) {
      errno = ETIME;
      return -1;
    }
    pollfd ready{handle, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
    if (polled < 0 && errno != EINTR) return -1;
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
  return stream->recv(buffer, length, &timeout);
}

ssize_t SSL_Socket_Stream::recv(void* buffer, size_t length) {
  return stream->recv(buffer, std::min(length, static_cast<size_t>(INT_MAX)));
}

ssize_t SSL_Socket_Stream::send_n(const void* buffer, size_t length, const ACE_Time_Value& timeout) {
  return AllOrFailure(stream->send_n(buffer, length, &timeout), length);
}

}  // namespace Sockets
