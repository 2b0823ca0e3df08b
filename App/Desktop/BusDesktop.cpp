/*
 * Turns the application's desktop requests into D-Bus calls through helper objects. Each accessor
 * builds its helper at the first call and returns the same one afterwards, while allowIdleSleep
 * and stopObservingDistributed look at the pointer itself, so that undoing something never builds
 * a helper. Failed power requests, posts, observations and URL openings end in the log because
 * their callers get no result; the two idle-sleep calls hand success and reason back instead.
 */
#include "App/Desktop/BusDesktop.h"

#include "App/Log/KavoLogger.h"
#include "Platform/Desktop/DesktopNotifications.h"
#include "Platform/Desktop/DesktopOpen.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/Desktop/LauncherBadge.h"
#include "Platform/Desktop/Logind.h"
#include "Platform/Desktop/SleepInhibitor.h"

#include <QtDBus/QDBusConnection>

namespace {

constexpr const char* desktopEntry = "com.tarvex.Kavo3";
constexpr const char* inhibitorWho = "Kavo";
constexpr const char* inhibitorWhy = "Downloading";

} // namespace

BusDesktop::BusDesktop() = default;
BusDesktop::~BusDesktop() = default;

Platform::SleepInhibitor& BusDesktop::inhibitor()
{
    if (!_inhibitor)
        _inhibitor = std::make_unique<Platform::SleepInhibitor>(QDBusConnection::systemBus());
    return *_inhibitor;
}

Platform::DesktopNotifications& BusDesktop::notifications()
{
    if (!_notifications) {
        _notifications =
            std::make_unique<Platform::DesktopNotifications>(QDBusConnection::sessionBus(), "Kavo", desktopEntry);
        // The click handler may have been set before this helper existed, so the stored copy is
        // handed over here.
        _notifications->setActivated(_activated);
        // Going through the virtual notificationAnswered lets a subclass see each answer too.
        _notifications->setAnswered([this](bool shown, const std::string& why) { notificationAnswered(shown, why); });
    }
    return *_notifications;
}

void BusDesktop::notificationAnswered(bool shown, const std::string& why)
{
    // A desktop without a notification server misses every one: said once until one is shown again.
    if (!shown && !_notificationFailureSaid)
        KavoLogger::warning("notification not shown: %s", why.c_str());
    // Remembers only the latest answer. With the answers failed, failed, shown, failed, the first
    // and the fourth are logged.
    _notificationFailureSaid = !shown;
}

Platform::DistributedCenter& BusDesktop::distributed()
{
    if (!_distributed)
        _distributed = std::make_unique<Platform::DistributedCenter>(QDBusConnection::sessionBus());
    return *_distributed;
}

bool BusDesktop::preventIdleSleep(std::string* why)
{
    return inhibitor().acquire(inhibitorWho, inhibitorWhy, why);
}

bool BusDesktop::allowIdleSleep(std::string* why)
{
    // Without an inhibitor no sleep lock was ever taken, so there is nothing to release: that
    // counts as success and `why` stays untouched.
    return !_inhibitor || _inhibitor->release(why);
}

void BusDesktop::shutdown()
{
    std::string why;
    if (!Platform::Logind::powerOff(QDBusConnection::systemBus(), &why))
        KavoLogger::error("power off not requested: %s", why.c_str());
}

void BusDesktop::sleep()
{
    std::string why;
    if (!Platform::Logind::suspend(QDBusConnection::systemBus(), &why))
        KavoLogger::error("suspend not requested: %s", why.c_str());
}

void BusDesktop::deliverNotification(const std::string& title, const std::string& text)
{
    notifications().notify(title, text);
}

void BusDesktop::setNotificationActivated(std::function<void()> activated)
{
    // The copy is kept for a helper built later; one that already exists gets the new handler at
    // once. Both orders of setting the handler and sending the first notification therefore work.
    _activated = std::move(activated);
    if (_notifications)
        _notifications->setActivated(_activated);
}

Platform::LauncherBadge& BusDesktop::badge()
{
    // The launcher count is addressed by the desktop file's full name, here
    // "com.tarvex.Kavo3.desktop", while the notifications take the same entry without the suffix.
    if (!_badge)
        _badge = std::make_unique<Platform::LauncherBadge>(QDBusConnection::sessionBus(),
                                                           std::string(desktopEntry) + ".desktop");
    return *_badge;
}

void BusDesktop::incrementBadge()
{
    badge().increment();
}

void BusDesktop::clearBadge()
{
    badge().clear();
}

void BusDesktop::postDistributed(const std::string& name)
{
    std::string why;
    if (!distributed().post(name, &why))
        KavoLogger::error("%s not posted: %s", name.c_str(), why.c_str());
}

void BusDesktop::observeDistributed(std::function<void(const std::string& name)> observer)
{
    std::string why;
    if (!distributed().observe(std::move(observer), &why))
        KavoLogger::error("companion notifications not heard: %s", why.c_str());
}

void BusDesktop::stopObservingDistributed()
{
    // Without a helper nothing was observed, so the session bus is not reached just to stop.
    if (_distributed)
        _distributed->stopObserving();
}

void BusDesktop::openURL(const std::string& url)
{
    std::string why;
    if (!Platform::Desktop::openWithDesktop(QString::fromStdString(url), &why))
        KavoLogger::error("xdg-open could not be started for %s: %s", url.c_str(), why.c_str());
}
