#include "RavlinCore/TlsSocketBio.h"

#include <openssl/bio.h>
#include <openssl/tls1.h>

#include <linux/tls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Sockets {

namespace {

// What one read from the socket may take: many records of at most 16 KiB and a little each. The
// session asks for a record at a time and gets it from here; its own read-ahead would move what
// is left to the front of its buffer for every record.
constexpr size_t kBlockBytes = 128 * 1024;

// The record header the session expects in front of what the kernel hands over: type, version,
// length.
constexpr size_t kHeaderBytes = 5;

// BIO_CTRL_SET_KTLS: how the session hands over its receive keys. OpenSSL's own socket BIOs answer
// it; its public headers leave it unnamed.
constexpr int kSetKernelTls = 72;

std::atomic<bool>& KernelReceiveAllowed() {
  static std::atomic<bool> allowed{std::getenv("KAVO_NO_KTLS") == nullptr};
  return allowed;
}

struct Socket {
  Socket(SSL* ssl, int handle, bool kernelAllowed) : ssl(ssl), handle(handle), kernelAllowed(kernelAllowed) {}

  SSL* ssl;  // the session that owns this BIO
  int handle;
  const bool kernelAllowed;
  bool kernel = false;      // the kernel decrypts the records
  std::vector<char> block;  // taken from the socket, handed out from begin to end
  size_t begin = 0;
  size_t end = 0;
  uint64_t reads = 0;  // reads from the socket that brought bytes
};

Socket& SocketOf(BIO* bio) { return *static_cast<Socket*>(BIO_get_data(bio)); }

bool TryAgain(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// What a receive that brought nothing tells the session: the end of the connection, a socket with
// nothing to read yet, or a failure with its errno.
void NoteNothing(BIO* bio, ssize_t result) {
  if (result == 0) {
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  } else if (TryAgain(errno)) {
    BIO_set_retry_read(bio);
  }
}

// One receive of at most room bytes: how many came, or 0 with the BIO told why.
size_t ReceiveInto(BIO* bio, Socket& socket, char* into, size_t room) {
  for (;;) {
    const ssize_t n = ::recv(socket.handle, into, room, MSG_DONTWAIT);
    if (n > 0) {
      ++socket.reads;
      return static_cast<size_t>(n);
    }
    if (n < 0 && errno == EINTR) continue;
    NoteNothing(bio, n);
    return 0;
  }
}

// One record the kernel has decrypted, put at into behind the header the session reads first (the
// kernel gives the record's type apart and its content alone): the size of both, or 0 with the BIO
// told why. A record longer than the room comes in parts, each with its own header.
size_t ReceiveKernelRecord(BIO* bio, Socket& socket, char* into, size_t room) {
  iovec content{into + kHeaderBytes, std::min<size_t>(room - kHeaderBytes, SSL3_RT_MAX_PLAIN_LENGTH)};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(unsigned char))];
  for (;;) {
    msghdr message{};
    message.msg_iov = &content;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket.handle, &message, MSG_DONTWAIT);
    const cmsghdr* type = n >= 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    // An empty record still carries its type; the end of the connection has none.
    if (type != nullptr && type->cmsg_level == SOL_TLS && type->cmsg_type == TLS_GET_RECORD_TYPE) {
      into[0] = static_cast<char>(*CMSG_DATA(type));
      into[1] = TLS1_2_VERSION_MAJOR;
      into[2] = TLS1_2_VERSION_MINOR;
      into[3] = static_cast<char>(n >> 8);
      into[4] = static_cast<char>(n & 0xff);
      ++socket.reads;
      return kHeaderBytes + static_cast<size_t>(n);
    }
    if (n > 0) {
      // Content without its type cannot be handed on.
      errno = EPROTO;
      return 0;
    }
    if (n < 0 && errno == EINTR) continue;
    NoteNothing(bio, n);
    return 0;
  }
}

// Fills the empty block: true when bytes came.
bool Refill(BIO* bio, Socket& socket) {
  if (socket.block.empty()) socket.block.resize(kBlockBytes);
  const size_t n = socket.kernel ? ReceiveKernelRecord(bio, socket, socket.block.data(), socket.block.size())
                                 : ReceiveInto(bio, socket, socket.block.data(), socket.block.size());
  socket.begin = 0;
  socket.end = n;
  return n > 0;
}

int Read(BIO* bio, char* buffer, size_t length, size_t* done) {
  BIO_clear_retry_flags(bio);
  Socket& socket = SocketOf(bio);
  if (socket.begin == socket.end) {
    if (socket.kernel && length > kHeaderBytes) {
      // Straight into the session's buffer, which takes a whole record.
      *done = ReceiveKernelRecord(bio, socket, buffer, length);
      return *done > 0 ? 1 : 0;
    }
    if (!socket.kernel && socket.kernelAllowed && SSL_in_init(socket.ssl)) {
      // During a handshake no more than the session asks for, which is up to the end of a record:
      // the kernel may take over the socket once the keys are set, and it would never see what
      // the block had taken.
      *done = ReceiveInto(bio, socket, buffer, length);
      return *done > 0 ? 1 : 0;
    }
    if (!Refill(bio, socket)) return 0;
  }
  const size_t n = std::min(length, socket.end - socket.begin);
  std::memcpy(buffer, socket.block.data() + socket.begin, n);
  socket.begin += n;
  *done = n;
  return 1;
}

int Write(BIO* bio, const char* data, size_t length, size_t* done) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::send(SocketOf(bio).handle, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      *done = static_cast<size_t>(n);
      return 1;
    }
    if (errno == EINTR) continue;
    if (TryAgain(errno)) BIO_set_retry_write(bio);
    return 0;
  }
}

// The session offers its receive keys once a handshake has set them (or a key update has renewed
// them). The kernel takes the records from where the socket stands, so the block must hold
// nothing. False leaves the decryption to the session; the socket works as before.
bool StartKernelReceive(Socket& socket, void* keys) {
  if (!socket.kernelAllowed || socket.begin != socket.end) return false;
  const int callerError = errno;
  if (!socket.kernel && ::setsockopt(socket.handle, IPPROTO_TCP, TCP_ULP, "tls", sizeof "tls") != 0 &&
      errno != EEXIST) {
    errno = callerError;
    return false;
  }
  // OpenSSL's own socket BIO knows the layout of the keys it hands over and sets them on the socket.
  BIO* setter = BIO_new(BIO_s_socket());
  bool started = false;
  if (setter != nullptr) {
    BIO_set_fd(setter, socket.handle, BIO_NOCLOSE);
    started = BIO_ctrl(setter, kSetKernelTls, 0, keys) == 1;
    BIO_free(setter);
  }
  socket.kernel = socket.kernel || started;
  errno = callerError;
  return started;
}

long Control(BIO* bio, int command, long number, void* pointer) {
  if (BIO_get_init(bio) == 0) return 0;
  Socket& socket = SocketOf(bio);
  switch (command) {
    case BIO_C_GET_FD:
      if (pointer != nullptr) *static_cast<int*>(pointer) = socket.handle;
      return socket.handle;
    case BIO_CTRL_PENDING:
      return static_cast<long>(socket.end - socket.begin);
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    case BIO_CTRL_FLUSH:
      // Nothing is held back: every write goes to the socket at once.
      return 1;
    case kSetKernelTls:
      // Receive keys only (number 0): what is sent stays encrypted by the session.
      return number == 0 && StartKernelReceive(socket, pointer) ? 1 : 0;
    case BIO_CTRL_GET_KTLS_RECV:
      return socket.kernel ? 1 : 0;
    default:
      return 0;
  }
}

int Destroy(BIO* bio) {
  delete static_cast<Socket*>(BIO_get_data(bio));
  BIO_set_data(bio, nullptr);
  return 1;
}

// The type number of our BIOs, drawn once.
int MethodType() {
  static const int type = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR;
  return type;
}

const BIO_METHOD* Method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(MethodType(), "non-blocking socket");
    if (made != nullptr && (BIO_meth_set_read_ex(made, Read) != 1 || BIO_meth_set_write_ex(made, Write) != 1 ||
                            BIO_meth_set_ctrl(made, Control) != 1 || BIO_meth_set_destroy(made, Destroy) != 1)) {
      BIO_meth_free(made);
      made = nullptr;
    }
    return made;
  }();
  return method;
}

// Our BIO when the session reads through one, or null.
Socket* SocketOfSession(SSL* ssl) {
  BIO* bio = SSL_get_rbio(ssl);
  return bio != nullptr && BIO_method_type(bio) == MethodType() ? &SocketOf(bio) : nullptr;
}

}  // namespace

bool UseNonBlockingSocket(SSL* ssl, int handle) {
  const BIO_METHOD* method = Method();
  BIO* bio = ssl != nullptr && method != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr) return false;
  const bool kernelAllowed = KernelReceiveAllowed();
  // The BIO owns its state from here on; Destroy frees it.
  BIO_set_data(bio, new Socket(ssl, handle, kernelAllowed));
  BIO_set_init(bio, 1);
  // One BIO both ways: the session takes the one reference.
  SSL_set_bio(ssl, bio, bio);
  // The session offers its keys to the BIO only when asked to; without kTLS in OpenSSL it never does.
  if (kernelAllowed) {
    SSL_set_options(ssl, SSL_OP_ENABLE_KTLS);
  } else {
    SSL_clear_options(ssl, SSL_OP_ENABLE_KTLS);
  }
  return true;
}

void AllowKernelReceive(bool allowed) { KernelReceiveAllowed() = allowed; }

bool ReceivesInKernel(SSL* ssl) {
  const Socket* socket = SocketOfSession(ssl);
  return socket != nullptr && socket->kernel;
}

bool HasUnreadInput(SSL* ssl) { return SSL_has_pending(ssl) == 1 || BIO_pending(SSL_get_rbio(ssl)) > 0; }

uint64_t SocketReads(SSL* ssl) {
  const Socket* socket = SocketOfSession(ssl);
  return socket != nullptr ? socket->reads : 0;
}

}  // namespace Sockets
