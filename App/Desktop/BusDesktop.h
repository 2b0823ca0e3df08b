#pragma once
// The desktop on D-Bus: logind on the system bus for sleep prevention and power requests; the notification
// server, the launcher count and the companion programs' signals on the session bus; xdg-open for URLs.
// Each bus is reached on first use. Main thread only.

#include "App/Seams/DesktopSide.h"

#include <memory>

namespace Platform {
class DesktopNotifications;
class DistributedCenter;
class LauncherBadge;
class SleepInhibitor;
} // namespace Platform

class BusDesktop : public DesktopSide {
public:
    BusDesktop();
    ~BusDesktop() override;

    bool preventIdleSleep(std::string* why) override;
    bool allowIdleSleep(std::string* why) override;
    void shutdown() override;
    void sleep() override;
    void deliverNotification(const std::string& title, const std::string& text) override;
    void setNotificationActivated(std::function<void()> activated) override;
    void incrementBadge() override;
    void clearBadge() override;
    void postDistributed(const std::string& name) override;
    void observeDistributed(std::function<void(const std::string& name)> observer) override;
    void stopObservingDistributed() override;
    void openURL(const std::string& url) override;

protected:
    // The server's answer to a notification, in a later pass than its delivery: a failure is logged once until
    // one is shown again.
    virtual void notificationAnswered(bool shown, const std::string& why);

private:
    Platform::SleepInhibitor& inhibitor();
    Platform::DesktopNotifications& notifications();
    Platform::DistributedCenter& distributed();
    Platform::LauncherBadge& badge();

    std::unique_ptr<Platform::SleepInhibitor> _inhibitor;
    std::unique_ptr<Platform::DesktopNotifications> _notifications;
    std::unique_ptr<Platform::LauncherBadge> _badge;
    std::unique_ptr<Platform::DistributedCenter> _distributed;
    std::function<void()> _activated;
    bool _notificationFailureSaid = false;
};
