#pragma once
// What the controller asks of the desktop around it: sleep prevention, power-off and suspend requests, user
// notifications, the launcher count, the bus to the companion programs, and opening URLs. Until a desktop is
// given nothing happens: sleep prevention answers held, nothing shows, nothing is posted or heard.

#include <cstdint>
#include <functional>
#include <string>

// Main thread only.
class DesktopSide {
public:
    virtual ~DesktopSide() = default;

    // Keeps the machine from idle sleep / lets it sleep again. False, with the reason, when the system refused.
    virtual bool preventIdleSleep(std::string* why)
    {
        (void)why;
        return true;
    }
    virtual bool allowIdleSleep(std::string* why)
    {
        (void)why;
        return true;
    }
    // Asks the system to power off / suspend, without waiting for its answer.
    virtual void shutdown() {}
    virtual void sleep() {}

    // A user notification; `activated` runs when the user clicks one of ours.
    virtual void deliverNotification(const std::string& title, const std::string& text) { (void)title, (void)text; }
    virtual void setNotificationActivated(std::function<void()> activated) { (void)activated; }

    // The count on the launcher icon: one more; cleared when the user comes back to the main window.
    virtual void incrementBadge() {}
    virtual void clearBadge() {}

    // Notifications to and from the companion programs (name only, no user info).
    virtual void postDistributed(const std::string& name) { (void)name; }
    virtual void observeDistributed(std::function<void(const std::string& name)> observer) { (void)observer; }
    virtual void stopObservingDistributed() {}

    // Opens the URL with the desktop's handler for its scheme.
    virtual void openURL(const std::string& url) { (void)url; }
};
