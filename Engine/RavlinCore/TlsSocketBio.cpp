#include "RavlinCore/TlsSocketBio.h"

#include <openssl/bio.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Sockets {

namespace {

// What one read from the socket may take: many records of at most 16 KiB and a little each. The
// session asks for a record at a time and gets it from here; its own read-ahead would move what
// is left to the front of its buffer for every record.
constexpr size_t kBlockBytes = 128 * 1024;

struct Socket {
  explicit Socket(int handle) : handle(handle) {}

  int handle;
  std::vector<char> block;  // taken from the socket, handed out from begin to end
  size_t begin = 0;
  size_t end = 0;
  uint64_t reads = 0;  // reads from the socket that brought bytes
};

Socket& SocketOf(BIO* bio) { return *static_cast<Socket*>(BIO_get_data(bio)); }

bool TryAgain(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Refills the empty block: true when bytes came.
bool Refill(BIO* bio, Socket& socket) {
  if (socket.block.empty()) socket.block.resize(kBlockBytes);
  for (;;) {
    const ssize_t n = ::recv(socket.handle, socket.block.data(), socket.block.size(), MSG_DONTWAIT);
    if (n > 0) {
      socket.begin = 0;
      socket.end = static_cast<size_t>(n);
      ++socket.reads;
      return true;
    }
    if (n == 0) {
      // Lets the session tell an end of the connection from a socket with nothing to read.
      BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
      return false;
    }
    if (errno == EINTR) continue;
    if (TryAgain(errno)) BIO_set_retry_read(bio);
    return false;
  }
}

int Read(BIO* bio, char* buffer, size_t length, size_t* done) {
  BIO_clear_retry_flags(bio);
  Socket& socket = SocketOf(bio);
  if (socket.begin == socket.end && !Refill(bio, socket)) return 0;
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

long Control(BIO* bio, int command, long, void* pointer) {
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

}  // namespace

bool UseNonBlockingSocket(SSL* ssl, int handle) {
  const BIO_METHOD* method = Method();
  BIO* bio = ssl != nullptr && method != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr) return false;
  // The BIO owns its state from here on; Destroy frees it.
  BIO_set_data(bio, new Socket(handle));
  BIO_set_init(bio, 1);
  // One BIO both ways: the session takes the one reference.
  SSL_set_bio(ssl, bio, bio);
  return true;
}

bool HasUnreadInput(SSL* ssl) { return SSL_has_pending(ssl) == 1 || BIO_pending(SSL_get_rbio(ssl)) > 0; }

uint64_t SocketReads(SSL* ssl) {
  BIO* bio = SSL_get_rbio(ssl);
  if (bio == nullptr || BIO_method_type(bio) != MethodType()) return 0;
  return SocketOf(bio).reads;
}

}  // namespace Sockets
