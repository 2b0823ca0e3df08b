/*
 * Keeps a list of registrations and hands each notification to those that match its name and
 * sender. One lock guards the list; a delivery copies the matching entries under it and calls them
 * after letting it go, so a handler can call back into the center. Shared ownership keeps a
 * removed entry alive for deliveries already under way, and its flag tells them to skip it.
 */
#include "Platform/NotificationCenter.h"

#include "Platform/MainThread.h"

#include <algorithm>
#include <atomic>

namespace Platform {

struct NotificationCenter::Registration {
    const void* observer;
    Handler handler;
    TakingHandler taking;
    std::string name;
    const void* object;
    // Atomic because a delivery reads it without the lock while another thread may be removing the
    // observer.
    std::atomic<bool> active{true};

    bool matches(const Notification& n) const
    {
        return (name.empty() || name == n.name) && (!object || object == n.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, Handler handler, std::string_view name,
                                     const void* object)
{
    auto registration = std::make_shared<Registration>();
    registration->handler = std::move(handler);
    add(std::move(registration), observer, name, object);
}

void NotificationCenter::addTakingObserver(const void* observer, TakingHandler handler, std::string_view name)
{
    auto registration = std::make_shared<Registration>();
    registration->taking = std::move(handler);
    add(std::move(registration), observer, name, nullptr);
}

void NotificationCenter::add(std::shared_ptr<Registration> registration, const void* observer, std::string_view name,
                             const void* object)
{
    // The entry is filled in before it joins the list, so no delivery meets a half-made one.
    registration->observer = observer;
    registration->name = std::string(name);
    registration->object = object;
    std::lock_guard guard(_lock);
    _registrations.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard guard(_lock);
    std::erase_if(_registrations, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer)
            return false;
        r->active = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object)
{
    std::lock_guard guard(_lock);
    std::erase_if(_registrations, [&](const std::shared_ptr<Registration>& r) {
        // A null object drops the name's registrations for every sender. An empty name drops only
        // those made with an empty name, not all of them.
        if (r->observer != observer || r->name != name || (object && r->object != object))
            return false;
        r->active = false;
        return true;
    });
}

void NotificationCenter::postNotification(const Notification& notification)
{
    deliver(notification, nullptr);
}

void NotificationCenter::deliver(const Notification& notification, Notification* owned)
{
    // Deliver from a snapshot so that handlers may add or remove observers.
    std::vector<std::shared_ptr<Registration>> targets;
    std::vector<std::shared_ptr<Registration>> takers;
    {
        std::lock_guard guard(_lock);
        for (const auto& r : _registrations)
            if (r->matches(notification))
                (r->taking ? takers : targets).push_back(r);
    }
    for (const auto& r : targets)
        if (r->active)
            r->handler(notification);
    // With three takers of an owned notification the first two get copies and the third the
    // original. The move has to come last, since `notification` is then the same object and would
    // be empty for whoever followed.
    for (size_t i = 0; i < takers.size(); ++i)
        if (takers[i]->active)
            takers[i]->taking(owned && i + 1 == takers.size() ? std::move(*owned) : Notification(notification));
}

void NotificationCenter::postNotificationName(std::string_view name, const void* object, Dictionary userInfo)
{
    Notification notification{std::string(name), object, std::move(userInfo)};
    deliver(notification, &notification);
}

void NotificationCenter::postNotificationOnMainThread(Notification notification)
{
    // The closure owns the notification until the loop runs it, and is mutable so that the last
    // taker can move it out.
    MainThread::dispatch([this, n = std::move(notification)]() mutable { deliver(n, &n); });
}

} // namespace Platform
