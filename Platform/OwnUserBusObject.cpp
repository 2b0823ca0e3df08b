#include "Platform/OwnUserBusObject.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusVirtualObject>

#include <chrono>
#include <optional>
#include <vector>

namespace Platform {

namespace {

// The owner's thread takes at most this many calls, for at most this long, before its loop turns again.
constexpr size_t kCallsPerSlice = 256;
constexpr auto kSliceTime = std::chrono::milliseconds(20);
// Callers remembered at most; the memory starts afresh beyond.
constexpr qsizetype kCallersKept = 1024;

} // namespace

// The registered object: everything it does is on the bus thread.
class OwnUserBusObject::Door final : public QDBusVirtualObject {
public:
    Door(OwnUserBusObject& owner, Calls calls, uid_t ownUser)
        : _owner(owner), _calls(std::move(calls)), _ownUser(ownUser)
    {
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage || !_calls.interfaces.contains(message.interface()))
            return false;
        // Taken in an event of its own: asking the bus who the caller is waits for the bus's answer, which must not
        // happen while Qt is still delivering this call.
        QMetaObject::invokeMethod(
            this, [this, message, connection] { admit(message, connection); }, Qt::QueuedConnection);
        return true;
    }

    QString introspect(const QString&) const override { return _calls.introspection; }

private:
    // Whose a caller is, as far as the bus can say.
    enum class Caller { ownUser, stranger, gone, unknown };

    void admit(const QDBusMessage& message, QDBusConnection connection)
    {
        bool firstVerdict = false;
        const Caller caller = whose(message.service(), connection, &firstVerdict);
        if (caller != Caller::ownUser) {
            refuse(message, connection, caller, firstVerdict);
            return;
        }
        std::any prepared = _calls.prepare ? _calls.prepare(message) : std::any();
        const bool keepsOrder = !_calls.keepsOrder || _calls.keepsOrder(message);
        _owner.handOver({message, std::move(connection), std::move(prepared)}, keepsOrder);
    }

    // A caller remembered as refused is logged at its first call only: a flood of calls is one line.
    void refuse(const QDBusMessage& message, QDBusConnection& connection, Caller caller, bool firstVerdict)
    {
        if (firstVerdict || caller == Caller::unknown) {
            const char* why = caller == Caller::stranger ? "another user"
                              : caller == Caller::gone   ? "the caller left before the bus could say whose it was"
                                                         : "the bus could not say whose it is";
            qCWarning(kavoPlatform, "refused %s from %s: %s", qPrintable(message.member()),
                      qPrintable(message.service()), why);
        }
        connection.send(message.createErrorReply(QDBusError::AccessDenied, _calls.refusal));
    }

    Caller whose(const QString& caller, QDBusConnection& connection, bool* firstVerdict)
    {
        if (const auto known = _callers.constFind(caller); known != _callers.constEnd())
            return *known;
        // Asked as a message of our own rather than through the connection's interface object, which the owner's
        // thread uses too.
        QDBusMessage question = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                               "org.freedesktop.DBus", "GetConnectionUnixUser");
        question << caller;
        const QDBusMessage reply = connection.call(question);
        Caller verdict = Caller::unknown;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "u")
            verdict = reply.arguments().at(0).toUInt() == _ownUser ? Caller::ownUser : Caller::stranger;
        else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            verdict = Caller::gone;
        // Any other failed question is not remembered: the next call asks again.
        if (verdict == Caller::unknown)
            return verdict;
        if (_callers.size() >= kCallersKept)
            _callers.clear();
        _callers.insert(caller, verdict);
        *firstVerdict = true;
        return verdict;
    }

    OwnUserBusObject& _owner;
    const Calls _calls;
    const uid_t _ownUser;
    // Whose each caller asked for so far is, by its unique bus name, which the bus never gives again (a caller gone
    // stays gone): a burst of calls asks the bus once, not once a call (each question is a round trip).
    QHash<QString, Caller> _callers;
};

OwnUserBusObject::OwnUserBusObject(Calls calls, uid_t ownUser)
    : _door(std::make_unique<Door>(*this, std::move(calls), ownUser))
{
    _busThread.setObjectName("bus calls");
    _door->moveToThread(&_busThread);
    _busThread.start();
}

OwnUserBusObject::~OwnUserBusObject()
{
    // What the bus thread has not taken yet goes with it, unanswered, as what waits here does.
    _busThread.quit();
    _busThread.wait();
    _door.reset();
}

bool OwnUserBusObject::registerOn(QDBusConnection& bus, const QString& path)
{
    return bus.registerVirtualObject(path, _door.get());
}

void OwnUserBusObject::holdCalls()
{
    const std::lock_guard lock(_mutex);
    _held = true;
}

void OwnUserBusObject::takeCalls()
{
    {
        const std::lock_guard lock(_mutex);
        _held = false;
        if (_sliceScheduled || (_waiting.empty() && _ahead.empty()))
            return;
        _sliceScheduled = true;
    }
    QMetaObject::invokeMethod(
        &_taker, [this] { takeSlice(); }, Qt::QueuedConnection);
}

void OwnUserBusObject::handOver(Call call, bool keepsOrder)
{
    {
        const std::lock_guard lock(_mutex);
        (keepsOrder ? _waiting : _ahead).push_back(std::move(call));
        if (_sliceScheduled || _held)
            return;
        _sliceScheduled = true;
    }
    QMetaObject::invokeMethod(
        &_taker, [this] { takeSlice(); }, Qt::QueuedConnection);
}

void OwnUserBusObject::takeSlice()
{
    const auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
    std::vector<QDBusMessage> answered;
    bool more = true;
    for (size_t taken = 0;; ++taken) {
        std::optional<Call> call;
        {
            const std::lock_guard lock(_mutex);
            if (_held || (_waiting.empty() && _ahead.empty())) {
                _sliceScheduled = false;
                more = false;
                break;
            }
            if (taken == kCallsPerSlice || std::chrono::steady_clock::now() >= sliceEnd)
                break;
            std::deque<Call>& from = _ahead.empty() ? _waiting : _ahead;
            call = std::move(from.front());
            from.pop_front();
        }
        answer(call->message, call->connection, std::move(call->prepared));
        answered.push_back(std::move(call->message));
    }
    // A call may carry a hundred thousand texts: the messages answered are let go on the bus thread, not here.
    if (!answered.empty())
        QMetaObject::invokeMethod(
            _door.get(), [answered = std::move(answered)] {}, Qt::QueuedConnection);
    if (more)
        QMetaObject::invokeMethod(
            &_taker, [this] { takeSlice(); }, Qt::QueuedConnection);
}

} // namespace Platform
