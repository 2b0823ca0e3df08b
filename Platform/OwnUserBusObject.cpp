#include "Platform/OwnUserBusObject.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QMetaObject>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusReply>

#include <chrono>

namespace Platform {

namespace {

// The object's thread takes at most this many calls, for at most this long, before its loop turns again.
constexpr size_t kCallsPerSlice = 256;
constexpr auto kSliceTime = std::chrono::milliseconds(20);
// Callers remembered at most; the memory starts afresh beyond.
constexpr qsizetype kCallersKept = 1024;

} // namespace

OwnUserBusObject::OwnUserBusObject(QStringList interfaces, uid_t ownUser, QString refusal)
    : _interfaces(std::move(interfaces)), _ownUser(ownUser), _refusal(std::move(refusal))
{
}

bool OwnUserBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage || !_interfaces.contains(message.interface()))
        return false;
    {
        const std::lock_guard lock(_mutex);
        _waiting.emplace_back(message, connection);
        if (_sliceScheduled)
            return true;
        _sliceScheduled = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { takeSlice(); }, Qt::QueuedConnection);
    return true;
}

void OwnUserBusObject::takeSlice()
{
    const auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
    for (size_t taken = 0;; ++taken) {
        std::optional<std::pair<QDBusMessage, QDBusConnection>> call;
        {
            const std::lock_guard lock(_mutex);
            if (_waiting.empty()) {
                _sliceScheduled = false;
                return;
            }
            if (taken == kCallsPerSlice || std::chrono::steady_clock::now() >= sliceEnd)
                break;
            call = std::move(_waiting.front());
            _waiting.pop_front();
        }
        take(call->first, call->second);
    }
    QMetaObject::invokeMethod(
        this, [this] { takeSlice(); }, Qt::QueuedConnection);
}

bool OwnUserBusObject::isOwnUser(const QString& caller, QDBusConnection& connection)
{
    if (const auto known = _ownUserCallers.constFind(caller); known != _ownUserCallers.constEnd())
        return *known;
    const QDBusReply<uint> uid = connection.interface()->serviceUid(caller);
    // A failed question is not remembered: the next call asks again.
    if (!uid.isValid())
        return false;
    if (_ownUserCallers.size() >= kCallersKept)
        _ownUserCallers.clear();
    const bool own = uid.value() == _ownUser;
    _ownUserCallers.insert(caller, own);
    return own;
}

void OwnUserBusObject::take(const QDBusMessage& message, QDBusConnection connection)
{
    if (!isOwnUser(message.service(), connection)) {
        qCWarning(kavoPlatform, "refused %s from %s: another user", qPrintable(message.member()),
                  qPrintable(message.service()));
        connection.send(message.createErrorReply(QDBusError::AccessDenied, _refusal));
        return;
    }
    answer(message, connection);
}

} // namespace Platform
