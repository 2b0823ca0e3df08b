#pragma once
// One Kavo per session: the first process owns the bus name "com.tarvex.Kavo3" and serves
// org.freedesktop.Application at "/com/tarvex/Kavo3"; a later process hands its URIs to that owner and ends.
// Other programs reach the same object's com.tarvex.Kavo3.Scripting with URLs to add.
// The calls' values are converted, and the scripting calls checked, on the bus object's own thread as they arrive;
// the handlers run on the thread that claims (the main thread), in a later pass of its loop, after the caller has
// its reply, so a handler that waits for the user never makes the caller give up.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace Platform {

class ApplicationObject;

class SingleInstance {
public:
    static constexpr const char* serviceName = "com.tarvex.Kavo3";
    static constexpr const char* objectPath = "/com/tarvex/Kavo3";
    static constexpr const char* interfaceName = "org.freedesktop.Application";
    static constexpr const char* scriptingInterfaceName = "com.tarvex.Kavo3.Scripting";

    // A call on the scripting interface, its values as sent: AddURL(s url), AddURLs(as urls, a{sv} arguments),
    // RunScheduledTasks(), openURL(s text).
    struct ScriptCall {
        struct Argument {
            std::string key;
            // The value's D-Bus signature; its texts when that is "s" or "as".
            std::string signature;
            std::vector<std::string> texts;
        };
        std::string method;
        // AddURL's url, openURL's text, AddURLs' urls.
        std::vector<std::string> texts;
        // AddURLs' arguments, by key.
        std::vector<Argument> arguments;
    };

    struct Handlers {
        std::function<void()> activate;
        // The URIs exactly as the caller sent them.
        std::function<void(std::vector<std::string> uris)> open;
    };
    struct ScriptHandlers {
        // Runs on the bus object's own thread as the call arrives, so it keeps to the call it is given: a fault
        // text refuses the call with InvalidArgs when its turn comes, and `script` is not called.
        std::function<std::string(const ScriptCall& call)> checkScript;
        std::function<void(ScriptCall call)> script;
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
    // Before claim: scripting calls go to these, from the same user only. Without them they are refused as
    // unknown.
    void serveScripting(ScriptHandlers handlers) { _scriptHandlers = std::move(handlers); }
    // Calls Open on the name's owner with the URIs, or Activate when there are none. False, with `why`, when the
    // owner refused or did not answer within `limit`.
    bool handOver(const std::vector<std::string>& uris, std::chrono::milliseconds limit,
                  std::string* why = nullptr) const;
    // Calls the scripting interface's openURL on the name's owner with `text`. False, with `why`, when nobody owns
    // the name, or the owner refused or did not answer within `limit`.
    bool handServiceText(const std::string& text, std::chrono::milliseconds limit, std::string* why = nullptr) const;

private:
    struct Connection;
    std::unique_ptr<Connection> _connection;
    std::unique_ptr<ApplicationObject> _object;
    bool _registered = false;
    bool _owned = false;
    uid_t _ownUser;
    ScriptHandlers _scriptHandlers;
};

} // namespace Platform
