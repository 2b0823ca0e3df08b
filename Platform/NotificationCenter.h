#pragma once
// In-process named notifications with a user-info dictionary. Observers run synchronously on the
// posting thread, in the order they were added.

#include "Platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by address only
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    // A handler that keeps what a notification carries (a long list, say) and may take it instead of a copy.
    using TakingHandler = std::function<void(Notification&&)>;

    static NotificationCenter& defaultCenter();

    // `observer` identifies the registration for removeObserver. An empty name receives every
    // notification; a null object receives them from any sender.
    void addObserver(const void* observer, Handler handler, std::string_view name, const void* object = nullptr);
    // Like addObserver, for a handler that keeps what the notification carries: it runs after every other observer
    // of the notification, and the last such handler takes the notification itself when the center made it (posted
    // by name, or on the main thread), a copy otherwise.
    void addTakingObserver(const void* observer, TakingHandler handler, std::string_view name);
    // Every registration of the observer.
    void removeObserver(const void* observer);
    // The observer's registrations for that name (and that object, unless null).
    void removeObserver(const void* observer, std::string_view name, const void* object = nullptr);

    // An observer removed while a notification is being delivered is not called for it any more.
    void postNotification(const Notification& notification);
    void postNotificationName(std::string_view name, const void* object = nullptr, Dictionary userInfo = {});
    // Delivers in a later pass of the main thread's loop; from any thread.
    void postNotificationOnMainThread(Notification notification);

private:
    struct Registration;
    void add(std::shared_ptr<Registration> registration, const void* observer, std::string_view name,
             const void* object);
    // `owned`, when given, is the notification itself, which the last taking handler may take.
    void deliver(const Notification& notification, Notification* owned);
    std::mutex _lock;
    std::vector<std::shared_ptr<Registration>> _registrations;
};

} // namespace Platform
