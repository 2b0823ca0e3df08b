#pragma once
// A loopback TCP connection whose every read and write is bounded in time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TestSupport {

using Milliseconds = std::chrono::milliseconds;
inline constexpr Milliseconds kIoTimeout{5000};

// The other side closed before the awaited bytes came.
class PeerClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Polls one descriptor for `events` until `deadline`; false on time-out.
bool WaitForSocket(int fd, short events, std::chrono::steady_clock::time_point deadline);

// Reads keep bytes that arrive past what was asked for, so the next read starts with them.
// Failures throw: PeerClosed, or std::runtime_error for time-outs and socket errors.
class SocketStream {
public:
    static SocketStream Connect(std::uint16_t port, Milliseconds timeout = kIoTimeout);  // to 127.0.0.1
    explicit SocketStream(int fd);  // takes ownership
    SocketStream(SocketStream&& other) noexcept;
    SocketStream& operator=(SocketStream&& other) noexcept;
    ~SocketStream();

    int fd() const { return _fd; }

    void send(std::string_view bytes, Milliseconds timeout = kIoTimeout);
    std::string readUntil(std::string_view delimiter, Milliseconds timeout = kIoTimeout);  // delimiter included
    std::string readLine(Milliseconds timeout = kIoTimeout);                               // "\n" included
    std::string readExactly(std::size_t count, Milliseconds timeout = kIoTimeout);
    std::string readToClose(Milliseconds timeout = kIoTimeout);
    // Whatever arrives first (at least one byte); PeerClosed if the peer closes instead.
    std::string readSome(Milliseconds timeout = kIoTimeout);

    void shutdownWrite();
    void close();
    void closeAbruptly();  // RST instead of FIN (SO_LINGER 0)

    // Sees every byte as it is taken off the socket (the scripted server's transcript).
    void setReceiveObserver(std::function<void(std::string_view)> observer) { _observer = std::move(observer); }

private:
    using Clock = std::chrono::steady_clock;
    // Appends what the socket has to _buffer; false when the peer has closed.
    bool receiveMore(Clock::time_point deadline, std::string_view waitingFor);

    int _fd = -1;
    std::string _buffer;
    std::function<void(std::string_view)> _observer;
};

}  // namespace TestSupport
