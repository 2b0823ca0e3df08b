/*
 * Picks loopback TCP ports by drawing a random start, binding and listening on each candidate to
 * test it, and recording what was given out in a set shared by the whole process under a mutex.
 * The test socket is closed again, so a returned port is not reserved. RefusedPort goes further
 * and keeps its own bound socket open until it is destroyed.
 */
#include "support/FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

namespace TestSupport {

namespace {

constexpr unsigned kLowestPort = 10000;

// Ports at or above this may be handed to outgoing connections by the kernel.
unsigned EphemeralStart()
{
    // These values stay if the file cannot be opened.
    unsigned low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    // A range that starts too low would leave few ports to draw from, so 32768 is used instead: a
    // start of 11000 is rejected, 11001 is kept.
    return low > kLowestPort + 1000 ? low : 32768;
}

bool BindLoopback(int fd, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool CanListen(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Peers bind with SO_REUSEADDR too, so connections left in TIME_WAIT do not make a port busy.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool free = BindLoopback(fd, port) && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

}  // namespace

std::uint16_t FreePortRange(unsigned count)
{
    static std::mutex mutex;
    static std::set<unsigned> handedOut;
    static std::mt19937 random(static_cast<unsigned>(::getpid()) ^
                               static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static const unsigned highest = EphemeralStart() - 1;

    std::lock_guard lock(mutex);
    // Keeps the end of the range within bounds: with highest 32767 and count 16 the last possible
    // start is 32752. `count` must not exceed the ports available.
    std::uniform_int_distribution<unsigned> pick(kLowestPort, highest - count + 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const unsigned first = pick(random);
        bool free = true;
        for (unsigned port = first; free && port < first + count; ++port)
            free = !handedOut.count(port) && CanListen(static_cast<std::uint16_t>(port));
        if (!free)
            continue;
        // Recorded only once the whole range has passed, so a rejected draw uses up no ports.
        for (unsigned port = first; port < first + count; ++port)
            handedOut.insert(port);
        return static_cast<std::uint16_t>(first);
    }
    throw std::runtime_error("no free range of " + std::to_string(count) + " loopback ports");
}

std::uint16_t FreePort()
{
    return FreePortRange(1);
}

RefusedPort::RefusedPort()
{
    // Bound without SO_REUSEADDR: a peer's bind to the port fails, even one that sets it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // FreePort has already closed its test socket, so another process can take the port before
        // the bind below; the loop then draws another.
        const std::uint16_t port = FreePort();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        if (BindLoopback(fd, port)) {
            _fd = fd;
            _port = port;
            return;
        }
        ::close(fd);
    }
    throw std::runtime_error("no loopback port could be held closed");
}

RefusedPort::~RefusedPort()
{
    ::close(_fd);
}

}  // namespace TestSupport
