/*
 * Gives a non-blocking TCP socket blocking-style calls, each with one deadline. Reads go through
 * receiveMore, which appends what arrives to _buffer; the read methods then cut their share from
 * the front and leave any rest for the next call. The observer sees bytes as they arrive, before a
 * method returns them. A stream owns its descriptor, and -1 marks it closed or moved from.
 */
#include "support/SocketStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace TestSupport {

namespace {

// Checked before each receive, so the buffer can pass it by up to one block.
constexpr std::size_t kReadLimit = std::size_t(1) << 30;  // a runaway peer cannot fill memory

std::runtime_error SocketError(const std::string& what, int error)
{
    return std::runtime_error(what + ": " + std::strerror(error));
}

// Short and on one line, for error messages.
std::string Printable(std::string_view text)
{
    constexpr std::size_t kShown = 200;
    std::string shown = text.size() > kShown ? "..." : "";
    // Keeps the end, where the peer stopped: 500 characters become "..." and the last 200.
    if (text.size() > kShown)
        text = text.substr(text.size() - kShown);
    for (const char c : text)
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
}

}  // namespace

// True means only that the socket call is worth trying again: poll also reports errors and
// hang-ups, which that call then brings out. False means the deadline has passed.
bool WaitForSocket(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // The cast rounds down, so less than a millisecond left counts as expired.
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        // An interrupted poll goes round again with the time that remains.
        if (ready < 0 && errno != EINTR)
            throw SocketError("poll", errno);
    }
}

SocketStream SocketStream::Connect(std::uint16_t port, Milliseconds timeout)
{
    // Owned by the stream from here on, so every throw below closes it.
    SocketStream stream(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (stream._fd < 0)
        throw SocketError("socket", errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string target = "127.0.0.1:" + std::to_string(port);
    if (::connect(stream._fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The usual answer of a non-blocking connect, which goes on in the background.
        if (errno != EINPROGRESS)
            throw SocketError("connect " + target, errno);
        if (!WaitForSocket(stream._fd, POLLOUT, Clock::now() + timeout))
            throw std::runtime_error("connect " + target + ": timed out");
        // Becoming writable says only that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(stream._fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            throw SocketError("connect " + target, error);
    }
    return stream;
}

SocketStream::SocketStream(int fd) : _fd(fd)
{
    // Also covers descriptors handed in from elsewhere: on a blocking socket, send and recv would
    // wait in the kernel and never reach the deadline check.
    if (_fd >= 0)
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
}

SocketStream::SocketStream(SocketStream&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _buffer(std::move(other._buffer)), _observer(std::move(other._observer))
{
}

SocketStream& SocketStream::operator=(SocketStream&& other) noexcept
{
    if (this != &other) {
        // Closes the descriptor held so far, which would leak when overwritten.
        close();
        _fd = std::exchange(other._fd, -1);
        _buffer = std::move(other._buffer);
        _observer = std::move(other._observer);
    }
    return *this;
}

SocketStream::~SocketStream()
{
    close();
}

void SocketStream::send(std::string_view bytes, Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t sent = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The kernel may take only part; the loop sends the rest under the same deadline.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitForSocket(_fd, POLLOUT, deadline))
                throw std::runtime_error("send: timed out with " + std::to_string(bytes.size()) + " bytes left");
        } else if (sent < 0 && errno != EINTR) {
            throw SocketError("send", errno);
        }
    }
}

// Adds one block and returns true, or returns false once the peer has closed. It throws on
// timeout, error or a full buffer, and what was buffered stays for a later read.
bool SocketStream::receiveMore(Clock::time_point deadline, std::string_view waitingFor)
{
    if (_buffer.size() > kReadLimit)
        throw std::runtime_error("more than " + std::to_string(kReadLimit) + " bytes without " +
                                 std::string(waitingFor));
    char block[1 << 16];
    for (;;) {
        // Tried before waiting, so data that is already there is delivered even when the deadline
        // has passed.
        const ssize_t received = ::recv(_fd, block, sizeof block, 0);
        if (received > 0) {
            _buffer.append(block, static_cast<std::size_t>(received));
            if (_observer)
                _observer(std::string_view(block, static_cast<std::size_t>(received)));
            return true;
        }
        if (received == 0)
            return false;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitForSocket(_fd, POLLIN, deadline))
                throw std::runtime_error("timed out waiting for " + std::string(waitingFor) + " (have " +
                                         std::to_string(_buffer.size()) + " bytes)");
        } else if (errno != EINTR) {
            throw SocketError("recv while waiting for " + std::string(waitingFor), errno);
        }
    }
}

std::string SocketStream::readUntil(std::string_view delimiter, Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    const std::string what = "\"" + Printable(delimiter) + "\"";
    std::size_t searchFrom = 0;
    for (;;) {
        const std::size_t found = _buffer.find(delimiter, searchFrom);
        if (found != std::string::npos) {
            std::string head = _buffer.substr(0, found + delimiter.size());
            _buffer.erase(0, found + delimiter.size());
            return head;
        }
        // A delimiter may be split between blocks. With 10 bytes buffered and "\r\n\r\n", the next
        // search starts at 7, so the last three bytes can still begin a match without rescanning
        // the rest.
        searchFrom = _buffer.size() >= delimiter.size() ? _buffer.size() - delimiter.size() + 1 : 0;
        if (!receiveMore(deadline, what))
            throw PeerClosed("peer closed before " + what + " after \"" + Printable(_buffer) + "\"");
    }
}

std::string SocketStream::readLine(Milliseconds timeout)
{
    return readUntil("\n", timeout);
}

std::string SocketStream::readExactly(std::size_t count, Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    const std::string what = std::to_string(count) + " bytes";
    // Bytes left by earlier reads count first, so the socket may not be touched at all.
    while (_buffer.size() < count) {
        if (!receiveMore(deadline, what))
            throw PeerClosed("peer closed after " + std::to_string(_buffer.size()) + " of " + what);
    }
    std::string head = _buffer.substr(0, count);
    _buffer.erase(0, count);
    return head;
}

std::string SocketStream::readToClose(Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Ends at the peer's close; the result includes what earlier reads left in the buffer.
    while (receiveMore(deadline, "the peer to close")) {
    }
    return std::exchange(_buffer, std::string());
}

std::string SocketStream::readSome(Milliseconds timeout)
{
    // Leftover bytes are returned at once, without a receive.
    if (_buffer.empty() && !receiveMore(Clock::now() + timeout, "any byte"))
        throw PeerClosed("peer closed");
    return std::exchange(_buffer, std::string());
}

void SocketStream::shutdownWrite()
{
    if (_fd >= 0)
        ::shutdown(_fd, SHUT_WR);
}

void SocketStream::close()
{
    // Set to -1 as it is closed, so a second close or the destructor cannot hit a reused number.
    if (_fd >= 0)
        ::close(std::exchange(_fd, -1));
}

void SocketStream::closeAbruptly()
{
    if (_fd < 0)
        return;
    // Linger on with zero seconds makes close drop unsent data and send RST instead of FIN.
    const linger reset{1, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close();
}

}  // namespace TestSupport
