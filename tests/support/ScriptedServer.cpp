/*
 * Accepts loopback connections on one thread and gives each its own thread, which either plays the
 * script picked by connection index or asks the handler for steps after each request head. Steps
 * act through the connection's SocketStream; a failed read or write throws, and serve turns that
 * into the record's error. One mutex guards the stop flag, the connection list and the records,
 * and one condition variable announces both stopping and finished connections.
 */
#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace TestSupport {

namespace {

// Connections stay in the list until the server is destroyed, so this caps the total accepted, not
// those open at once.
constexpr std::size_t kMaxConnections = 256;
constexpr std::size_t kMaxRequestsPerConnection = 1000;
// Nothing wakes the acceptor's poll, so this is also about how long it takes to notice _stopping.
constexpr int kAcceptPollMs = 20;

// The script stops because the server is shutting down.
struct Stopping {};

}  // namespace

Step ReadUntil(std::string delimiter) { return {Step::Kind::ReadUntil, std::move(delimiter), 0, {}}; }
Step ReadLine() { return ReadUntil("\n"); }
Step ReadBytes(std::size_t count) { return {Step::Kind::ReadBytes, {}, count, {}}; }
Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), 0, {}}; }
Step SendInPieces(std::string bytes, std::size_t pieceSize, Milliseconds pause)
{
    // A piece size of 0 would keep run's loop at the same offset for ever, so it becomes 1.
    return {Step::Kind::SendInPieces, std::move(bytes), std::max<std::size_t>(pieceSize, 1), pause};
}
Step Stall(Milliseconds duration) { return {Step::Kind::Stall, {}, 0, duration}; }
Step Close() { return {Step::Kind::Close, {}, 0, {}}; }
Step CloseAbruptly() { return {Step::Kind::CloseAbruptly, {}, 0, {}}; }

ScriptedServer::ScriptedServer(std::vector<Script> scripts, Milliseconds stepTimeout)
    : ScriptedServer(std::move(scripts), nullptr, stepTimeout)
{
}

ScriptedServer::ScriptedServer(RequestHandler handler, Milliseconds stepTimeout)
    : ScriptedServer({}, std::move(handler), stepTimeout)
{
}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, RequestHandler handler, Milliseconds stepTimeout)
    : _scripts(std::move(scripts)), _handler(std::move(handler)), _stepTimeout(stepTimeout)
{
    if (!_handler && _scripts.empty())
        throw std::invalid_argument("ScriptedServer needs a script or a request handler");
    // Non-blocking, because accept4 runs with the mutex held and must not hang when a client has
    // gone away since poll.
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listener < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // The port stays 0, so the kernel picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 64) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(_listener);
        throw std::runtime_error(std::string("ScriptedServer listen: ") + std::strerror(error));
    }
    _port = ntohs(address.sin_port);
    // Started last: the loop uses _listener at once, and a throw after this would destroy a
    // joinable thread, which terminates the process.
    _acceptor = std::thread([this] { acceptLoop(); });
}

ScriptedServer::~ScriptedServer()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Wakes connection threads blocked in a read or write.
        for (const auto& connection : _connections) {
            if (connection->stream.fd() >= 0)
                ::shutdown(connection->stream.fd(), SHUT_RDWR);
        }
    }
    _changed.notify_all();
    // After this join no connection can be added, so the list is walked without the lock. Holding
    // it while joining would deadlock, since serve needs it to finish.
    _acceptor.join();
    ::close(_listener);
    for (const auto& connection : _connections)
        connection->thread.join();
}

void ScriptedServer::acceptLoop()
{
    for (;;) {
        pollfd entry{_listener, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kAcceptPollMs);
        // Held from the check until the connection is stored and its thread started, so the
        // destructor either finds the connection in the list or this loop sees _stopping.
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        if (ready <= 0)
            continue;
        const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // At the limit a client is accepted and closed straight away, without a record or an
        // index.
        if (_connections.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        const std::size_t index = _connections.size();
        _connections.push_back(std::make_unique<Connection>(fd));
        // The list holds pointers, so this reference stays valid for the thread and the observer
        // when the vector grows.
        Connection& connection = *_connections.back();
        // Runs inside the stream's reads on the connection's thread, so bytes are recorded even
        // when the read then times out. The mutex is not recursive: never read from the stream
        // while holding it.
        connection.stream.setReceiveObserver([this, &connection](std::string_view bytes) {
            std::lock_guard recordLock(_mutex);
            connection.record.received.append(bytes);
        });
        connection.thread = std::thread([this, &connection, index] { serve(connection, index); });
    }
}

void ScriptedServer::serve(Connection& connection, std::size_t index)
{
    std::string error;
    bool open = true;
    try {
        // With two scripts, connection 0 runs script 0, connection 1 runs script 1, and connection
        // 5 gets min(5, 1), script 1 again.
        if (_handler)
            open = serveRequests(connection, index);
        else
            open = run(connection, _scripts[std::min(index, _scripts.size() - 1)]);
    } catch (const Stopping&) {
        error = "server stopped";
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    // Still true after an exception, so a failed script closes here too. Closing comes before
    // `finished` is set, which lets a waiter rely on the connection being closed.
    if (open)
        closeConnection(connection, false);
    {
        std::lock_guard lock(_mutex);
        connection.record.error = error;
        connection.record.finished = true;
    }
    _changed.notify_all();
}

bool ScriptedServer::serveRequests(Connection& connection, std::size_t index)
{
    for (std::size_t served = 0; served < kMaxRequestsPerConnection; ++served) {
        std::string request;
        try {
            request = connection.stream.readUntil("\r\n\r\n", _stepTimeout);
        } catch (const std::runtime_error&) {
            // Without a first request the failure goes on to serve and ends up in the record's
            // error.
            if (served == 0)
                throw;
            return true;  // a quiet or closed keep-alive connection ends normally
        }
        if (!run(connection, _handler(request, index)))
            return false;
    }
    return true;
}

bool ScriptedServer::run(Connection& connection, const Script& script)
{
    SocketStream& stream = connection.stream;
    for (const Step& step : script) {
        switch (step.kind) {
        case Step::Kind::ReadUntil:
            // The returned bytes are dropped, as the observer has already recorded them.
            stream.readUntil(step.bytes, _stepTimeout);
            break;
        case Step::Kind::ReadBytes:
            stream.readExactly(step.count, _stepTimeout);
            break;
        case Step::Kind::Send:
            stream.send(step.bytes, _stepTimeout);
            break;
        case Step::Kind::SendInPieces:
            // Ten bytes in pieces of 4 go out from offsets 0, 4 and 8 as 4, 4 and 2 bytes, with
            // two pauses between them.
            for (std::size_t at = 0; at < step.bytes.size(); at += step.count) {
                if (at > 0)
                    pause(step.duration);
                stream.send(std::string_view(step.bytes).substr(at, step.count), _stepTimeout);
            }
            break;
        case Step::Kind::Stall:
            pause(step.duration);
            break;
        case Step::Kind::Close:
        case Step::Kind::CloseAbruptly:
            closeConnection(connection, step.kind == Step::Kind::CloseAbruptly);
            return false;
        }
    }
    return true;
}

void ScriptedServer::pause(Milliseconds duration)
{
    std::unique_lock lock(_mutex);
    // Waits on the condition instead of sleeping, so the destructor cuts a long stall short.
    if (_changed.wait_for(lock, duration, [this] { return _stopping; }))
        throw Stopping();
}

void ScriptedServer::closeConnection(Connection& connection, bool abruptly)
{
    std::lock_guard lock(_mutex);  // the destructor must not shut down a descriptor number reused elsewhere
    if (abruptly) {
        connection.stream.closeAbruptly();
    } else {
        connection.stream.shutdownWrite();
        connection.stream.close();
    }
}

std::size_t ScriptedServer::connectionCount() const
{
    std::lock_guard lock(_mutex);
    return _connections.size();
}

bool ScriptedServer::waitForFinished(std::size_t count, Milliseconds timeout) const
{
    std::unique_lock lock(_mutex);
    // Counts finished connections in whatever order they end, so a true result does not say that
    // connection 0 is among them.
    return _changed.wait_for(lock, timeout, [&] {
        return std::count_if(_connections.begin(), _connections.end(),
                             [](const auto& connection) { return connection->record.finished; }) >=
               static_cast<std::ptrdiff_t>(count);
    });
}

ConnectionRecord ScriptedServer::connection(std::size_t index) const
{
    std::lock_guard lock(_mutex);
    // A copy made under the lock; for a connection still running it is a snapshot.
    return _connections.at(index)->record;
}

}  // namespace TestSupport
