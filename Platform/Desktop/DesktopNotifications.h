#pragma once
// User notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus), each with a "default" action: the user's click on one of ours is reported. Main thread only.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

class QDBusMessage;

namespace Platform {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    // `desktopEntry`: our .desktop file's name without the extension, for the server to find our icon.
    DesktopNotifications(QDBusConnection sessionBus, std::string appName, std::string desktopEntry);
    ~DesktopNotifications() override;

    // Called when the user activates one of our notifications.
    void setActivated(std::function<void()> activated) { _activated = std::move(activated); }

    // Shows the notification; the body is plain text, escaped when the server reads markup. Its id, or none
    // (with the reason) when the server refused or is missing.
    std::optional<uint32_t> notify(const std::string& summary, const std::string& body, std::string* error = nullptr);

    // The text as a server that reads body markup shows it literally.
    static std::string escapeMarkup(const std::string& text);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    // Whether the server announces "body-markup"; asked once.
    bool readsBodyMarkup();

    QDBusConnection _bus;
    std::string _appName;
    std::string _desktopEntry;
    std::function<void()> _activated;
    std::optional<bool> _bodyMarkup;
    std::set<uint32_t> _shown;
};

} // namespace Platform
