#pragma once
// One Kavo per session: the first process owns the bus name "com.tarvex.Kavo3" and serves
// org.freedesktop.Application at "/com/tarvex/Kavo3"; a later process hands its URIs to that owner and ends.
// Other programs reach the same object's com.tarvex.Kavo3.Scripting with URLs to add.
// The calls' values are converted, and the scripting calls checked, on the bus object's own thread as they arrive;
// the handlers run on the thread that claims (the main thread), in a later pass of its loop, after the caller has
// its reply, so a handler that waits for the user never makes the caller give up.
// The name is claimed before the process knows it will run on (a second Kavo on the same folders ends), so the
// calls start in three steps: claimed, they wait unanswered (a process that ends leaves them unanswered, not
// lost); accepted, they are answered and what they ask waits; served, the handlers do what waited, in order, and
// all that follows.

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
        // A scripting call that passed the check. None: scripting calls are refused as unknown.
        std::function<void(ScriptCall call)> script = {};
    };
    // Runs on the bus object's own thread as the call arrives, so it keeps to the call it is given: a fault text
    // refuses the call with InvalidArgs when its turn comes, and the handler is not called.
    using ScriptCheck = std::function<std::string(const ScriptCall& call)>;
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
    // Calls from another user are refused and never reach the handlers. The calls taken wait for `accept`.
    Claim claim(std::string* why = nullptr);
    // Claims and serves `handlers` at once.
    Claim claim(Handlers handlers, std::string* why = nullptr);
    // Before claim: scripting calls, from the same user only, are checked by `check`. Without it they are refused
    // as unknown.
    void checkScripts(ScriptCheck check) { _checkScript = std::move(check); }
    // After claim: the calls are answered, those that waited first; what they ask waits for `serve`.
    void accept();
    // After claim: `handlers` do what the calls ask, first what waited, in the order it came. Accepts too.
    void serve(Handlers handlers);
    // Gives the name and the object up, before what the handlers reach goes: calls not answered yet stay so.
    void withdraw();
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
    ScriptCheck _checkScript;
};

} // namespace Platform
