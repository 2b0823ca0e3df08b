#include "Platform/Desktop/DesktopNotifications.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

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

void DesktopNotifications::notify(const std::string& summary, const std::string& body)
{
    if (_bodyMarkup) {
        send(summary, *_bodyMarkup ? escapeMarkup(body) : body);
        return;
    }
    _waiting.emplace_back(summary, body);
    if (_waiting.size() == 1)
        askCapabilities();
}

void DesktopNotifications::askCapabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::capabilitiesAnswered);
}

void DesktopNotifications::capabilitiesAnswered(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QStringList> reply = *watcher;
    if (reply.isValid())
        _bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    const bool markup = _bodyMarkup.value_or(true);
    for (const auto& [summary, body] : std::exchange(_waiting, {}))
        send(summary, markup ? escapeMarkup(body) : body);
}

void DesktopNotifications::send(const std::string& summary, const std::string& shownBody)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    const QVariantMap hints{{"desktop-entry", QString::fromStdString(_desktopEntry)}};
    call << QString::fromStdString(_appName) << 0u << QString() << QString::fromStdString(summary)
         << QString::fromStdString(shownBody) << QStringList{defaultAction, "Show"} << hints << serverTimeout;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::notifyAnswered);
}

void DesktopNotifications::notifyAnswered(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isValid())
        _shown.insert(reply.value());
    if (_answered)
        _answered(reply.isValid(), reply.isValid() ? std::string() : reply.error().message().toStdString());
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

} // namespace Platform
