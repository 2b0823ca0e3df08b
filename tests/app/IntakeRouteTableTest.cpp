// Every route a link takes into the controller, against what the intake promises on each: a refused scheme is
// shown and logged without its login, the keyring's login for the host is used, a cookie given with the link
// goes (once), the browsers' cookie is used without one, and nothing is lost while the dialog shows a link.
// Routes the controller meets only as a task already made (a package, Edit) or never as a link (the schedule
// helper's wake-up) have no row; ScheduleStateTest, ArrivalPackagesTest and EditTest cover them. The bound on
// every route is IntakeBoundTest's; the FTP file list, which takes names rather than links, has a test below.
#include "ArrivalFixture.h"

#include "App/Intake/UrlIntake.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "LogCapture.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "RavlinCore/EngineEventNames.h"
#include "support/QtEventLoop.h"

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace AppTests {
namespace {

using Platform::Array;
using Platform::Dictionary;
using TestSupport::runLoopUntil;

// The keyring holds a login for 127.0.0.1; the browsers hold a cookie for it. The FTP file list answers with
// the ticks the test sets.
class KeyringDialogs : public RecordingDialogs, public FtpListSide {
public:
    std::optional<std::vector<bool>> ftpTicks;
    std::optional<std::vector<bool>> chooseFtpFiles(const std::string&, const Platform::Array&) override
    {
        return ftpTicks;
    }

    Dictionary getAvailableAuth(const std::string&) override
    {
        return {{"StoredPassAuth", Dictionary{{"srvr", "127.0.0.1"}, {"acct", "anna"}, {"pass", "secret"}}}};
    }
    std::optional<std::string> getCookiesWithUrl(const std::string&) override { return "fox=1"; }
    std::optional<std::string> getCookiesWithUrlWithBrowserName(const std::string&, const std::string&) override
    {
        return "fox=1";
    }
};

class IntakeRouteTableTest : public ArrivalFixture {
protected:
    IntakeRouteTableTest()
    {
        recordingDialogs = keyring;
        dialogs = DialogSides::of(*keyring);
    }

    // A route hands on the link, with the cookie when the route carries one.
    using Send = std::function<void(const std::string& url, const std::optional<std::string>& cookie)>;
    struct Route {
        const char* name;
        Send send;
        // Why a column does not apply; empty when it does.
        const char* noCookie = "";
        const char* noDialogCase = "";
    };

    std::vector<Route> routes()
    {
        const auto handOff = [this](const std::string& url, const std::optional<std::string>& cookie) {
            Dictionary params{{"type", 0},       {"isOk", true},   {"url", url},     {"useAuthorization", false},
                              {"sender", "new"}, {"startType", 1}, {"tags", Array{}}};
            if (cookie)
                params["cookie"] = *cookie;
            intake().arrive({Arrival::Route::ConfirmedAdd, params});
        };
        const auto list = [this](const std::string& url, const std::optional<std::string>& cookie) {
            Dictionary params{{"urls", Array{url, url + ".second"}}};
            if (cookie)
                params["cookies"] = Array{*cookie};
            scripting().sendNotifAddUrls(params);
        };
        return {
            {"typed in the main window", [this](const std::string& url, const auto&) { face().addTaskAction(url); },
             "a typed address carries no cookie"},
            {"the New dialog (File > New, Ctrl+N, tray New) with a typed address",
             [this, handOff](const std::string& url, const std::optional<std::string>& cookie) {
                 intake().showAddEditFrame(std::string());
                 recordingDialogs->close();
                 handOff(url, cookie);
             },
             "", "the dialog is the one that shows"},
            {"Kavo URL (the bus's Open, the desktop, the command line)",
             [this](const std::string& url, const auto&) { openUris({url}); }, "a bare address carries no cookie"},
            {"Scripting.AddURL",
             [this](const std::string& url, const auto&) {
                 scripting().sendNotifAddUrl({{"url", url}});
             },
             "AddURL carries no cookie"},
            {"Scripting.AddURLs", list},
            {"an extension's Download with Kavo (one link, the page as referrer)",
             [this](const std::string& url, const std::optional<std::string>& cookie) {
                 openExtensionUrl("downloadWithKavo?url=" + encoded(url), cookie);
             }},
            {"an extension's Download all (a list with the links' cookie)",
             [this](const std::string& url, const std::optional<std::string>& cookie) {
                 openExtensionUrl("downloadAllWithKavo?urlsCount=2&urls=" + encoded(url + "||" + url + ".second"),
                                  cookie);
             }},
            {"an extension's Download selected (a list with the links' cookie)",
             [this](const std::string& url, const std::optional<std::string>& cookie) {
                 openExtensionUrl("downloadSelectedWithKavo?urlsCount=2&urls=" + encoded(url + "||" + url + ".second"),
                                  cookie);
             }},
            {"the URL-list window (a list offered there, the person adds the ticked links)",
             [this](const std::string& url, const std::optional<std::string>& cookie) {
                 Dictionary params{{"urls", Array{url, url + ".second"}}};
                 if (cookie)
                     params["cookie"] = *cookie;
                 intake().arrive({Arrival::Route::List, params});
             }},
            {"Scripting.openURL (a text sent to Kavo)",
             [this](const std::string& url, const auto&) {
                 scripting().script({"openURL", {url}, {}});
             },
             "a text carries no cookie"},
            {"pasted or dropped lines, Services",
             [this](const std::string& url, const auto&) { intake().openServiceURL(url + "\n" + url + ".second"); },
             "a text carries no cookie"},
        };
    }

    static std::string encoded(const std::string& text)
    {
        return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
    }
    // As the extension's host writes it, but for the cookie: without one the key is left out, as a page that
    // opens the scheme itself does, so that the browsers are asked. (The host writes an empty cookie for a link
    // the browser has none for: the browser's own answer, taken as it stands.)
    void openExtensionUrl(const std::string& commandAndLinks, const std::optional<std::string>& cookie)
    {
        intake().OpenURLEvent("openinkavoquon://" + commandAndLinks + "&browser=Safari&referrer=" +
                              encoded("http://127.0.0.1/page.html") + (cookie ? "&cookie=" + encoded(*cookie) : ""));
    }
    RVUrl::Ptr taskOf(const std::string& url)
    {
        for (const RVTask::Ptr& task : face().tasker()->allTask())
            if (const auto found = std::dynamic_pointer_cast<RVUrl>(task); found && found->url() == url)
                return found;
        return nullptr;
    }
    RVUrl::Ptr waitForTask(const std::string& url)
    {
        RVUrl::Ptr task;
        runLoopUntil([&] { return (task = taskOf(url)) != nullptr; });
        return task;
    }

    std::shared_ptr<KeyringDialogs> keyring = std::make_shared<KeyringDialogs>();
};

TEST_F(IntakeRouteTableTest, EveryRouteKeepsEveryPromiseOfTheIntake)
{
    launch();
    recordingDialogs->ticks = std::vector<bool>(2, true);
    int row = 0;
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        const std::string base = "http://127.0.0.1/auth/" + std::to_string(++row);

        // A refused scheme: the alert and the log show the address without its login, whose password holds escaped
        // delimiters that, decoded, would end the host early.
        {
            showDialog(false);
            LogCapture log;
            const size_t asked = prompt->asked.size();
            route.send("sftp://user:pw%2Fs%3Fx%23Zq9@127.0.0.1/" + std::to_string(row), std::nullopt);
            const bool alerted = runLoopUntil([&] { return prompt->asked.size() > asked; });
            // A list leaves out what is no web link before anything is shown.
            if (alerted) {
                const std::string shown = prompt->asked.back().informativeText;
                EXPECT_EQ(shown.find("pw"), std::string::npos) << shown;
                EXPECT_EQ(shown.find("user"), std::string::npos) << shown;
            }
            for (const std::string& line : log.lines())
                EXPECT_EQ(line.find("Zq9"), std::string::npos) << line;
        }

        // The keyring's login and the browsers' cookie serve a link that came without either.
        {
            const std::string url = base + "/plain.bin";
            route.send(url, std::nullopt);
            const RVUrl::Ptr task = waitForTask(url);
            ASSERT_TRUE(task);
            const DownloadEntity* job = engine->added(task->uidValue());
            ASSERT_TRUE(job);
            EXPECT_TRUE(job->useAuthorization);
            EXPECT_EQ(task->userName(), std::optional<std::string>("anna"));
            EXPECT_EQ(job->password, "secret");
            EXPECT_EQ(task->cookies(), std::optional<std::string>("fox=1"));
        }

        // A cookie given with the link goes, once, instead of the browsers'.
        if (*route.noCookie == 0) {
            const std::string url = base + "/cookie.bin";
            route.send(url, "given=1;given=1");
            const RVUrl::Ptr task = waitForTask(url);
            ASSERT_TRUE(task);
            EXPECT_EQ(task->cookies(), std::optional<std::string>("given=1"));
        }

        // While the dialog shows a link, the route's link waits (or is added), and so does the shown one when a
        // list takes the dialog.
        if (*route.noDialogCase == 0) {
            showDialog(true);
            const std::string shownLink = base + "/shown.bin";
            intake().showAddEditFrame(Dictionary{{"url", shownLink}});
            ASSERT_TRUE(recordingDialogs->open);
            const size_t shownBefore = recordingDialogs->shown.size();
            const std::string url = base + "/waiting.bin";
            route.send(url, std::nullopt);
            const auto stacked = [&](const std::string& link) {
                const std::vector<std::string> urls = stackedUrls();
                return std::find(urls.begin(), urls.end(), link) != urls.end();
            };
            const auto listShown = [&] {
                return recordingDialogs->shown.size() > shownBefore && !recordingDialogs->shown.back().contains("url");
            };
            EXPECT_TRUE(runLoopUntil([&] { return stacked(url) || taskOf(url) || listShown(); }));
            if (listShown()) {
                EXPECT_TRUE(stacked(shownLink));
            }
            recordingDialogs->close();
        }
    }
}

// A link is in the list only when a task has that whole address: one that a stored address merely begins with
// names another file, and every route adds it without the question a link in the list gets.
TEST_F(IntakeRouteTableTest, ALinkThatAStoredAddressMerelyBeginsWithIsAddedWithoutAQuestion)
{
    launch();
    showDialog(false);
    recordingDialogs->ticks = std::vector<bool>(2, true);
    int row = 0;
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        const std::string url = "http://127.0.0.1/begun/" + std::to_string(++row) + "/a.bin";
        route.send(url + ".old", std::nullopt);
        ASSERT_TRUE(waitForTask(url + ".old"));
        const size_t asked = prompt->asked.size();
        route.send(url, std::nullopt);
        EXPECT_TRUE(waitForTask(url));
        EXPECT_EQ(prompt->asked.size(), asked);
    }
}

// Links of one burst whose file names clean up alike: the first new task's name is taken before its file is
// there, so the second gets a numbered name of its own, on every route that adds many links at once and on the
// routes that hand links over one at a time.
TEST_F(IntakeRouteTableTest, LinksOfOneBurstWhoseNamesCleanUpAlikeGetFilesOfTheirOwn)
{
    launch();
    showDialog(false);
    recordingDialogs->ticks = std::vector<bool>(2, true);
    using SendTwo = std::function<void(const std::string&, const std::string&)>;
    const std::vector<std::pair<const char*, SendTwo>> bulkRoutes = {
        {"Scripting.AddURLs",
         [this](const std::string& a, const std::string& b) {
             scripting().sendNotifAddUrls({{"urls", Array{a, b}}});
         }},
        {"Kavo URL with two links",
         [this](const std::string& a, const std::string& b) {
             openUris({a, b});
         }},
        {"an extension's Download all",
         [this](const std::string& a, const std::string& b) {
             openExtensionUrl("downloadAllWithKavo?urlsCount=2&urls=" + encoded(a + "||" + b), std::nullopt);
         }},
        {"the URL-list window",
         [this](const std::string& a, const std::string& b) {
             intake().arrive({Arrival::Route::List, Dictionary{{"urls", Array{a, b}}}});
         }},
        {"pasted lines", [this](const std::string& a, const std::string& b) { intake().openServiceURL(a + "\n" + b); }},
        // Links handed over one at a time, the second before the first is stored.
        {"two addresses typed in the main window",
         [this](const std::string& a, const std::string& b) {
             face().addTaskAction(a);
             face().addTaskAction(b);
         }},
        {"Kavo URL, one link a call",
         [this](const std::string& a, const std::string& b) {
             openUris({a});
             openUris({b});
         }},
        {"Scripting.AddURL, one link a call",
         [this](const std::string& a, const std::string& b) {
             scripting().sendNotifAddUrl({{"url", a}});
             scripting().sendNotifAddUrl({{"url", b}});
         }},
        {"an extension's Download with Kavo on two links",
         [this](const std::string& a, const std::string& b) {
             openExtensionUrl("downloadWithKavo?url=" + encoded(a), std::nullopt);
             openExtensionUrl("downloadWithKavo?url=" + encoded(b), std::nullopt);
         }},
    };
    const auto tasksUnder = [this](const std::string& base) {
        std::vector<RVUrl::Ptr> found;
        face().tasker()->setAllowCaching(false);
        for (const RVTask::Ptr& task : face().tasker()->allTask())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(task);
                url && url->url().value_or("").starts_with(base))
                found.push_back(url);
        return found;
    };
    int row = 0;
    for (const auto& [name, send] : bulkRoutes) {
        SCOPED_TRACE(name);
        const std::string base = "http://127.0.0.1/alike/" + std::to_string(++row) + "/";
        const std::string stem = "r" + std::to_string(row) + "a";
        send(base + stem + "b.bin", base + stem + "%E2%80%8Bb.bin");
        ASSERT_TRUE(runLoopUntil([&] { return tasksUnder(base).size() == 2; })) << tasksUnder(base).size();
        const std::vector<RVUrl::Ptr> made = tasksUnder(base);
        std::set<std::string> names{made[0]->targetFileName(), made[1]->targetFileName()};
        EXPECT_EQ(names, (std::set<std::string>{stem + "b.bin", stem + "b.1.bin"}));
        EXPECT_NE(made[0]->targetFilePath(), made[1]->targetFilePath());
        EXPECT_NE(made[0]->wrapperPath(), made[1]->wrapperPath());
    }
}

// The stack's retry, armed before the dialog opened (a batch's end arms it), may come while the dialog shows a
// list that took it from a link: the links wait in their order, the link shown before the list first.
TEST_F(IntakeRouteTableTest, TheStacksRetryTakesNothingWhileTheDialogShows)
{
    launch();
    showDialog(true);
    recordingDialogs->ticks = std::vector<bool>(2, true);
    const std::string shownLink = "http://127.0.0.1/shown.bin";
    intake().showAddEditFrame(Dictionary{{"url", shownLink}});
    ASSERT_TRUE(recordingDialogs->open);
    const std::string waiting = "http://127.0.0.1/waiting.bin";
    openUris({waiting});
    ASSERT_TRUE(runLoopUntil([&] { return !stackedUrls().empty(); }));
    intake().addFileListHandler({{"urls", Array{"http://127.0.0.1/1.bin", "http://127.0.0.1/2.bin"}}});
    ASSERT_EQ(stackedUrls(), (std::vector<std::string>{shownLink, waiting}));

    // The retry comes now.
    intake().processUrlStackHandler();
    drainEvents();
    EXPECT_EQ(stackedUrls(), (std::vector<std::string>{shownLink, waiting}));
    EXPECT_TRUE(recordingDialogs->open);
}

// A link handed over while the URL-list window shows waits on the stack, whatever route it takes, and is
// offered once the window is answered: in the New dialog after a cancel, after the list's dialog otherwise.
TEST_F(IntakeRouteTableTest, ALinkThatComesWhileTheListWindowShowsWaitsForIt)
{
    launch();
    showDialog(true);
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> linkRoutes = {
        {"Kavo URL (the bus's Open)", [this](const std::string& url) { openUris({url}); }},
        {"Scripting.AddURL",
         [this](const std::string& url) {
             scripting().sendNotifAddUrl({{"url", url}});
         }},
        {"an extension's Download with Kavo",
         [this](const std::string& url) { openExtensionUrl("downloadWithKavo?url=" + encoded(url), "c=1"); }},
    };
    int row = 0;
    for (const auto& [name, send] : linkRoutes) {
        for (const bool cancelled : {true, false}) {
            SCOPED_TRACE(std::string(name) + (cancelled ? ", list cancelled" : ", list taken"));
            const std::string base = "http://127.0.0.1/list-window/" + std::to_string(++row);
            const std::string link = base + "/single.bin";
            const auto stacked = [&] {
                const std::vector<std::string> urls = stackedUrls();
                return std::find(urls.begin(), urls.end(), link) != urls.end();
            };
            recordingDialogs->ticks = cancelled ? std::nullopt : std::optional(std::vector<bool>(2, true));
            recordingDialogs->whileListShows = [&, &send = send] {
                send(link);
                ASSERT_TRUE(runLoopUntil([&] { return stacked() || recordingDialogs->open; }));
                // The stack's retry comes while the window still shows.
                intake().processUrlStackHandler();
                drainEvents();
                EXPECT_TRUE(stacked());
                EXPECT_FALSE(recordingDialogs->open);
            };
            const size_t offered = recordingDialogs->listsOffered.size();
            intake().arrive({Arrival::Route::List, Dictionary{{"urls", Array{base + "/1.bin", base + "/2.bin"}}}});
            ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->listsOffered.size() > offered; }));
            recordingDialogs->whileListShows = nullptr;
            if (cancelled) {
                EXPECT_TRUE(runLoopUntil([&] { return recordingDialogs->open && recordingDialogs->url == link; }));
            } else {
                ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->open; }));
                EXPECT_FALSE(recordingDialogs->shown.back().contains("url"));
                EXPECT_TRUE(stacked());
                // The list's dialog ends: the link is next.
                recordingDialogs->close();
                intake().processUrlStackHandler();
                EXPECT_TRUE(runLoopUntil([&] { return recordingDialogs->open && recordingDialogs->url == link; }));
            }
            recordingDialogs->close();
        }
    }
}

// The FTP file list: the files a person ticks in a folder's listing become tasks with the folder task's login
// (the folder came by a route above, which took the keyring's), while the New dialog keeps the link it shows.
// No scheme arrives (a file's address is the folder's and one name without "/"), no cookie goes over FTP, and
// the listing's bounds are FolderListingTest's.
TEST_F(IntakeRouteTableTest, TheFtpFileListKeepsThePromisesThatApplyToIt)
{
    std::filesystem::create_directories(downloads());
    launch();
    showDialog(false);
    const std::string folderUrl = "ftp://127.0.0.1/pub/";
    face().addTaskAction(folderUrl);
    const RVUrl::Ptr folder = waitForTask(folderUrl);
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->userName(), std::optional<std::string>("anna"));

    showDialog(true);
    const std::string shownLink = "http://127.0.0.1/shown.bin";
    intake().showAddEditFrame(Dictionary{{"url", shownLink}});
    ASSERT_TRUE(recordingDialogs->open);
    KavoSettingsSingleton::setShowsMessage(false, 2);
    prompt->answers.push_back({PromptAnswer::secondButton, false});
    keyring->ftpTicks = std::vector<bool>{true, false};
    EventsHandling::EngineArray listing;
    for (const char* name : {"ticked.bin", "left.bin"})
        listing.push_back({{"filename", std::string(name)}, {"size", int64_t(10)}});
    std::thread([&] {
        EXPECT_TRUE(engine->sendEvent({std::string(EventsHandling::UpdateFtpFolderListNotification),
                                       {{"uuid", folder->uidValue()}, {"fileList", listing}}}));
    }).join();

    const RVUrl::Ptr ticked = waitForTask(folderUrl + "ticked.bin");
    ASSERT_TRUE(ticked);
    const DownloadEntity* job = engine->added(ticked->uidValue());
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->useAuthorization);
    EXPECT_EQ(ticked->userName(), std::optional<std::string>("anna"));
    EXPECT_EQ(job->password, "secret");
    EXPECT_FALSE(taskOf(folderUrl + "left.bin"));
    EXPECT_TRUE(recordingDialogs->open);
    EXPECT_EQ(recordingDialogs->url, shownLink);
    EXPECT_TRUE(stackedUrls().empty());
}

} // namespace
} // namespace AppTests

namespace AppTests {
namespace {

// Only the schedule helper's own scheme wakes the schedule; any other text is weighed as an address.
TEST_F(IntakeRouteTableTest, OnlyTheWakeUpSchemeIsTakenAsTheWakeUp)
{
    launch();
    const struct {
        const char* text;
        bool wakeUp;
    } cases[] = {{"rstkp://?scheduleState=1", true}, {"RSTKP://", true}, {"rstkfoo://x", false}, {"rstk", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        intake().OpenURLEvent(c.text);
        const std::vector<std::string> lines = log.lines();
        const bool weighed = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("no download address") != std::string::npos;
        });
        EXPECT_EQ(weighed, !c.wakeUp);
    }
}

} // namespace
} // namespace AppTests
