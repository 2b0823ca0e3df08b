#pragma once
// Notifications between Kavo, its schedule helper and the browser agent: the session-bus signal
// Posted(s name, a{sv} userInfo) on com.tarvex.Kavo3.Distributed at /com/tarvex/Kavo3. Only senders of our
// own uid are heard; anyone else on the bus (another user, a connection the bus cannot map to a uid) is
// ignored with a log line. Main thread only.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <functional>
#include <string>

class QDBusMessage;

namespace Platform {

class DistributedCenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* path = "/com/tarvex/Kavo3";
    static constexpr const char* interface = "com.tarvex.Kavo3.Distributed";

    using Observer = std::function<void(const std::string& name)>;

    explicit DistributedCenter(QDBusConnection bus);
    ~DistributedCenter() override;

    // Posts the name with an empty user info, delivered at once. False, with the reason, when the bus
    // did not take it.
    bool post(const std::string& name, std::string* error = nullptr);
    // Starts delivering the names our own uid posts; false, with the reason, when the bus refused.
    bool observe(Observer observer, std::string* error = nullptr);
    void stopObserving();

private Q_SLOTS:
    void posted(const QDBusMessage& message);

private:
    bool isOwnUid(const QString& sender);

    QDBusConnection _bus;
    Observer _observer;
};

} // namespace Platform
