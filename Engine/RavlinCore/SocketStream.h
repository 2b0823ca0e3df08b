#pragma once

#include <ace/SOCK_Stream.h>
#include <ace/SSL/SSL_SOCK_Stream.h>
#include <ace/Time_Value.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace Sockets {

// A time-out of the stream operations as a steady-clock duration.
std::chrono::steady_clock::duration AsDuration(const ACE_Time_Value& value);

// One connection as a worker sees it, plain or TLS. Every operation returns -1 on failure and
// leaves errno for the caller.
class Generic_Socket_Stream {
 public:
  virtual ~Generic_Socket_Stream() = default;

  // The network library's stream object; the matching connector binds to it.
  virtual ACE_SOCK& get_handle() = 0;
  virtual int set_option(int level, int option, void* value, int length) = 0;
  // Clear or set descriptor flags such as ACE_NONBLOCK.
  virtual int disable(int value) = 0;
  virtual int enable(int value) = 0;
  virtual int close() = 0;
  // One receive that waits at most the time-out: bytes received, 0 when the peer has closed, or -1.
  virtual ssize_t recv(void* buffer, size_t length, const ACE_Time_Value& timeout) = 0;
  virtual ssize_t recv(void* buffer, size_t length) = 0;
  // Sends every byte within the time-out: the length, or -1.
  virtual ssize_t send_n(const void* buffer, size_t length, const ACE_Time_Value& timeout) = 0;
};

class Socket_Stream : public Generic_Socket_Stream {
 public:
  Socket_Stream() = default;
  Socket_Stream(const Socket_Stream&) = delete;
  Socket_Stream& operator=(const Socket_Stream&) = delete;
  // Closes a socket that is still open, so no descriptor outlives its stream.
  ~Socket_Stream() override;

  ACE_SOCK_Stream& get_handle() override { return stream; }
  int set_option(int level, int option, void* value, int length) override;
  int disable(int value) override;
  int enable(int value) override;
  int close() override;
  ssize_t recv(void* buffer, size_t length, const ACE_Time_Value& timeout) override;
  ssize_t recv(void* buffer, size_t length) override;
  ssize_t send_n(const void* buffer, size_t length, const ACE_Time_Value& timeout) override;

 private:
  ACE_SOCK_Stream stream;
};

// TLS on the process-wide client context (see TlsContext.h). Once SSL_Socket_Connector has
// connected it, the session speaks through a socket BIO of our own (see TlsSocketBio.h): the
// operations wait with poll, never switch the socket's blocking mode, and never raise SIGPIPE.
class SSL_Socket_Stream : public Generic_Socket_Stream {
 public:
  SSL_Socket_Stream();
  SSL_Socket_Stream(const SSL_Socket_Stream&) = delete;
  SSL_Socket_Stream& operator=(const SSL_Socket_Stream&) = delete;
  // Closes a socket that is still open (without a TLS shutdown).
  ~SSL_Socket_Stream() override;

  ACE_SSL_SOCK_Stream& get_handle() override { return *stream; }
  int set_option(int level, int option, void* value, int length) override;
  int disable(int value) override;
  int enable(int value) override;
  // TLS shutdown, then the socket is closed. -1 with EAGAIN when the shutdown cannot finish at
  // once; the socket then stays open.
  int close() override;
  // Receives return the records that have arrived, as many as fit; 0 on the peer's close notice
  // and on an end of the connection without one; -1 with the socket's errno, with ETIME when the
  // time-out passed, with ENOTCONN once the stream is closed, or with errno 0 on any other TLS
  // failure. The untimed receive waits as long as it takes.
  ssize_t recv(void* buffer, size_t length, const ACE_Time_Value& timeout) override;
  ssize_t recv(void* buffer, size_t length) override;
  ssize_t send_n(const void* buffer, size_t length, const ACE_Time_Value& timeout) override;
  // True once the kernel decrypts the records this stream receives (kTLS).
  bool ReceivesInKernel() const;

 private:
  enum class Outcome { Closed, WantRead, WantWrite, Failed };

  // False with ENOTCONN when the stream has no socket (never connected, or closed).
  bool Connected() const;
  // timeout: none to wait without a limit.
  ssize_t Receive(void* buffer, size_t length, const ACE_Time_Value* timeout);
  // What a failed read or write of the session means; Failed leaves the errno to report.
  static Outcome Failure(SSL* ssl, int result);

  std::unique_ptr<ACE_SSL_SOCK_Stream> stream;
  // The errno of a failure met after some bytes of the same receive; the next receive reports it.
  std::optional<int> failedAfterData;
};

}  // namespace Sockets
