#pragma once
// The helper's place on the session bus: it owns the helper's name (no queueing, so of helpers started at once
// one stays) and serves Quit, for the login item's off switch, to callers of its own user only.

#include <QtDBus/QDBusConnection>

#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

class QuitObject;

class HelperService {
public:
    enum class Claim { Owned, Taken, Failed };

    // `ownUser` is the one user whose Quit is obeyed (a test names another to be refused as one).
    HelperService(QDBusConnection bus, std::function<void()> quit, uid_t ownUser = ::getuid());
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    // Serves Quit, then asks for the name. `why` says what failed or who has it.
    Claim claim(std::string* why);

private:
    QDBusConnection _bus;
    std::unique_ptr<QuitObject> _object;
    bool _registered = false;
    bool _owned = false;
};
