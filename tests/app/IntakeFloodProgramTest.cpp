// The built program flooded with links over the session bus, one route at a time: while it works through them it
// answers the bus each time it is asked, again and again from the flood's start, and SIGTERM ends it cleanly. The
// limits are well above what the bounded slices take even on a machine three times oversubscribed (answers within
// about 3 s there, the quit within about 1 s); a pass that holds the main thread for a whole flood shows as a
// question left unanswered only where it outlasts them. IntakeBoundTest and the model's tests tell the slices.
#include "ProgramFixture.h"

#include "Platform/SingleInstance.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <functional>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using TestSupport::runLoopUntil;

QDBusMessage methodCall(const char* interface, const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Platform::SingleInstance::serviceName,
                                                          Platform::SingleInstance::objectPath, interface, method);
    message.setArguments(arguments);
    return message;
}

QStringList links(size_t count)
{
    QStringList urls;
    urls.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        urls.append(QString("http://127.0.0.1:9/flood/%1/file-%2.bin").arg(i / 1000).arg(i));
    return urls;
}

class IntakeFloodProgramTest : public ProgramFixture {
protected:
    IntakeFloodProgramTest()
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
        TestSupport::application();
        bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "flood-caller");
        asker = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "flood-asker");
    }
    ~IntakeFloodProgramTest() override
    {
        bus.reset();
        asker.reset();
        QDBusConnection::disconnectFromBus("flood-caller");
        QDBusConnection::disconnectFromBus("flood-asker");
    }

    bool kavoOnTheBus() { return bus->interface()->isServiceRegistered(Platform::SingleInstance::serviceName).value(); }
    // A call only the main thread answers: a scripting method Kavo does not know is refused from there. It comes
    // from another program than the flood: a caller's calls reach Kavo in the order sent, so one asked on the
    // flood's own connection waits first for the whole flood to be delivered.
    bool answersTheBus(std::chrono::milliseconds limit)
    {
        QDBusPendingCall pending = asker->asyncCall(
            methodCall(Platform::SingleInstance::scriptingInterfaceName, "NoSuchMethod", {}), int(limit.count()));
        return runLoopUntil([&] { return pending.isFinished(); }, limit) &&
               pending.reply().type() == QDBusMessage::ErrorMessage;
    }
    // Asks again as soon as each answer came, `times` times at least and until `through` holds (a hundred times
    // as often at most): the questions span the flood's work. The number of the first question left unanswered
    // within the limit, if any.
    std::optional<size_t> unansweredQuestion(size_t times, const std::function<bool()>& through)
    {
        for (size_t question = 1; question <= times || (!through() && question <= 100 * times); ++question) {
            if (!answersTheBus(answerLimit))
                return question;
        }
        return std::nullopt;
    }

    size_t packagesInDownloads() const
    {
        std::error_code error;
        size_t count = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(downloads(), error);
             !error && it != std::filesystem::end(it); it.increment(error))
            if (it->path().extension() == ".kavo") {
                ++count;
                it.disable_recursion_pending();
            }
        return count;
    }

    // About twice the longest answer seen on a machine three times oversubscribed.
    static constexpr std::chrono::milliseconds answerLimit = 6s;
    TestSupport::PrivateBus session{"flood-bus"};
    std::optional<QDBusConnection> bus;
    std::optional<QDBusConnection> asker;
};

TEST_F(IntakeFloodProgramTest, AFloodOnAnyRouteLeavesTheBusAnsweredAndSigtermHeard)
{
    struct Flood {
        const char* route;
        std::function<void(QDBusConnection&)> send;
        // When the program has begun to add what it was sent; the lists wait for the person in the URL-list
        // window, so the questions alone span their work.
        bool addsTasks = false;
    };
    const std::vector<Flood> floods = {
        {"20,000 Scripting.AddURL calls",
         [](QDBusConnection& caller) {
             for (const QString& url : links(20000))
                 caller.send(methodCall(Platform::SingleInstance::scriptingInterfaceName, "AddURL", {url}));
         },
         true},
        {"Scripting.AddURLs with 100,000 links",
         [](QDBusConnection& caller) {
             caller.send(methodCall(Platform::SingleInstance::scriptingInterfaceName, "AddURLs",
                                    {links(100000), QVariantMap{}}));
         }},
        {"an extension's Download all of 100,000 links through the bus's Open",
         [](QDBusConnection& caller) {
             const QString list = links(100000).join("||");
             const QString url = "openinkavo3://downloadAllWithKavo?urls=" + QUrl::toPercentEncoding(list);
             caller.send(
                 methodCall(Platform::SingleInstance::interfaceName, "Open", {QStringList{url}, QVariantMap{}}));
         }},
    };
    size_t launches = 0;
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.route);
        KavoProcess kavo;
        waitUntilLaunched(++launches);
        ASSERT_TRUE(runLoopUntil([&] { return kavoOnTheBus(); }, 30s));

        flood.send(*bus);
        // Enough questions to span a list's reading and its window's fill, a slice per answer at the least.
        constexpr size_t questions = 200;
        EXPECT_EQ(unansweredQuestion(questions, [&] { return !flood.addsTasks || packagesInDownloads() > 0; }),
                  std::nullopt)
            << TestSupport::ReadFileBytes(logFile().string());
        if (flood.addsTasks) {
            EXPECT_GT(packagesInDownloads(), 0u);
        }
        // The flood is still being taken: the quit comes amid it.
        kavo.signal(SIGTERM);
        EXPECT_EQ(kavo.wait(5s), std::optional<int>(0)) << TestSupport::ReadFileBytes(logFile().string());
        EXPECT_FALSE(kavoOnTheBus());
    }
}

} // namespace
} // namespace AppTests
