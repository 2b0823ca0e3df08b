#pragma once
// An in-process TCP server on 127.0.0.1 that plays a script on each connection, for the faults real
// servers will not produce: stalls, splits, early closes, resets, malformed answers.
#include "support/SocketStream.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

struct Step {
    enum class Kind { ReadUntil, ReadBytes, Send, SendInPieces, Stall, Close, CloseAbruptly };
    Kind kind;
    std::string bytes;       // ReadUntil: the delimiter; Send, SendInPieces: the data
    std::size_t count = 0;   // ReadBytes: how many; SendInPieces: the piece size
    Milliseconds duration{}; // Stall: how long; SendInPieces: the pause after each piece but the last
};
using Script = std::vector<Step>;

Step ReadUntil(std::string delimiter);  // e.g. "\r\n\r\n" for a request head
Step ReadLine();                        // through "\n" (an FTP command)
Step ReadBytes(std::size_t count);      // a binary greeting (SOCKS)
Step Send(std::string bytes);
Step SendInPieces(std::string bytes, std::size_t pieceSize, Milliseconds pause);
Step Stall(Milliseconds duration);
Step Close();          // FIN
Step CloseAbruptly();  // RST (SO_LINGER 0)

struct ConnectionRecord {
    std::string received;   // every byte read from the client, in order
    std::string error;      // why the script stopped early; empty if it ran to its end
    bool finished = false;  // the server has closed the connection
};

// Each connection runs on its own thread; every read and write waits at most `stepTimeout`, and a
// connection closes (FIN) when its script ends. The destructor ends all connections and joins.
class ScriptedServer {
public:
    // Connection i runs scripts[i]; connections beyond the last script run the last one again.
    explicit ScriptedServer(std::vector<Script> scripts, Milliseconds stepTimeout = kIoTimeout);

    // HTTP-like: reads a request head ("\r\n\r\n"), runs the steps handler(head, connection index) returns,
    // and repeats until the client goes quiet or closes, or a step closes. The handler runs on the
    // connection's thread, possibly on several at once.
    using RequestHandler = std::function<Script(const std::string& request, std::size_t connection)>;
    explicit ScriptedServer(RequestHandler handler, Milliseconds stepTimeout = kIoTimeout);

    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return _port; }
    std::size_t connectionCount() const;
    // True once `count` connections have finished; false after `timeout`.
    bool waitForFinished(std::size_t count, Milliseconds timeout = kIoTimeout) const;
    ConnectionRecord connection(std::size_t index) const;  // throws std::out_of_range

private:
    struct Connection {
        explicit Connection(int fd) : stream(fd) {}
        SocketStream stream;
        ConnectionRecord record;
        std::thread thread;
    };

    ScriptedServer(std::vector<Script> scripts, RequestHandler handler, Milliseconds stepTimeout);
    void acceptLoop();
    void serve(Connection& connection, std::size_t index);
    // Both false once a step has closed the connection.
    bool serveRequests(Connection& connection, std::size_t index);
    bool run(Connection& connection, const Script& script);
    void pause(Milliseconds duration);
    void closeConnection(Connection& connection, bool abruptly);

    const std::vector<Script> _scripts;
    const RequestHandler _handler;
    const Milliseconds _stepTimeout;
    int _listener = -1;
    std::uint16_t _port = 0;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _stopping = false;
    std::vector<std::unique_ptr<Connection>> _connections;
    std::thread _acceptor;
};

}  // namespace TestSupport
