#pragma once
// A desktop that records what the controller asks of it: sleep prevention, power requests, notifications,
// the launcher count, companion posts and opened URLs. Companion notifications are handed in by the test.

#include "App/Seams/DesktopSide.h"

#include <string>
#include <vector>

namespace AppTests {

class FakeDesktop : public DesktopSide {
public:
    // ---- Scripted answers ----
    bool refuseSleepPrevention = false;
    std::string refusalReason = "refused";

    // ---- What the controller did ----
    int acquired = 0;
    int released = 0;
    bool held = false;
    std::vector<std::string> power; // "shutdown", "sleep"; a "sleep" while held is recorded as "sleep held"
    std::vector<std::pair<std::string, std::string>> notifications;
    int badge = 0;
    std::vector<std::string> posted;
    std::vector<std::string> opened;

    // Hands a companion notification to the controller as the bus would.
    void receive(const std::string& name)
    {
        if (_observer)
            _observer(name);
    }
    // The user clicks a delivered notification.
    void activateNotification()
    {
        if (_activated)
            _activated();
    }

    bool preventIdleSleep(std::string* why) override
    {
        ++acquired;
        if (refuseSleepPrevention) {
            *why = refusalReason;
            return false;
        }
        held = true;
        return true;
    }
    bool allowIdleSleep(std::string*) override
    {
        ++released;
        held = false;
        return true;
    }
    void shutdown() override { power.push_back("shutdown"); }
    void sleep() override { power.push_back(held ? "sleep held" : "sleep"); }
    void deliverNotification(const std::string& title, const std::string& text) override
    {
        notifications.emplace_back(title, text);
    }
    void setNotificationActivated(std::function<void()> activated) override { _activated = std::move(activated); }
    void incrementBadge() override { ++badge; }
    void clearBadge() override { badge = 0; }
    void postDistributed(const std::string& name) override { posted.push_back(name); }
    void observeDistributed(std::function<void(const std::string&)> observer) override
    {
        _observer = std::move(observer);
    }
    void stopObservingDistributed() override { _observer = {}; }
    void openURL(const std::string& url) override { opened.push_back(url); }

private:
    std::function<void(const std::string&)> _observer;
    std::function<void()> _activated;
};

} // namespace AppTests
