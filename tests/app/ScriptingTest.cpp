// Scripting over the bus on a launched controller: other programs' URLs and lists reach the intake, each burst told
// whole and in order, a list's referrer with that list only; bad calls and callers of another user are refused and
// tell nothing.
#include "App/Main/IntakeWiring.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "ArrivalFixture.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SingleInstance.h"
#include "support/PrivateBus.h"

#include "App/Intake/UrlIntake.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using Platform::Array;
using Platform::Dictionary;

// What the scripting side tells: one link, a list, the ask to run the scheduled tasks.
constexpr std::string_view aLink = "a link";
constexpr std::string_view aList = "a list";
constexpr std::string_view runScheduled = "run the scheduled tasks";

// A call travels from the caller's connection over the private bus to SingleInstance, which hands
// it to KavoApplication. That object's signals go both to the recorder and, through
// connectScripting, to the launched controller, so a test can check what was told and what the
// controller made of it.
class ScriptingTest : public ArrivalFixture {
protected:
    ~ScriptingTest() override
    {
        // The bus name goes first, since its callback captures this fixture and uses the scripting
        // object. The caller's connection is closed by name because Qt keeps named connections for
        // the whole process, and the next test's connectToBus under the same name would get this
        // old one.
        instance.reset();
        if (caller)
            QDBusConnection::disconnectFromBus(caller->name());
    }

    // The launched controller serves the bus as the program does; the test records what the scripting side tells,
    // of the kinds named.
    void serve(std::initializer_list<std::string_view> recorded)
    {
        // The controller has to be up first: the service and connectScripting below use its
        // intake.
        launch();
        service = std::make_unique<KavoService>([this](const std::string& text) { intake().openServiceURL(text); });
        scripting = std::make_unique<KavoApplication>(*service);
        // The lambda takes its own copy of the names, as it is called long after the initializer
        // list is gone. The views themselves point at string literals and stay valid.
        const auto record = [this, recorded = std::vector<std::string_view>(recorded)](std::string_view name,
                                                                                       const Dictionary& params) {
            if (std::find(recorded.begin(), recorded.end(), name) != recorded.end())
                posted.push_back({std::string(name), nullptr, params});
        };
        QObject::connect(scripting.get(), &KavoApplication::linkArrived,
                         [record](const Dictionary& params) { record(aLink, params); });
        // This signal passes its dictionary by a reference that can be changed. The recorder is
        // connected before the controller, and Qt calls direct connections in the order they were
        // made, so what is recorded is the content as it was told.
        QObject::connect(scripting.get(), &KavoApplication::linksArrived,
                         [record](Dictionary& params) { record(aList, params); });
        QObject::connect(scripting.get(), &KavoApplication::runScheduledTasksAsked,
                         [record] { record(runScheduled, {}); });
        connectScripting(*scripting, *app, intake());
        instance = std::make_unique<Platform::SingleInstance>(bus.address());
        // The check is set before the name is claimed, so it is in place by the time a caller can
        // reach the service.
        instance->checkScripts(&KavoApplication::checkScript);
        std::string why;
        // Only the script callback is given; the other two are left empty. Anything but Owned
        // would mean that the calls below do not arrive at this object.
        ASSERT_EQ(
            instance->claim(
                {{}, {}, [this](Platform::SingleInstance::ScriptCall call) { scripting->script(std::move(call)); }},
                &why),
            Platform::SingleInstance::Claim::Owned)
            << why;
        // A connection of its own makes the calls pass through the bus daemon as another program's
        // would.
        caller = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "script-caller");
        ASSERT_TRUE(caller->isConnected());
    }

    // Calls a scripting method from `through` (the caller by default) and waits for the answer.
    QDBusMessage call(const QString& method, const QList<QVariant>& arguments, QDBusConnection* through = nullptr)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(Platform::SingleInstance::serviceName, Platform::SingleInstance::objectPath,
                                           Platform::SingleInstance::scriptingInterfaceName, method);
        message.setArguments(arguments);
        // The service answers on this same thread, so a blocking call would keep it from ever
        // replying. The call's limit of 10 s is shorter than the loop's 15 s: a call without an
        // answer ends as an error reply, not as an unfinished wait.
        QDBusPendingCall pending = (through ? *through : *caller).asyncCall(message, 10000);
        EXPECT_TRUE(runLoopUntil([&] { return pending.isFinished(); }, 15s));
        return pending.reply();
    }
    // This reply only says that the call was accepted. Links are told later, once their burst is
    // over, so tests wait on `posted` after it.
    void expectTaken(const QDBusMessage& reply)
    {
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    std::vector<std::string> postedNames() const
    {
        std::vector<std::string> names;
        for (const Platform::Notification& notification : posted)
            names.push_back(notification.name);
        return names;
    }
    static Array texts(std::initializer_list<const char*> list) { return Array(list.begin(), list.end()); }

    // Members are destroyed in reverse order, so the bus outlives everything that talks over it.
    // For the same reason the scripting object goes before the service it was built on.
    TestSupport::PrivateBus bus{"script-bus"};
    std::unique_ptr<KavoService> service;
    std::unique_ptr<KavoApplication> scripting;
    std::unique_ptr<Platform::SingleInstance> instance;
    std::optional<QDBusConnection> caller;
    std::vector<Platform::Notification> posted;
};

TEST_F(ScriptingTest, EveryUrlOfABurstIsPostedInOrderDecodedAndReachesTheDialogOrItsStack)
{
    serve({aLink});
    showDialog(true);
    // The escape is decoded on the way: a%20b.bin is told as "a b.bin", and the dialog below gets
    // the same text.
    expectTaken(call("AddURL", {QString("http://127.0.0.1/a%20b.bin")}));
    expectTaken(call("AddURL", {QString("http://127.0.0.1/second.bin")}));
    ASSERT_TRUE(runLoopUntil([&] { return posted.size() == 2; }, 10s));
    // Each URL of the burst is told singly, with no referrer or cookies entry.
    EXPECT_EQ(posted[0].userInfo, (Dictionary{{"url", "http://127.0.0.1/a b.bin"}, {"sender", "Plugin"}}));
    EXPECT_EQ(posted[1].userInfo, (Dictionary{{"url", "http://127.0.0.1/second.bin"}, {"sender", "Plugin"}}));

    // The first opens the dialog, the second waits on the stack for it to close.
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->shown.size() == 1 && stackedUrls().size() == 1; }));
    EXPECT_EQ(recordingDialogs->url, "http://127.0.0.1/a b.bin");
    EXPECT_EQ(stackedUrls(), std::vector<std::string>{"http://127.0.0.1/second.bin"});
}

TEST_F(ScriptingTest, AListIsGatheredPostedOnceThenEmptiedAndItsReferrerGoesWithItOnly)
{
    // The controller posts a one-link list on as a single URL: only the lists are recorded.
    serve({aList});
    const QVariantMap page{{"cookies", QStringList{"c=1"}}, {"referrer", "http://127.0.0.1/page.html"}};
    // Both calls name the same page and come within one burst, so they are joined into one list.
    expectTaken(call("AddURLs", {QStringList{"http://127.0.0.1/1.bin", "2.bin"}, page}));
    expectTaken(call(
        "AddURLs", {QStringList{"http://127.0.0.1/3.bin"},
                    QVariantMap{{"cookies", QStringList{"c=2", "c=3"}}, {"referrer", "http://127.0.0.1/page.html"}}}));
    ASSERT_TRUE(runLoopUntil([&] { return posted.size() == 1; }, 10s));
    EXPECT_EQ(posted[0].name, aList);
    // The links keep the order of the calls, while a later call's cookies go in front: c=1 came
    // first, then c=2 and c=3, which gives c=2, c=3, c=1.
    EXPECT_EQ(posted[0].userInfo,
              (Dictionary{{"urls", texts({"http://127.0.0.1/1.bin", "2.bin", "http://127.0.0.1/3.bin"})},
                          {"cookies", texts({"c=2", "c=3", "c=1"})},
                          {"referrer", "http://127.0.0.1/page.html"},
                          {"sender", "Plugin"}}));
    // Telling the list empties what was gathered. Otherwise the next list would repeat these links
    // or inherit their referrer.
    EXPECT_TRUE(scripting->urlsArray().empty());
    EXPECT_TRUE(scripting->urlsCoockie().empty());
    EXPECT_EQ(scripting->ref(), std::nullopt);
    // The controller took the list, the relative link resolved against its own page.
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->listsOffered.size() == 1; }));
    EXPECT_EQ(Platform::lookup(recordingDialogs->listsOffered[0][1].toDictionary(), "url").toString(),
              "http://127.0.0.1/2.bin");

    // A later list without a referrer, or with another one while the first waits: each post carries its own.
    expectTaken(call("AddURLs", {QStringList{"http://127.0.0.1/4.bin"}, QVariantMap{}}));
    expectTaken(call(
        "AddURLs", {QStringList{"http://127.0.0.1/5.bin"}, QVariantMap{{"referrer", "http://127.0.0.1/other.html"}}}));
    ASSERT_TRUE(runLoopUntil([&] { return posted.size() == 3; }, 10s));
    // Without a referrer the key is absent, not empty, and the first page does not come back. The
    // cookies key is there even with nothing in it.
    EXPECT_EQ(posted[1].userInfo,
              (Dictionary{{"urls", texts({"http://127.0.0.1/4.bin"})}, {"cookies", Array{}}, {"sender", "Plugin"}}));
    // The referrer of this list arrived while the list before it was still waiting, and neither
    // took on the other's.
    EXPECT_EQ(posted[2].userInfo, (Dictionary{{"urls", texts({"http://127.0.0.1/5.bin"})},
                                              {"cookies", Array{}},
                                              {"referrer", "http://127.0.0.1/other.html"},
                                              {"sender", "Plugin"}}));
}

TEST_F(ScriptingTest, BadCallsAreRefusedNamingTheFaultAndPostNothing)
{
    // Links and lists are both recorded, so a refused call that was told in either form would be
    // noticed.
    serve({aLink, aList});
    struct Case {
        const char* title;
        QString method;
        QList<QVariant> arguments;
        // A part of the error text that must come back to the caller.
        const char* fault;
    };
    // %C3 opens a two-byte UTF-8 sequence that %28 cannot continue, and G is no hex digit. The
    // letters in the type faults are D-Bus signatures: s is a string, as an array of strings, i a
    // 32-bit integer, so the number 7 arrives as i where s is taken.
    const std::vector<Case> cases = {
        {"an escape that is not UTF-8", "AddURL", {QString("http://127.0.0.1/%C3%28.bin")}, "not UTF-8"},
        {"a broken escape", "AddURL", {QString("http://127.0.0.1/%G1.bin")}, "percent escape"},
        {"an unknown key",
         "AddURLs",
         {QStringList{"http://127.0.0.1/x.bin"}, QVariantMap{{"cookie", "a=b"}}},
         "unknown argument \"cookie\""},
        {"cookies as one text",
         "AddURLs",
         {QStringList{"http://127.0.0.1/x.bin"}, QVariantMap{{"cookies", "a=b"}}},
         "\"cookies\" takes as, not s"},
        {"a referrer as a number",
         "AddURLs",
         {QStringList{"http://127.0.0.1/x.bin"}, QVariantMap{{"referrer", 7}}},
         "\"referrer\" takes s, not i"},
        {"a list where one URL is taken", "AddURL", {QStringList{"http://127.0.0.1/x.bin"}}, "AddURL takes (s)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const QDBusMessage reply = call(test.method, test.arguments);
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_TRUE(reply.errorMessage().contains(test.fault)) << reply.errorMessage().toStdString();
    }
    // Five of the refused calls hold an otherwise usable address, and none of the list calls may
    // leave its own among the gathered links, or the next list would carry it out.
    EXPECT_TRUE(scripting->urlsArray().empty());

    // A good call after them is posted alone.
    expectTaken(call("AddURL", {QString("http://127.0.0.1/good.bin")}));
    ASSERT_TRUE(runLoopUntil([&] { return !posted.empty(); }, 10s));
    drainEvents();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(Platform::lookup(posted[0].userInfo, "url").toString(), "http://127.0.0.1/good.bin");
}

TEST_F(ScriptingTest, ScheduledTasksRunAtOnceTheServicesTextIsDroppedAndStrangersAreRefused)
{
    serve({aLink, runScheduled});
    expectTaken(call("RunScheduledTasks", {}));
    // There is no waiting here, unlike after AddURL: the ask is told before the reply goes out and
    // is not gathered into a burst.
    ASSERT_EQ(postedNames(), std::vector<std::string>{std::string(runScheduled)});
    EXPECT_TRUE(posted[0].userInfo.empty());

    // This text goes through the service straight to the intake, not through the recorded signals.
    // Its first line is no address and is left out, so two links are offered from three lines.
    expectTaken(call("openURL", {QString("see\nhttp://127.0.0.1/1.bin\nhttp://127.0.0.1/2.bin")}));
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->listsOffered.size() == 1; }));
    EXPECT_EQ(recordingDialogs->listsOffered[0].size(), 2u);

    // A peer the bus cannot map to a user: refused before anything is looked at.
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QString::fromStdString(bus.anonymousAddress()), "stranger");
    ASSERT_TRUE(stranger.isConnected()) << stranger.lastError().message().toStdString();
    // One method gathers and the other acts at once, so the refusal is shown to come before either
    // path.
    for (const auto& [method, arguments] : std::vector<std::pair<QString, QList<QVariant>>>{
             {"AddURL", {QString("http://127.0.0.1/x.bin")}}, {"RunScheduledTasks", {}}}) {
        SCOPED_TRACE(method.toStdString());
        EXPECT_EQ(call(method, arguments, &stranger).errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    }
    QDBusConnection::disconnectFromBus("stranger");
    // Our own URL after them is the burst's only one: the stranger's never joined it.
    expectTaken(call("AddURL", {QString("http://127.0.0.1/own.bin")}));
    // The first entry is the run asked for at the start of the test. A stranger's run or link
    // would add to the count or take the place of the second entry.
    ASSERT_TRUE(runLoopUntil([&] { return posted.size() == 2; }, 10s));
    drainEvents();
    EXPECT_EQ(postedNames(), (std::vector<std::string>{std::string(runScheduled), std::string(aLink)}));
    // The address tells whose link was posted, which the names alone would not.
    EXPECT_EQ(Platform::lookup(posted[1].userInfo, "url").toString(), "http://127.0.0.1/own.bin");
}

} // namespace
} // namespace AppTests
