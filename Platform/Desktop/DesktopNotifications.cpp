#include "Platform/Desktop/DesktopNotifications.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

namespace Platform {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
constexpr const char* defaultAction = "default";
constexpr int callTimeoutMs = 3000;
// The server's own choice of how long a notification shows.
constexpr int serverTimeout = -1;

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection sessionBus, std::string appName, std::string desktopEntry)
    : _bus(std::move(sessionBus)), _appName(std::move(appName)), _desktopEntry(std::move(desktopEntry))
{
    _bus.connect(service, path, interface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
    _bus.connect(service, path, interface, "NotificationClosed", this, SLOT(closed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications()
{
    _bus.disconnect(service, path, interface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
    _bus.disconnect(service, path, interface, "NotificationClosed", this, SLOT(closed(uint, uint)));
}

std::optional<uint32_t> DesktopNotifications::notify(const std::string& summary, const std::string& body,
                                                     std::string* error)
{
    const std::string shownBody = readsBodyMarkup() ? escapeMarkup(body) : body;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    const QVariantMap hints{{"desktop-entry", QString::fromStdString(_desktopEntry)}};
    call << QString::fromStdString(_appName) << 0u << QString() << QString::fromStdString(summary)
         << QString::fromStdString(shownBody) << QStringList{defaultAction, "Show"} << hints << serverTimeout;
    const QDBusReply<uint> reply = _bus.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid()) {
        if (error)
            *error = reply.error().message().toStdString();
        return std::nullopt;
    }
    _shown.insert(reply.value());
    return reply.value();
}

std::string DesktopNotifications::escapeMarkup(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    // The server tells every client of every click: only ours count.
    if (!_shown.count(id) || action != QLatin1String(defaultAction) || !_activated)
        return;
    _activated();
}

void DesktopNotifications::closed(uint id, uint)
{
    _shown.erase(id);
}

bool DesktopNotifications::readsBodyMarkup()
{
    if (_bodyMarkup)
        return *_bodyMarkup;
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities");
    const QDBusReply<QStringList> reply = _bus.call(call, QDBus::Block, callTimeoutMs);
    // Unknown counts as markup (escaped text still reads as it is) and is asked again next time.
    if (!reply.isValid())
        return true;
    _bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    return *_bodyMarkup;
}

} // namespace Platform
