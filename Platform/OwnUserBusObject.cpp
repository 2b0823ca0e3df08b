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
    Call call{message, connection, prepare(message)};
    {
        const std::lock_guard lock(_mutex);
        (keepsOrder(message) ? _waiting : _ahead).push_back(std::move(call));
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
        std::optional<Call> call;
        {
            const std::lock_guard lock(_mutex);
            if (_waiting.empty() && _ahead.empty()) {
                _sliceScheduled = false;
                return;
            }
            if (taken == kCallsPerSlice || std::chrono::steady_clock::now() >= sliceEnd)
                break;
            std::deque<Call>& from = _ahead.empty() ? _waiting : _ahead;
            call = std::move(from.front());
            from.pop_front();
        }
        take(*call);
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

void OwnUserBusObject::take(Call& call)
{
    const QDBusMessage& message = call.message;
    QDBusConnection& connection = call.connection;
    if (!isOwnUser(message.service(), connection)) {
        qCWarning(kavoPlatform, "refused %s from %s: another user", qPrintable(message.member()),
                  qPrintable(message.service()));
        connection.send(message.createErrorReply(QDBusError::AccessDenied, _refusal));
        return;
    }
    answer(message, connection, std::move(call.prepared));
}

} // namespace Platform
