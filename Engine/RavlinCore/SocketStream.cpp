#include "RavlinCore/SocketStream.h"

#include "RavlinCore/TlsContext.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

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
  return stream.recv(buffer, length, &timeout);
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
