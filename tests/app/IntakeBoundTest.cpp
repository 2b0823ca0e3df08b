// Floods of links from outside: the main thread takes them a slice at a time, and the loop turns between
// slices; links that come before the store's indexes are built wait for them. Told by a heartbeat that posts itself
// once per pass of the loop, or by what the store holds as a link is added, never by the clock.
#include "ArrivalFixture.h"

#include "App/Intake/UrlIntake.h"
#include "App/Main/IntakeWiring.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/SingleInstance.h"
#include "RavlinCore/EngineEventNames.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace AppTests {
namespace {

using Platform::Array;
using TestSupport::runLoopUntil;

// Once per pass of the main loop, records what `look` sees.
class Heartbeat {
public:
    explicit Heartbeat(std::function<size_t()> look) : _look(std::move(look)) { beat(); }
    const std::vector<size_t>& seen() const { return _seen; }

private:
    void beat()
    {
        _seen.push_back(_look());
        QTimer::singleShot(0, &_context, [this] { beat(); });
    }
    std::function<size_t()> _look;
    std::vector<size_t> _seen;
    QObject _context;
};

using IntakeBoundTest = ArrivalFixture;

TEST_F(IntakeBoundTest, TwentyThousandAddUrlCallsAreTakenInSlicesWithTheLoopTurningBetween)
{
    launch();
    showDialog(true);
    constexpr size_t calls = 20000;
    // What the scripting side posts once the burst of calls has ended.
    for (size_t i = 0; i < calls; ++i)
        scripting().sendNotifAddUrl({{"url", "http://127.0.0.1/burst/" + std::to_string(i) + ".bin"}});
    const Heartbeat heartbeat([&] { return intake().urlStack().size(); });
    // The first link opens the dialog; the others wait for it.
    ASSERT_TRUE(runLoopUntil([&] { return intake().urlStack().size() == calls - 1; }, std::chrono::minutes(2)))
        << intake().urlStack().size();
    const std::vector<size_t>& seen = heartbeat.seen();
    const size_t partway =
        std::count_if(seen.begin(), seen.end(), [](size_t stacked) { return stacked > 0 && stacked < calls - 1; });
    EXPECT_GE(partway, 10u) << "the loop turned only " << partway << " times while the links were taken";
}

// The scripting side hands a burst of calls on a part a pass: posted all at once, the posting alone would hold one
// pass for as long as the burst is long, before the intake's slices could begin.
TEST_F(IntakeBoundTest, TwentyThousandAddUrlCallsArePostedAPartAPassInOrder)
{
    launch();
    showDialog(true);
    constexpr size_t calls = 20000;
    std::vector<std::string> posted;
    KavoService service([](const std::string&) {});
    KavoApplication scripting(service);
    QObject::connect(&scripting, &KavoApplication::linkArrived, [&](const Platform::Dictionary& params) {
        posted.push_back(Platform::lookup(params, "url").toString());
    });
    connectScripting(scripting, *app, intake());
    std::vector<std::string> urls;
    for (size_t i = 0; i < calls; ++i) {
        urls.push_back("http://127.0.0.1/script/" + std::to_string(i) + ".bin");
        scripting.scriptAddURL(urls.back());
    }
    const Heartbeat heartbeat([&] { return posted.size(); });
    ASSERT_TRUE(runLoopUntil([&] { return posted.size() == calls; }, std::chrono::minutes(2))) << posted.size();
    EXPECT_EQ(posted, urls);
    const std::vector<size_t>& seen = heartbeat.seen();
    const size_t partway =
        std::count_if(seen.begin(), seen.end(), [](size_t count) { return count > 0 && count < calls; });
    EXPECT_GE(partway, 10u) << "the loop turned only " << partway << " times while the calls were posted";
}

TEST_F(IntakeBoundTest, AListOfAHundredThousandLinksIsReadInSlicesWithTheLoopTurningBetween)
{
    launch();
    showDialog(false);
    Array urls;
    for (size_t i = 0; i < 100000; ++i)
        urls.emplace_back("http://127.0.0.1/list/" + std::to_string(i) + ".bin");
    scripting().sendNotifAddUrls({{"urls", std::move(urls)}});
    // The list dialog is cancelled: only the reading of the list counts.
    const Heartbeat heartbeat([&] { return recordingDialogs->listsOffered.size(); });
    ASSERT_TRUE(runLoopUntil([&] { return !recordingDialogs->listsOffered.empty(); }, std::chrono::minutes(2)));
    EXPECT_EQ(recordingDialogs->listsOffered.front().size(), 100000u);
    const std::vector<size_t>& seen = heartbeat.seen();
    EXPECT_GE(std::count(seen.begin(), seen.end(), 0u), 10) << "the loop hardly turned while the list was read";
}

// The links ticked in a long list go on from the URL-list window to the new-download dialog a slice a pass, whole
// and in the list's order.
TEST_F(IntakeBoundTest, TheLinksTickedInALongListGoOnFromTheWindowOverManyPassesWholeAndInOrder)
{
    launch();
    showDialog(true);
    constexpr size_t count = 100000;
    Array urls;
    std::vector<std::string> ticked;
    recordingDialogs->ticks.emplace();
    for (size_t i = 0; i < count; ++i) {
        const std::string url = "http://127.0.0.1/chosen/" + std::to_string(i) + ".bin";
        urls.emplace_back(url);
        recordingDialogs->ticks->push_back(i % 10 != 3);
        if (i % 10 != 3)
            ticked.push_back(url);
    }
    scripting().sendNotifAddUrls({{"urls", std::move(urls)}});
    // The passes between the window's answer and the dialog.
    const Heartbeat heartbeat(
        [&] { return size_t(recordingDialogs->listsOffered.size() == 1 && recordingDialogs->shown.empty()); });
    ASSERT_TRUE(runLoopUntil([&] { return !recordingDialogs->shown.empty(); }, std::chrono::minutes(2)));
    EXPECT_EQ(recordingDialogs->listUrls, ticked);
    const std::vector<size_t>& seen = heartbeat.seen();
    EXPECT_GE(std::count(seen.begin(), seen.end(), 1u), 10)
        << "the loop hardly turned while the ticked links were read";
}

// Links added without the dialog go on from the stack one slice a pass, however often the stack is asked to go on
// meanwhile (a burst of links ending, its retry, the intake's timer): each ask while the next slice waits leaves the
// links to it, where a second run of slices beside it would take two slices in every pass of the loop from then on.
TEST_F(IntakeBoundTest, TheStackGoesOnOneSliceAPassHoweverOftenItIsAskedMeanwhile)
{
    launch();
    showDialog(false);
    constexpr size_t count = 600;
    std::vector<std::string> links;
    for (size_t i = 0; i < count; ++i)
        links.push_back("http://127.0.0.1/stacked/" + std::to_string(i) + ".bin");
    // They wait on the stack while the dialog shows, then it closes.
    recordingDialogs->open = true;
    intake().openUris(links);
    ASSERT_TRUE(runLoopUntil([&] { return intake().urlStack().size() == count; }));
    recordingDialogs->open = false;
    intake().processUrlStackHandler();
    const size_t afterFirstSlice = intake().urlStack().size();
    ASSERT_GT(afterFirstSlice, 0u) << "the whole stack in one slice";

    const std::pair<const char*, std::function<void()>> asks[] = {
        {"a burst of links ending", [&] { intake().processUrlStack({}); }},
        {"the stack's retry", [&] { intake().processUrlStackHandler(); }},
        {"the intake's timer", [&] { intake().pollUrlStack(); }},
    };
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        ask();
        EXPECT_EQ(intake().urlStack().size(), afterFirstSlice);
    }
    ASSERT_TRUE(
        runLoopUntil([&] { return intake().urlStack().size() == 0 && taskCount() == count; }, std::chrono::minutes(2)));
    EXPECT_EQ(taskUrls(), links);
}

// Launch builds the store's indexes (by address, file name, id) in the passes after the window shows; a link's
// first test before then would build the rest of one in its pass, which takes long at a hundred thousand tasks.
// Whatever route a link comes by in those passes, it waits until they are all built, and none is lost.
TEST_F(IntakeBoundTest, LinksArrivingBeforeTheStoresIndexesAreBuiltWaitForThemOnEveryRoute)
{
    std::filesystem::create_directories(downloads());
    struct Route {
        const char* name;
        bool dialog;
        std::function<void(const std::string& link)> handOver;
    };
    const Route routes[] = {
        {"a text handed over", false, [this](const std::string& link) { intake().OpenURLEvent(link); }},
        {"an extension's Download with Kavo", false,
         [this](const std::string& link) {
             intake().OpenURLEvent("openinkavoquon://downloadWithKavo?url=" +
                                   QUrl::toPercentEncoding(QString::fromStdString(link)).toStdString());
         }},
        {"the bus's Open", false, [this](const std::string& link) { intake().openUris({link}); }},
        {"Scripting.AddURL", false,
         [this](const std::string& link) {
             scripting().sendNotifAddUrl({{"url", link}});
         }},
        {"an address typed in the window's field", false,
         [this](const std::string& link) { intake().addTaskAction(link); }},
        {"the New dialog's OK", false,
         [this](const std::string& link) {
             intake().arrive({Arrival::Route::ConfirmedAdd, {{"url", link}, {"isOk", true}, {"startType", 0}}});
         }},
        {"a confirmed list", false,
         [this](const std::string& link) {
             intake().arrive(
                 {Arrival::Route::Batch, {{"urls", Platform::Array{Platform::Value(link)}}, {"startType", 0}}});
         }},
        {"the stack, with the dialog", true, [this](const std::string& link) { intake().OpenURLEvent(link); }},
        {"an FTP folder's listing", false,
         [this](const std::string& link) {
             const RVUrl::Ptr folder = tasker().newEmptyTaskWithType(0);
             folder->setUrl("ftp://127.0.0.1/pub/");
             folder->parseURL(QUrl("ftp://127.0.0.1/pub/"));
             folder->setDecodedTargetFilePath((downloads() / "pub").string());
             folder->setIsDirParentValue(true);
             const std::string name = link.substr(link.rfind('/') + 1);
             std::thread([&] {
                 EXPECT_TRUE(engine->sendEvent(
                     {std::string(EventsHandling::UpdateFtpFolderListNotification),
                      {{"uuid", folder->uidValue()},
                       {"fileList", EventsHandling::EngineArray{{{"filename", name}, {"size", int64_t(10)}}}}}}));
             }).join();
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        showDialog(route.dialog);
        makeDelegate();
        ASSERT_TRUE(startDelegate());
        KavoTasker& tasker = this->tasker();
        ASSERT_FALSE(tasker.areIndexesBuilt()) << "launch built the indexes in its own pass: nothing to wait for";
        const size_t before = taskCount();
        // Whether the indexes were all built when the link became a task.
        std::optional<bool> builtWhenAdded;
        const std::string link = std::string("ftp://127.0.0.1/pub/early-") + std::to_string(&route - routes) + ".bin";
        const auto arrived = [&] {
            if (!builtWhenAdded)
                builtWhenAdded = tasker.areIndexesBuilt();
        };
        const Platform::ObjectContext::ObserverId added =
            storeContext()->addObserver(nullptr, "url", [&](Platform::ManagedObject& object, std::string_view) {
                if (const auto* task = dynamic_cast<RVUrl*>(&object); task && task->url() == link)
                    arrived();
            });
        // With the dialog the link is shown there, not added.
        recordingDialogs->onShow = arrived;
        route.handOver(link);
        ASSERT_TRUE(runLoopUntil([&] { return builtWhenAdded.has_value(); }, 30s)) << "the link never arrived";
        EXPECT_TRUE(*builtWhenAdded) << "the link was tested before the indexes were built";
        if (route.dialog) {
            EXPECT_EQ(recordingDialogs->url, link);
            recordingDialogs->close();
        } else {
            EXPECT_GT(taskCount(), before);
        }
        recordingDialogs->onShow = nullptr;
        storeContext()->removeObserver(added);
        endDelegate();
    }
}

// The program's bus object served by the launched controller, as Kavo serves it, and a caller of its own.
class LongListRouteTest : public ArrivalFixture {
protected:
    ~LongListRouteTest() override
    {
        instance.reset();
        caller.reset();
        QDBusConnection::disconnectFromBus("long-list-caller");
    }

    void serve()
    {
        launch();
        service = std::make_unique<KavoService>([this](const std::string& text) { intake().openServiceURL(text); });
        scripting = std::make_unique<KavoApplication>(*service);
        QObject::connect(scripting.get(), &KavoApplication::linksArrived,
                         [this](Platform::Dictionary&) { ++listsPosted; });
        connectScripting(*scripting, *app, intake());
        instance = std::make_unique<Platform::SingleInstance>(bus.address());
        // The calls the main thread takes are counted on their way to the program's handlers.
        instance->checkScripts(&KavoApplication::checkScript);
        const Platform::SingleInstance::Handlers handlers{{},
                                                          [this](const std::vector<std::string>& uris) {
                                                              ++callsTaken;
                                                              intake().openUris(uris);
                                                          },
                                                          [this](Platform::SingleInstance::ScriptCall call) {
                                                              ++callsTaken;
                                                              scripting->script(std::move(call));
                                                          }};
        std::string why;
        ASSERT_EQ(instance->claim(handlers, &why), Platform::SingleInstance::Claim::Owned) << why;
        caller = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "long-list-caller");
        ASSERT_TRUE(caller->isConnected());
    }

    void send(const char* interface, const char* method, const QList<QVariant>& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(Platform::SingleInstance::serviceName,
                                                              Platform::SingleInstance::objectPath, interface, method);
        message.setArguments(arguments);
        caller->send(message);
    }

    std::vector<std::string> offeredUrls() const
    {
        std::vector<std::string> urls;
        for (const Platform::Value& entry : recordingDialogs->listsOffered.front())
            urls.push_back(entry["url"].toString());
        return urls;
    }

    TestSupport::PrivateBus bus{"long-list-bus"};
    std::unique_ptr<KavoService> service;
    std::unique_ptr<KavoApplication> scripting;
    std::unique_ptr<Platform::SingleInstance> instance;
    std::optional<QDBusConnection> caller;
    size_t callsTaken = 0;
    size_t listsPosted = 0;
};

// Every route that brings a long list over the bus, as far as the window it goes to. Its stages, seen once per pass
// of the main loop: the call taken (1), its links read (2), all of them arrived (3). The links are never read in
// the pass that took the call, the loop turns many times on the way, and they arrive whole, in the order sent.
TEST_F(LongListRouteTest, ALongListOnAnyRouteIsTakenOverManyPassesAndArrivesWholeInOrder)
{
    constexpr size_t count = 100000;
    QStringList sent;
    for (size_t i = 0; i < count; ++i)
        sent.append(QString("http://127.0.0.1/long/%1/file-%2.bin").arg(i / 1000).arg(i));
    std::vector<std::string> expected;
    for (const QString& link : sent)
        expected.push_back(link.toStdString());

    struct Route {
        const char* name;
        bool dialog;
        std::function<void()> send;
        std::function<bool()> read;
        std::function<bool()> arrived;
        std::function<std::vector<std::string>()> links;
    };
    const auto posted = [this] { return listsPosted > 0; };
    const auto offered = [this] { return !recordingDialogs->listsOffered.empty(); };
    const auto offeredLinks = [this] { return offeredUrls(); };
    const Route routes[] = {
        {"an extension's Download all through Open", false,
         [&] {
             const QString url = "openinkavo3://downloadAllWithKavo?urls=" + QUrl::toPercentEncoding(sent.join("||"));
             send(Platform::SingleInstance::interfaceName, "Open", {QStringList{url}, QVariantMap{}});
         },
         // The intake reads the extension URL and hands its list on within itself: the list window is the sign.
         offered, offered, offeredLinks},
        {"Scripting.AddURLs", false,
         [&] {
             send(Platform::SingleInstance::scriptingInterfaceName, "AddURLs", {sent, QVariantMap{}});
         },
         posted, offered, offeredLinks},
        // The first link opens the dialog once all have come; the others wait for it on the stack.
        {"Open of as many links", true,
         [&] {
             send(Platform::SingleInstance::interfaceName, "Open", {sent, QVariantMap{}});
         },
         [this] { return intake().urlStack().size() + recordingDialogs->shown.size() == count; },
         [this] { return !recordingDialogs->shown.empty() && intake().urlStack().size() == count - 1; },
         [this] {
             std::vector<std::string> urls{recordingDialogs->url};
             const std::vector<std::string> stacked = stackedUrls();
             urls.insert(urls.end(), stacked.begin(), stacked.end());
             return urls;
         }},
    };
    serve();
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        showDialog(route.dialog);
        callsTaken = 0;
        listsPosted = 0;
        const auto stage = [&] { return size_t(callsTaken > 0) + size_t(route.read()) + size_t(route.arrived()); };
        const Heartbeat heartbeat(stage);
        route.send();
        ASSERT_TRUE(runLoopUntil([&] { return stage() == 3; }, std::chrono::minutes(2)));
        EXPECT_EQ(route.links(), expected);
        const std::vector<size_t>& seen = heartbeat.seen();
        EXPECT_GE(std::count(seen.begin(), seen.end(), 1u), 1) << "the links were read in the pass that took the call";
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](size_t at) { return at == 1 || at == 2; }), 10)
            << "the loop hardly turned while the list was taken";
        recordingDialogs->listsOffered.clear();
        recordingDialogs->shown.clear();
        recordingDialogs->close();
    }
}

// A page's long list is read off the main thread; what arrives after it waits, so the lists come in their order.
TEST_F(LongListRouteTest, WhatArrivesBehindALongExtensionListWaitsForIt)
{
    launch();
    showDialog(false);
    const auto listUrl = [](const std::string& tag, size_t count) {
        QStringList links;
        for (size_t i = 0; i < count; ++i)
            links.append(QString("http://127.0.0.1/%1/%2.bin").arg(QString::fromStdString(tag)).arg(i));
        return "openinkavo3://downloadAllWithKavo?urls=" + QUrl::toPercentEncoding(links.join("||")).toStdString();
    };
    intake().OpenURLEvent(listUrl("long", 100000));
    intake().OpenURLEvent(listUrl("short", 2));
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->listsOffered.size() == 2; }, std::chrono::minutes(2)));
    EXPECT_EQ(recordingDialogs->listsOffered[0].size(), 100000u);
    EXPECT_EQ(recordingDialogs->listsOffered[1].size(), 2u);
}

} // namespace
} // namespace AppTests
