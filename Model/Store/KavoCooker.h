#pragma once
// The cookie store: one captured web-login cookie per server (KavoCookie records), offered as a task's
// authorization. Main thread only.

#include "Model/Records/KavoCookie.h"
#include "Platform/Value.h"

#include <optional>
#include <string_view>
#include <vector>

namespace Platform {
class ObjectContext;
}

class KavoCooker {
public:
    // The store's context; not owned, it must outlive its use here.
    Platform::ObjectContext* context() const { return _context; }
    void setContext(Platform::ObjectContext* context) { _context = context; }

    // Gives the cookie of exactly this server text the new value, or makes a new record. Does not save.
    KavoCookie::Ptr addCookieValue(std::string_view cookie, std::string_view server);
    // Waits until the changes are written (the user hears whether a password was kept): false (and a console
    // line) when the store could not write them.
    bool save();

    // Oldest first.
    std::vector<KavoCookie::Ptr> allCookies() const;
    // {"uid", "cdat", "mdat", "expdat" when set, "cookie" in plain text, "srvr" when set, "host"} per cookie,
    // oldest first.
    std::vector<Platform::Dictionary> allCookiesDictionary() const;
    KavoCookie::Ptr getCookieByUid(std::string_view uid) const;
    // Deletes that cookie when there is one, then saves.
    void removeCookieWithUid(std::string_view uid);
    // The first cookie whose host equals the text, ignoring case.
    std::optional<Platform::Dictionary> getDCookieByHost(std::string_view host) const;
    std::optional<Platform::Dictionary> getDCookieByUid(std::string_view uid) const;

private:
    Platform::ObjectContext* _context = nullptr;
};
