#pragma once
// User notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus), each with a "default" action: the user's click on one of ours is reported. The main thread never
// waits for the server: each call's answer is taken in a later pass. Main thread only.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace Platform {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    // `desktopEntry`: our .desktop file's name without the extension, for the server to find our icon.
    DesktopNotifications(QDBusConnection sessionBus, std::string appName, std::string desktopEntry);
    ~DesktopNotifications() override;

    // Called when the user activates one of our notifications.
    void setActivated(std::function<void()> activated) { _activated = std::move(activated); }

    // Called with each notification's outcome once the server answers: shown, or not with the reason (the
    // server refused or is missing).
    void setAnswered(std::function<void(bool shown, const std::string& why)> answered)
    {
        _answered = std::move(answered);
    }

    // Shows the notification; the body is plain text, escaped when the server reads markup (asked before the
    // first one, which waits for that answer).
    void notify(const std::string& summary, const std::string& body);

    // The text as a server that reads body markup shows it literally.
    static std::string escapeMarkup(const std::string& text);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    // Asks whether the server announces "body-markup", once it answers; unknown counts as markup (escaped text
    // still reads as it is) and is asked again before the next notification.
    void askCapabilities();
    void capabilitiesAnswered(QDBusPendingCallWatcher* watcher);
    void send(const std::string& summary, const std::string& body);
    void notifyAnswered(QDBusPendingCallWatcher* watcher);

    QDBusConnection _bus;
    std::string _appName;
    std::string _desktopEntry;
    std::function<void()> _activated;
    std::function<void(bool, const std::string&)> _answered;
    std::optional<bool> _bodyMarkup;
    // Notifications waiting for the capabilities' answer (summary, body), asked while not empty.
    std::vector<std::pair<std::string, std::string>> _waiting;
    std::set<uint32_t> _shown;
};

} // namespace Platform
