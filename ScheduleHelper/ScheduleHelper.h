#pragma once
// The schedule helper's decision: once a second it reads the helper settings and, in minute 0 of an hour the
// week marks, wakes Kavo (a notice when it runs, the "rstkp" address when it does not). What it reads the
// time, Kavo's presence, the notice and the address through is given, so the decision runs under test.

#include "Platform/Value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class ScheduleHelper {
public:
    struct World {
        std::filesystem::path settingsFile;
        std::function<Platform::Date()> clock;
        // Kavo's bus name has an owner.
        std::function<bool()> isKavoRunning;
        // Posts "OnProcessScheduledTasks" to the running Kavo.
        std::function<void()> post;
        // Opens the address, starting Kavo as its handler.
        std::function<void(const std::string& url)> open;
        std::function<void(const std::string& line)> log;
    };

    explicit ScheduleHelper(World world);

    // One tick of the one-second timer.
    void tick();

private:
    void runKavoWithScheduleState(int64_t state, const Platform::Dictionary& settings);

    World _world;
    // The file's content on the last tick: a fault is logged when it first appears, not every second.
    std::optional<std::string> _lastContent;
    // The last (year, month, day, hour) handled. A one-second timer slides over second 0 of an hour now and
    // then, or ticks twice in it: every hour fires once, on the first tick of its minute 0.
    std::optional<std::array<int, 4>> _lastHandled;
};
