#pragma once
// The schedule helper as a login item: an XDG autostart entry that starts it at each login. Switching it on also
// starts the helper now, switching it off ends the running one, as a login item does.

#include <QtDBus/QDBusConnection>

#include <filesystem>
#include <string>

namespace Platform {

class LoginItem {
public:
    // `helper` is the program's absolute path; `bus` is where a running helper answers.
    LoginItem(std::filesystem::path helper, QDBusConnection bus);

    // $XDG_CONFIG_HOME/autostart/com.tarvex.Kavo3.KavoScheduleHelper.desktop
    static std::filesystem::path entryPath();
    // The entry's text, the helper's path quoted for its Exec line.
    std::string entry() const;

    // On: writes our entry (replacing one that runs another program) and starts the helper. Off: removes our
    // entry and asks the running helper to quit. False, with the reason in `why` and logged, when it failed.
    bool setEnabled(bool on, std::string* why = nullptr);
    // Whether our entry is there.
    static bool isEnabled();
    // Starts the helper when no program owns its bus name: not every desktop runs autostart entries. True when
    // one runs, was started, or there is no session bus; false, with the reason in `why` and logged, when it
    // could not be started.
    bool startUnlessRunning(std::string* why = nullptr);

private:
    std::filesystem::path _helper;
    QDBusConnection _bus;
};

// One Exec argument in the form desktop-entry readers take back: quoted when it holds a reserved
// character, "%" doubled, then escaped as a string value.
std::string desktopExecArgument(const std::string& argument);

} // namespace Platform
