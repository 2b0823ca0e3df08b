#pragma once
// One Kavo per session: the first process owns the bus name "com.tarvex.Kavo3" and serves
// org.freedesktop.Application at "/com/tarvex/Kavo3"; a later process hands its URIs to that owner and ends.
// An object stays on the thread that made it; the one that claims is made on the main thread. The handlers run
// there, in a later pass of its loop, after the caller has its reply, so a handler that waits for the user never
// makes the caller give up.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace Platform {

class ApplicationObject;

class SingleInstance {
public:
    static constexpr const char* serviceName = "com.tarvex.Kavo3";
    static constexpr const char* objectPath = "/com/tarvex/Kavo3";
    static constexpr const char* interfaceName = "org.freedesktop.Application";

    struct Handlers {
        std::function<void()> activate;
        // The URIs exactly as the caller sent them.
        std::function<void(const std::vector<std::string>& uris)> open;
    };
    enum class Claim {
        Owned, // this process serves the name now
        Taken, // another process owns it
        Failed // the bus refused; `why` says how
    };

    // On the session bus, or on the bus at `address` when one is given. Calls are taken from `ownUser` only (a
    // test names another user to be refused as one).
    explicit SingleInstance(const std::string& address = {}, uid_t ownUser = ::getuid());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when there is no bus to reach; `why` says so.
    bool isConnected(std::string* why = nullptr) const;
    // Serves the interface, then asks for the name without queueing: of processes that ask at once, one owns it.
    // Calls from another user are refused and never reach the handlers.
    Claim claim(Handlers handlers, std::string* why = nullptr);
    // Calls Open on the name's owner with the URIs, or Activate when there are none. False, with `why`, when the
    // owner refused or did not answer within `limit`.
    bool handOver(const std::vector<std::string>& uris, std::chrono::milliseconds limit,
                  std::string* why = nullptr) const;

private:
    struct Connection;
    std::unique_ptr<Connection> _connection;
    std::unique_ptr<ApplicationObject> _object;
    bool _registered = false;
    bool _owned = false;
    uid_t _ownUser;
};

} // namespace Platform
