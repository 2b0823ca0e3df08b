#pragma once
// Keeps the machine from idle sleep: a logind "sleep:idle" block inhibitor on the system bus, held as the
// file descriptor logind hands back and released by closing it. Main thread only.

#include <QtDBus/QDBusConnection>

#include <string>

namespace Platform {

class SleepInhibitor {
public:
    explicit SleepInhibitor(QDBusConnection systemBus);
    ~SleepInhibitor(); // releases
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Asks logind for the inhibitor (a held one is kept). False, with the reason, when logind refused or
    // could not be reached.
    bool acquire(const std::string& who, const std::string& why, std::string* error = nullptr);
    // Closes the inhibitor's descriptor; afterwards none is held whatever the answer. False, with the
    // reason, when the close failed.
    bool release(std::string* error = nullptr);
    bool isHeld() const { return _fd >= 0; }

private:
    QDBusConnection _bus;
    int _fd = -1;
};

} // namespace Platform
