/*
 * Lets one running instance own a D-Bus name and lets others pass it their links or text. The
 * owner exports an object whose calls are first converted and checked by a prepare step, then
 * replied to, and only then carried out by the handlers. A claim registers the object and asks for
 * the name, accept lets held calls be answered, and serve supplies the handlers and runs what was
 * queued until then. A process that finds the name taken uses handOver or handServiceText instead.
 */
#include "Platform/SingleInstance.h"

#include "Platform/OwnUserBusObject.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QMetaObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusReply>

#include <algorithm>
#include <any>
#include <functional>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <utility>

namespace Platform {

namespace {

// Must agree with scriptMethods, isOpen and the Activate test in answer: a method announced here
// but not known there is answered as unknown.
constexpr const char* introspection =
    "<interface name=\"org.freedesktop.Application\">"
    "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
    "<method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
    "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
    "</interface>"
    "<interface name=\"com.tarvex.Kavo3.Scripting\">"
    "<method name=\"AddURL\"><arg type=\"s\" name=\"url\" direction=\"in\"/></method>"
    "<method name=\"AddURLs\"><arg type=\"as\" name=\"urls\" direction=\"in\"/>"
    "<arg type=\"a{sv}\" name=\"arguments\" direction=\"in\"/></method>"
    "<method name=\"RunScheduledTasks\"/>"
    "<method name=\"openURL\"><arg type=\"s\" name=\"text\" direction=\"in\"/></method>"
    "</interface>";

// What each scripting method takes.
struct ScriptMethod {
    const char* name;
    // The argument types run together in D-Bus notation: "s" is a string, "as" a list of strings
    // and "a{sv}" a map from strings to variants, so "asa{sv}" is a list followed by a map.
    const char* signature;
};
constexpr ScriptMethod scriptMethods[] = {
    {"AddURL", "s"}, {"AddURLs", "asa{sv}"}, {"RunScheduledTasks", ""}, {"openURL", "s"}};

void setWhy(std::string* why, const QString& text)
{
    if (why)
        *why = text.toStdString();
}

// Each text in UTF-8.
std::vector<std::string> texts(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& text : list)
        result.push_back(text.toStdString());
    return result;
}

// A value of an a{sv} argument as the scripting handler sees it: its signature, and its texts when it is text.
SingleInstance::ScriptCall::Argument scriptArgument(const QString& key, const QVariant& value)
{
    SingleInstance::ScriptCall::Argument argument{key.toStdString(), {}, {}};
    // QtDBus hands over strings and string lists from a variant as plain Qt types, and leaves
    // compound values it does not convert as a QDBusArgument.
    if (value.metaType() == QMetaType::fromType<QString>()) {
        argument.signature = "s";
        argument.texts.push_back(value.toString().toStdString());
    } else if (value.metaType() == QMetaType::fromType<QStringList>()) {
        argument.signature = "as";
        argument.texts = texts(value.toStringList());
    } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // Only the type is read here. The value is not decoded, so `texts` stays empty and the
        // check has just the signature to judge by.
        argument.signature = value.value<QDBusArgument>().currentSignature().toStdString();
    } else {
        // Gives "i" for an int, for example, and null for a type unknown to D-Bus, which is then
        // shown as "?".
        const char* signature = QDBusMetaType::typeToSignature(value.metaType());
        argument.signature = signature ? signature : "?";
    }
    return argument;
}

// The signature must have been compared with scriptMethods before, as values are taken by
// position. A method without arguments leaves both lists empty.
SingleInstance::ScriptCall scriptCall(const QDBusMessage& message)
{
    SingleInstance::ScriptCall call{message.member().toStdString(), {}, {}};
    const QList<QVariant> values = message.arguments();
    if (message.signature() == "s")
        call.texts.push_back(values.at(0).toString().toStdString());
    if (message.signature() == "asa{sv}") {
        call.texts = texts(values.at(0).toStringList());
        // A map argument arrives as an undecoded QDBusArgument, so it needs qdbus_cast rather than
        // a plain toMap().
        const QVariantMap arguments = qdbus_cast<QVariantMap>(values.at(1));
        for (auto it = arguments.begin(); it != arguments.end(); ++it)
            call.arguments.push_back(scriptArgument(it.key(), it.value()));
    }
    return call;
}

// A scripting call made ready on the bus thread: its values, and the check's fault, empty when it is taken.
struct PreparedScript {
    SingleInstance::ScriptCall call;
    std::string fault;
};

// Used both when a call is prepared and when it is answered. The two must agree, because answer
// takes a list of texts out of the prepared value for each message that passes here.
bool isOpen(const QDBusMessage& message)
{
    return message.interface() == SingleInstance::interfaceName && message.member() == "Open" &&
           message.signature() == "asa{sv}";
}

// Looks at the interface and the name only. Wrong argument types are left to the callers, so that
// they get an error of their own instead of "no method".
const ScriptMethod* scriptMethod(const QDBusMessage& message)
{
    if (message.interface() != SingleInstance::scriptingInterfaceName)
        return nullptr;
    const QString member = message.member();
    const auto method = std::find_if(std::begin(scriptMethods), std::end(scriptMethods),
                                     [&](const ScriptMethod& known) { return member == known.name; });
    return method == std::end(scriptMethods) ? nullptr : method;
}

// Links are added in the order they came; any other call is answered ahead of a burst of them.
bool keepsOrder(const QDBusMessage& message)
{
    if (message.interface() == SingleInstance::interfaceName)
        return message.member() == "Open";
    // Activate and RunScheduledTasks are thus the known calls that may overtake waiting links.
    return message.member() == "AddURL" || message.member() == "AddURLs" || message.member() == "openURL";
}

// The calls that bring links, converted and checked on the bus thread: an Open or AddURLs of many thousand links
// (or one of megabytes) is a long pass.
OwnUserBusObject::Calls applicationCalls(std::function<std::string(const SingleInstance::ScriptCall&)> checkScript)
{
    // The result holds a list of texts for Open, a PreparedScript for a scripting call with the
    // right types, and nothing otherwise. answerScript takes nothing to mean wrong arguments.
    auto prepare = [checkScript = std::move(checkScript)](const QDBusMessage& message) -> std::any {
        if (isOpen(message))
            return texts(message.arguments().at(0).toStringList());
        const ScriptMethod* method = scriptMethod(message);
        if (!method || message.signature() != method->signature || !checkScript)
            return {};
        PreparedScript prepared{scriptCall(message), {}};
        prepared.fault = checkScript(prepared.call);
        return prepared;
    };
    return {{SingleInstance::interfaceName, SingleInstance::scriptingInterfaceName},
            introspection,
            "Kavo takes calls of its own user",
            std::move(prepare),
            &keepsOrder};
}

} // namespace

// The exported object; its handlers run on the thread that claimed. It holds the calls until accepted, and what
// they ask until served.
class ApplicationObject : public OwnUserBusObject {
public:
    ApplicationObject(SingleInstance::ScriptCheck checkScript, uid_t ownUser)
        : OwnUserBusObject(applicationCalls(checkScript), ownUser), _scripting(bool(checkScript))
    {
        // Done in the constructor, before registerOn puts the object on the bus, so that even the
        // first call is held.
        holdCalls();
    }

    void serve(SingleInstance::Handlers handlers)
    {
        _handlers = std::move(handlers);
        // Set before the queue runs, so anything asked from inside a handler runs at once. The
        // exchange empties the member first, and the loop walks a list that nobody else changes.
        _served = true;
        for (std::function<void()>& asked : std::exchange(_asked, {}))
            asked();
    }

private:
    void answer(const QDBusMessage& message, QDBusConnection connection, std::any prepared) override
    {
        if (message.interface() == SingleInstance::scriptingInterfaceName) {
            answerScript(message, connection, std::move(prepared));
            return;
        }
        const QString signature = message.signature();
        if (message.member() == "Activate" && signature == "a{sv}") {
            // The reply goes out before the handler runs, here and for the calls below. A second
            // instance blocked in handOver therefore need not wait for the handlers to be there or
            // to finish.
            connection.send(message.createReply());
            ask([this] {
                if (_handlers.activate)
                    _handlers.activate();
            });
            return;
        }
        if (isOpen(message)) {
            connection.send(message.createReply());
            // The cast to a reference lets the list be moved out instead of copied. It would throw
            // on another type, which isOpen rules out, having chosen the same type in the prepare
            // step.
            ask([this, uris = std::move(std::any_cast<std::vector<std::string>&>(prepared))]() mutable {
                if (_handlers.open)
                    _handlers.open(std::move(uris));
            });
            return;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 "no method " + message.member() + " taking " + signature));
    }

    void answerScript(const QDBusMessage& message, QDBusConnection& connection, std::any prepared)
    {
        const QString member = message.member();
        const ScriptMethod* method = scriptMethod(message);
        // Served without a script handler, scripting is unknown; before, the check alone tells.
        if (!method || !_scripting || (_served && !_handlers.script)) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no method " + member));
            return;
        }
        // The pointer form gives null instead of throwing when nothing was prepared, which at this
        // point means that the argument types differ. An AddURL sent with a list is told "AddURL
        // takes (s), not (as)".
        PreparedScript* script = std::any_cast<PreparedScript>(&prepared);
        if (!script) {
            const QString fault = member + " takes (" + method->signature + "), not (" + message.signature() + ")";
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, fault));
            return;
        }
        if (!script->fault.empty()) {
            qCWarning(kavoPlatform, "refused %s: %s", qPrintable(member), script->fault.c_str());
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(script->fault)));
            return;
        }
        connection.send(message.createReply());
        ask([this, call = std::move(script->call)]() mutable {
            // Tested when it runs rather than when it is queued, since the handlers are not known
            // before serve.
            if (_handlers.script)
                _handlers.script(std::move(call));
        });
    }

    // Done now when served, else when served.
    void ask(std::function<void()> asked)
    {
        if (_served)
            asked();
        else
            _asked.push_back(std::move(asked));
    }

    // Whether a check was given. It is fixed at construction, so scripting calls can be refused
    // before any handlers are known.
    const bool _scripting;
    SingleInstance::Handlers _handlers;
    bool _served = false;
    // What was asked before serve, in the order it was answered.
    std::vector<std::function<void()>> _asked;
};

struct SingleInstance::Connection {
    QDBusConnection bus;
    // A private connection is closed with us; the session bus is Qt's.
    QString privateName;
};

SingleInstance::SingleInstance(const std::string& address, uid_t ownUser) : _ownUser(ownUser)
{
    // Qt shares connections by name, so each private one needs a name of its own in the process.
    static QAtomicInteger<int> counter;
    if (address.empty()) {
        _connection.reset(new Connection{QDBusConnection::sessionBus(), {}});
        return;
    }
    const QString name = QString("kavo-instance-%1").arg(counter.fetchAndAddRelaxed(1));
    _connection.reset(new Connection{QDBusConnection::connectToBus(QString::fromStdString(address), name), name});
}

SingleInstance::~SingleInstance()
{
    // Must come before the disconnect, as giving back the name and the object still needs the bus.
    withdraw();
    if (!_connection->privateName.isEmpty())
        QDBusConnection::disconnectFromBus(_connection->privateName);
}

void SingleInstance::withdraw()
{
    QDBusConnection& bus = _connection->bus;
    // The name goes first and the object after it, the reverse of claim, so the name does not
    // point to a missing object. The flags let a second call pass without touching the bus, and
    // after a claim that found the name taken only the object is removed.
    if (_owned)
        bus.interface()->unregisterService(serviceName);
    if (_registered)
        bus.unregisterObject(objectPath);
    _owned = false;
    _registered = false;
    _object.reset();
}

bool SingleInstance::isConnected(std::string* why) const
{
    if (_connection->bus.isConnected())
        return true;
    setWhy(why, _connection->bus.lastError().message());
    return false;
}

SingleInstance::Claim SingleInstance::claim(Handlers handlers, std::string* why)
{
    const Claim claimed = claim(why);
    // In the other cases the handlers are dropped unused.
    if (claimed == Claim::Owned)
        serve(std::move(handlers));
    return claimed;
}

void SingleInstance::accept()
{
    // Held calls get their replies from here on, while what they ask waits in the object for
    // serve. Nothing happens before a claim has made the object.
    if (_object)
        _object->takeCalls();
}

void SingleInstance::serve(Handlers handlers)
{
    if (!_object)
        return;
    // Serving includes accepting, so a caller with its handlers ready can leave out accept.
    _object->takeCalls();
    _object->serve(std::move(handlers));
}

SingleInstance::Claim SingleInstance::claim(std::string* why)
{
    if (!isConnected(why))
        return Claim::Failed;
    QDBusConnection& bus = _connection->bus;
    // The object first, so that whoever sees the name finds it served.
    if (!_registered) {
        // The object gets the script check now, so a check set after this point does not reach it.
        // A repeated claim keeps an object that is already registered.
        _object = std::make_unique<ApplicationObject>(_checkScript, _ownUser);
        _registered = _object->registerOn(bus, objectPath);
        if (!_registered) {
            setWhy(why, "cannot serve " + QString(objectPath) + ": " + bus.lastError().message());
            return Claim::Failed;
        }
    }
    // Without queueing, the bus answers at once when the name is taken, instead of handing it over
    // later when the owner quits. Refusing replacement keeps a later instance from taking the name
    // away.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        setWhy(why, "cannot ask for " + QString(serviceName) + ": " + reply.error().message());
        return Claim::Failed;
    }
    _owned = reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!_owned)
        setWhy(why, QString(serviceName) + " has another owner");
    return _owned ? Claim::Owned : Claim::Taken;
}

bool SingleInstance::handOver(const std::vector<std::string>& uris, std::chrono::milliseconds limit,
                              std::string* why) const
{
    if (!isConnected(why))
        return false;
    // Without links the running instance is only asked to come forward.
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, uris.empty() ? "Activate" : "Open");
    if (!uris.empty()) {
        QStringList list;
        for (const std::string& uri : uris)
            list.push_back(QString::fromStdString(uri));
        call << list;
    }
    // The empty map fills platform_data, the last argument of both methods. Without it the
    // signature would be "as" or empty, and answer would refuse the call as unknown.
    call << QVariantMap();
    // Waits for at most `limit`. A timeout comes back as an error message and ends up in `why`.
    // Success means that the call was accepted, not that the handler has run.
    const QDBusMessage reply = _connection->bus.call(call, QDBus::Block, int(limit.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    setWhy(why, reply.errorName() + ": " + reply.errorMessage());
    return false;
}

bool SingleInstance::handServiceText(const std::string& text, std::chrono::milliseconds limit, std::string* why) const
{
    if (!isConnected(why))
        return false;
    // A call to a name without an owner can make the bus start a service installed for it. Asking
    // first keeps this from launching the program.
    if (!_connection->bus.interface()->isServiceRegistered(serviceName)) {
        setWhy(why, QStringLiteral("no Kavo is running"));
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, scriptingInterfaceName, "openURL");
    call << QString::fromStdString(text);
    // When the script check refuses the text, its fault comes back as the error message and is
    // passed on in `why`.
    const QDBusMessage reply = _connection->bus.call(call, QDBus::Block, int(limit.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    setWhy(why, reply.errorName() + ": " + reply.errorMessage());
    return false;
}

} // namespace Platform
