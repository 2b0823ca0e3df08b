// The new-download dialog as the program makes it, over the real controller and engine: what it is confirmed
// with becomes the task, and a password-protected address handed over from outside arrives where the dialog
// said, under its new name and in its tag, with the keyring's login and no password left in the clear. A link
// is requested as it was given on every route, through the dialog or not, and its password is shown nowhere.
// Before Qt: gio names a member "signals".
#include "platform/KeyringSession.h"

#include "MainWindowFixture.h"
#include "TaskListRows.h"
#include "app/LogCapture.h"

#include "App/Intake/UrlIntake.h"
#include "App/Log/LogFile.h"
#include "App/Main/IntakeWiring.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LibsecretStore.h"
#include "Program/DialogWiring.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/TextFields.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/RecentFolders.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Standard error goes to the program's log file while it exists, as the program's start-up sends it there.
class StandardErrorToLogFile {
public:
    // Redirects descriptor 2 itself rather than the stderr stream, so output written straight to
    // the descriptor also lands in the file.
    explicit StandardErrorToLogFile(const fs::path& file)
    {
        // fopen creates the file but not its folders, so they have to be there first.
        fs::create_directories(file.parent_path());
        // Text still buffered in stderr belongs to the old target and has to leave before the
        // descriptor is switched.
        std::fflush(stderr);
        // A second descriptor keeps the old target open. Without it dup2 would close the last way
        // back to it.
        _saved = ::dup(STDERR_FILENO);
        // Append mode keeps what the file already holds. If the file can't be opened, standard
        // error stays where it was.
        if (std::FILE* log = std::fopen(file.c_str(), "a")) {
            ::dup2(::fileno(log), STDERR_FILENO);
            // Descriptor 2 is now a duplicate with a life of its own, so closing the stream
            // doesn't end the redirection.
            std::fclose(log);
        }
    }
    // Undoes the constructor in the same order: flush first, so that buffered text still reaches
    // the log file, then put the saved descriptor back and close the copy.
    ~StandardErrorToLogFile()
    {
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
    }

private:
    int _saved = -1;
};

// The controller on the real engine with the dialog made and wired as the program does it.
class NewTaskEndToEnd : public MainWindowTests::MainWindowFixture {
protected:
    // A derived destructor's body runs before its members are destroyed, so the program quits
    // while the dialog and the credentials object still exist. The keyring test has already called
    // quit() by then, so quit() has to bear a second call.
    ~NewTaskEndToEnd() override { quit(); }

    // Builds the credentials object first, then the dialog that shares it, then launches, and
    // connects the dialog's answers last. The assertion inside ends only this method, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void launchWithTheDialog(const std::shared_ptr<Platform::SecretStore>& secrets)
    {
        IntakeCredentials::Seams credentials;
        credentials.keyring = secrets;
        // A lambda, not a pointer: the seams are filled before the launch, so the window is looked
        // up when it is needed.
        credentials.mainWindow = [this]() -> KavoCustomWindow* { return window(); };
        credentialSide = std::make_shared<IntakeCredentials>(std::move(credentials));
        // The fixture's seam takes a raw pointer. The shared pointer in credentialSide is what
        // keeps the object alive for it.
        dialogs.credentials = credentialSide.get();
        KavoNewEditTask::Seams seams;
        seams.keyring = secrets;
        seams.credentials = credentialSide;
        seams.mainWindow = [this]() -> KavoCustomWindow* { return window(); };
        dialog = std::make_shared<KavoNewEditTask>(std::move(seams));
        // The connection has no context object and captures the fixture. It ends with the dialog,
        // which the fixture itself holds.
        QObject::connect(dialog.get(), &KavoNewEditTask::closeNewTaskWindow, [this] { closeNewTaskWindow(); });
        windowSeams.newTaskDialogWindow = [this]() -> KavoCustomWindow* { return dialog.get(); };
        dialogs.newTask = dialog.get();

        // The seams above have to be filled before this call. The line after it dereferences app
        // and controller, so it can't move in front of the launch.
        ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine(secrets));
        connectNewTaskAnswers(*dialog, *app, intake(), *controller);
    }

    // Hands the address over as a second Kavo would, and waits for the dialog to show.
    void handOver(const std::string& url)
    {
        // The dialog may appear only after later turns of the event loop, so visibility is polled
        // instead of being checked straight after the call.
        openUris({url});
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible(); }, 10s)) << "no dialog for " << url;
    }

    std::shared_ptr<IntakeCredentials> credentialSide;
    std::shared_ptr<KavoNewEditTask> dialog;
};

// Runs one dialog through the three entries of its start-type list and checks the state each
// resulting task reaches. The tasks pile up in one session, so each case finds its own by address.
TEST_F(NewTaskEndToEnd, TheConfirmedStartTypeStopsStartsOrSchedulesTheTask)
{
    TestSupport::NginxOptions slow;
    // Slow enough to catch the running case in the act: at 64 KiB a second, one connection needs
    // about 32 seconds for the 2 MiB file, longer than the 20 seconds the check waits.
    slow.limitRate = "64k";
    TestSupport::NginxPeer nginx(slow);
    ASSERT_NO_FATAL_FAILURE(launchWithTheDialog(keyring));

    struct Case {
        int startType;
        const char* name;
        // Polled until it holds, so states the task merely passes through on the way don't fail
        // the case.
        std::function<bool(const RVUrl&)> reached;
    };
    // The number in each row is the index picked in the start-type list: 0 stops, 1 starts, 2
    // schedules.
    const Case cases[] = {
        {0, "stopped.bin",
         [](const RVUrl& task) {
             return task.stateValue() == TaskState::suspended && task.isSuspendedValue() && !task.isScheduledValue();
         }},
        {1, "running.bin",
         [](const RVUrl& task) {
             // Activating counts as running too, because the poll may look before the first bytes
             // arrive.
             return (task.stateValue() == TaskState::downloading || task.stateValue() == TaskState::activating) &&
                    !task.isSuspendedValue() && !task.isScheduledValue();
         }},
        // The scheduler may park it as suspended at its first tick: it still reads as scheduled.
        {2, "scheduled.bin",
         [](const RVUrl& task) {
             // Compares the wording of the two states instead of the states themselves, so a task
             // parked as suspended passes as long as it reads the same as a scheduled one.
             return task.isScheduledValue() && TaskState::text(task.stateValue(), true, false) ==
                                                   TaskState::text(TaskState::scheduled, true, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nginx.putRandomFile(c.name, 2 * 1024 * 1024, c.startType + 1);
        const std::string url = nginx.httpUrl(std::string("/") + c.name);
        ASSERT_NO_FATAL_FAILURE(handOver(url));
        dialog->startTypeList()->setCurrentIndex(c.startType);
        QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
        // The dialog has to be gone before the next case. Otherwise the next handOver would take
        // the old showing for the new one and return at once.
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !dialog->isVisible(); }, 10s));

        // An EXPECT, so one failing start type doesn't keep the later ones from being tried. The
        // trace names the case.
        EXPECT_TRUE(TestSupport::runLoopUntil(
            [&] {
                const std::vector<RVUrl::Ptr> all = urlTasks();
                return std::any_of(all.begin(), all.end(),
                                   [&](const RVUrl::Ptr& task) { return task->urlValue() == url && c.reached(*task); });
            },
            20s));
    }
}

// Prepares the keyring, the folder and the log before the launch, fills in the dialog, follows the
// task to its end, then quits and searches everything left on disk for the password.
TEST_F(NewTaskEndToEnd, AProtectedAddressHandedOverArrivesRenamedInTheChosenFolderAndTagWithTheKeyringsLogin)
{
    ASSERT_TRUE(KeyringSession::shared().running()) << KeyringSession::shared().error();
    // The fixture's home cut the test off every bus; the keyring's own is the session's.
    setenv("DBUS_SESSION_BUS_ADDRESS", KeyringSession::shared().address().c_str(), 1);
    const std::string password = "wonder land 7";
    TestSupport::NginxOptions options;
    // Only paths under /private/ ask for a login, and the test requests the file there. A finished
    // download therefore shows that the login was sent.
    options.basicAuth = {{"/private/", "alice", password}};
    TestSupport::NginxPeer nginx(options);
    const std::string file = nginx.putRandomFile("report.bin", 300'000, 5);

    auto secrets = std::make_shared<Platform::LibsecretStore>();
    // The keyring session is shared within the test process, so logins left by an earlier test are
    // cleared. Otherwise one of them could be offered in place of the one saved below.
    for (const Platform::StoredLogin& login : secrets->items(std::nullopt))
        secrets->remove(login.server, login.account);
    // Saved for the server's root, while the download lies deeper, so the dialog has to find the
    // login by host and not by full address.
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword(password, nginx.httpUrl("/"), "alice"));
    const fs::path folder = home.pathOf("My Files");
    fs::create_directories(folder);
    // Recorded before the dialog is made and shown, so that the folder list can offer it. The
    // blank in the folder's name is carried through to the landed path.
    RecentFolders::add(defaults(), folder.string());
    // Declared before the launch and alive until the test body ends, so the explicit quit() below
    // still logs to the file that is searched afterwards.
    const StandardErrorToLogFile logging(LogFile::logFilePath());
    ASSERT_NO_FATAL_FAILURE(launchWithTheDialog(secrets));

    const std::string url = nginx.httpUrl("/private/report.bin");
    ASSERT_NO_FATAL_FAILURE(handOver(url));
    // Focus and typed keys need an active window, and being visible isn't enough for that.
    ASSERT_TRUE(UiTest::showActive(dialog.get()));
    // The host's keyring login is offered and on.
    EXPECT_TRUE(dialog->autorizeBox()->isChecked());

    // findData gives -1 when no entry matches, and setting that index would silently clear the
    // choice. Hence the assertion before it is used.
    const int recent = dialog->folderList()->findData(QString::fromStdString(folder.string()));
    ASSERT_GE(recent, 0) << "the recent folder is not offered";
    dialog->folderList()->setCurrentIndex(recent);
    dialog->tagsField()->setFocus();
    // The comma ends the token, turning the typed text into a tag.
    QTest::keyClicks(dialog->tagsField(), "Reports,");
    dialog->renameField()->setFocus();
    // Selecting everything makes the typing replace the proposed name instead of adding to it.
    dialog->renameField()->selectAll();
    QTest::keyClicks(dialog->renameField(), "quarterly.bin");
    // Indexes count from 0, so index 3 is the fourth entry. The task is expected to carry 4
    // threads below.
    dialog->threadsList()->setCurrentIndex(3);
    EXPECT_TRUE(nginx.accessLog().empty()) << "fetched before OK";
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);

    RVUrl::Ptr task;
    // A failed task ends the wait as well, so the state assertion below reports it at once instead
    // of the time running out.
    ASSERT_TRUE(TestSupport::runLoopUntil(
        [&] {
            const std::vector<RVUrl::Ptr> all = urlTasks();
            // Exactly one task is expected. With a second one in the list the pointer stays null
            // and the wait fails.
            task = all.size() == 1 ? all[0] : nullptr;
            return task && (task->stateValue() == TaskState::finished || TaskState::isFailed(task->stateValue()));
        },
        25s));
    ASSERT_EQ(task->stateValue(), TaskState::finished);
    EXPECT_EQ(task->threadsCountValue(), 4);
    // The typed tag joins the address's own ones.
    const std::vector<RVTag::Ptr> tags = task->tags();
    // The name is optional, and an empty optional compares unequal to the text, so a tag without a
    // name is passed over.
    const auto typed =
        std::find_if(tags.begin(), tags.end(), [](const RVTag::Ptr& tag) { return tag->name() == "Reports"; });
    // Both assertions guard what follows: the iterator and the optional path are dereferenced to
    // build the linked file's path.
    ASSERT_NE(typed, tags.end());
    ASSERT_TRUE((*typed)->path());
    // Linked into the tag's folder after the finish, off the main thread; the file stays where it was asked.
    const fs::path linked = fs::path(*(*typed)->path()) / "quarterly.bin";
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return fs::exists(linked); }, 10s)) << linked;
    // Hashing follows a link to its target, so this compares the downloaded bytes with the ones
    // served.
    EXPECT_EQ(TestSupport::FileSha256Hex(linked.string()), TestSupport::FileSha256Hex(file));
    const fs::path landed = folder / "quarterly.bin";
    ASSERT_TRUE(fs::is_regular_file(landed));
    EXPECT_EQ(TestSupport::FileSha256Hex(landed.string()), TestSupport::FileSha256Hex(file));

    // Saved and quit: nothing under the home holds the password, plain or as the request's header.
    quit();
    // Without a log file the search below would pass without having looked at any log.
    ASSERT_TRUE(fs::is_regular_file(LogFile::logFilePath()));
    // Basic authentication sends the account, a colon and the password in Base64. That form hides
    // the plain text from a search, so it is looked for separately.
    const std::string header = QByteArray::fromStdString("alice:" + password).toBase64().toStdString();
    int read = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.path())) {
        // is_regular_file follows links, so the tag folder's link would count as a file. The
        // second test leaves it out, and its target is read in its own place.
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        // Read as raw bytes, since databases and other binary files are searched along with the
        // text ones.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ++read;
        EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(header), std::string::npos) << entry.path();
    }
    // Guards against a search that passes because it found next to nothing: at least three files
    // have to have been read.
    EXPECT_GT(read, 2);
}

// The URL-list window: every link offered is ticked and added.
class TickingDialogs : public MainWindowTests::RecordingDialogs {
public:
    // Answers at once, without showing a window. Each entry is rebuilt with just its address and a
    // true "Valid" mark, and the referrer goes back unchanged so that the page named by the route
    // can still reach the request.
    std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string& referrer) override
    {
        for (Platform::Value& entry : entries)
            entry = Platform::Dictionary{{"url", entry["url"]}, {"Valid", true}};
        return UrlListChoice{std::move(entries), referrer};
    }
};

// Each route hands one link over, as a person or a program does; through the dialog, OK is pressed unchanged.
// Each link shape is requested as its own text (the fragment never sent; raw text beyond ASCII escaped as UTF-8),
// however its escapes would read decoded, and its password shows in no alert, row or log line. A page the extension
// names is sent as the Referer exactly, its escapes kept, with the dialog on or off. An FTP listing's
// entries are names, not links: FolderListingTest holds names with the same shapes.
TEST_F(NewTaskEndToEnd, EveryRouteRequestsALinkAsGivenAndShowsNoPassword)
{
    TestSupport::NginxOptions options;
    options.logCookies = true;
    TestSupport::NginxPeer nginx(options);
    // These are names on disk, after one decoding: "/q%3Fx.bin" is served from "q?x.bin" and
    // "/p%2541.bin" from "p%41.bin". A link decoded once too often would ask for "/p%41.bin",
    // which means "pA.bin", and there is no such file.
    for (const char* name : {"q?x.bin", "s.bin", "p%41.bin", "a b.bin", "caf\u00e9.bin", "f.bin", "l.bin"})
        nginx.putFile(name, "bytes");
    auto ticking = std::make_shared<TickingDialogs>();
    // The fixture's dialogs are exchanged before the launch, so that the program is wired to the
    // ticking ones from the start.
    recordingDialogs = ticking;
    dialogs = DialogSides::of(*ticking);
    ASSERT_NO_FATAL_FAILURE(launchWithTheDialog(keyring));
    ASSERT_TRUE(UiTest::showActive(window()));
    // The end of the password in the login shape. It has no character that needs escaping, so one
    // search finds the password whether it leaks escaped or decoded.
    const std::string secret = "Zq9";

    struct Shape {
        const char* name;
        std::string login; // the user information, "@" included
        std::string path; // "@C@" is the cell's own mark, so that every link is new
        // The path and query as the server logs them, with the mark filled in the same way as in
        // the path.
        std::string requested;
    };
    // Only two rows differ between path and request: raw text beyond ASCII gets escaped and the
    // fragment is cut off. Escapes already in the link stay as they are.
    const Shape shapes[] = {
        {"an escaped \"?\" in the path", "", "/q%3Fx.bin?c=@C@", "/q%3Fx.bin?c=@C@"},
        {"a signature's \"+\", \"/\" and \"=\" escaped", "", "/s.bin?sig=Ab%2Bcd%2Fef%3D&c=@C@",
         "/s.bin?sig=Ab%2Bcd%2Fef%3D&c=@C@"},
        {"an escaped \"%\"", "", "/p%2541.bin?c=@C@", "/p%2541.bin?c=@C@"},
        {"an escaped blank", "", "/a%20b.bin?c=@C@", "/a%20b.bin?c=@C@"},
        {"raw text beyond ASCII", "", "/caf\u00e9.bin?c=@C@", "/caf%C3%A9.bin?c=@C@"},
        {"escaped text beyond ASCII", "", "/caf%C3%A9.bin?c=@C@", "/caf%C3%A9.bin?c=@C@"},
        {"a fragment", "", "/f.bin?c=@C@#part", "/f.bin?c=@C@"},
        {"a login with escaped \"@\", \"/\", \"?\" and \"#\"", "ann%40x:pa%2Fss%3Fw%23" + secret + "@", "/l.bin?c=@C@",
         "/l.bin?c=@C@"},
    };
    // Escapes the escapes too: "%3F" becomes "%253F". After the receiver has decoded the query
    // value once, the link is back as it was given.
    const auto encoded = [](const std::string& text) {
        return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
    };
    // Key by key, text beyond Latin-1 too (keyClicks takes Latin-1 only).
    const auto typeInto = [](QWidget* field, const std::string& text) {
        field->setFocus();
        for (const QChar c : QString::fromStdString(text))
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    // Decoded once more, it would name another page.
    const std::string page = nginx.httpUrl("/page%3Fx.html?r=Ab%2Bcd%2Fef%3D");
    const std::string fromThePage = "&referrer=" + encoded(page);
    // The scripting side as the program connects it.
    KavoService service([this](const std::string& text) { intake().openServiceURL(text); });
    KavoApplication scripting(service);
    connectScripting(scripting, *app, intake());
    // One way a link can enter the program. The test body sets the dialog setting, calls send, and
    // then handles all routes alike.
    struct Route {
        const char* name;
        bool dialog; // the setting that shows the dialog for a link handed over
        std::function<void(const std::string& link)> send;
        // Whether the route names `page` as the link's referrer.
        bool fromThePage = false;
    };
    const Route routes[] = {
        {"typed in the main window", false,
         [&](const std::string& link) {
             typeInto(window()->urlTextControl(), link);
             QTest::keyClick(window()->urlTextControl(), Qt::Key_Return);
         }},
        {"pasted into the main window", true,
         [&](const std::string& link) {
             QGuiApplication::clipboard()->setText(QString::fromStdString(link));
             controller->paste();
         }},
        {"typed in the New dialog", true,
         [&](const std::string& link) {
             intake().showAddEditFrame(std::string());
             // An assertion in a lambda leaves only the lambda. The ASSERT_NO_FATAL_FAILURE around
             // send is what stops the test.
             ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible(); }, 10s));
             typeInto(dialog->urlController()->textField(), link);
         }},
        {"an extension's Download with Kavo, the dialog on", true,
         [&](const std::string& link) {
             intake().OpenURLEvent("openinkavoquon://downloadWithKavo?url=" + encoded(link) + "&browser=Safari" +
                                   fromThePage + "&cookie=");
         },
         true},
        {"an extension's Download all, the list window and the dialog on", true,
         [&](const std::string& link) {
             // A second link, since this route needs a list. It borrows the link's last four
             // characters: one ending in "c=m33" gives "all==m33", one ending in "#part" gives
             // "all=part". Neither contains "c=m33", so it is never mistaken for the cell's own
             // link.
             const std::string also = nginx.httpUrl("/s.bin?all=") + link.substr(link.size() - 4);
             intake().OpenURLEvent("openinkavoquon://downloadAllWithKavo?urlsCount=2&urls=" +
                                   encoded(link + "||" + also) + "&browser=Safari" + fromThePage + "&cookie=");
         },
         true},
        {"an openinkavo3 link, the dialog off", false,
         [&](const std::string& link) {
             intake().OpenURLEvent("openinkavo3://downloadWithKavo?url=" + encoded(link) + "&browser=Firefox" +
                                   fromThePage);
         },
         true},
        {"the URL-list window", false,
         [&](const std::string& link) {
             // The second link is made as in the Download all route, so it too lacks the "c=" mark
             // that the checks search for.
             intake().addFileListHandler(
                 {{"urls", Platform::Array{link, nginx.httpUrl("/s.bin?list=") + link.substr(link.size() - 4)}}});
         }},
        {"the bus's Open", false, [&](const std::string& link) { openUris({link}); }},
        {"Scripting.AddURL", false,
         [&](const std::string& link) {
             scripting.sendNotifAddUrl({{"url", link}});
         }},
        {"Scripting.AddURLs", false,
         [&](const std::string& link) {
             scripting.sendNotifAddUrls({{"urls", Platform::Array{link}}});
         }},
    };

    // Counts on across all routes and never starts again, so the ten routes and eight shapes give
    // the marks m1 to m80 and no link repeats an earlier one.
    int cell = 0;
    for (const Route& route : routes) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(route.name) + ", " + shape.name);
            const std::string mark = "m" + std::to_string(++cell);
            // Works on its own copy of the text. The placeholder has to be present: replace throws
            // when find returns npos.
            const auto marked = [&](std::string text) {
                text.replace(text.find("@C@"), 3, mark);
                return text;
            };
            const std::string link =
                "http://" + shape.login + "127.0.0.1:" + std::to_string(nginx.httpPort()) + marked(shape.path);
            // Set before the link is sent, because the route may decide on the spot whether the
            // dialog is shown.
            KavoSettingsSingleton::setSettingObject(route.dialog, "ShowNewTaskWindow");
            const AppTests::LogCapture log;
            // Alerts and prompts pile up over the whole test. The counts taken here limit the
            // password checks to those this cell causes.
            const size_t alertsBefore = alerts.shown.size();
            const size_t askedBefore = prompt->asked.size();

            ASSERT_NO_FATAL_FAILURE(route.send(link));
            const auto taskOfCell = [&]() -> RVUrl::Ptr {
                // "c=m1" is also the start of "c=m10", but the marks only grow: no m10 exists yet
                // while cell 1 runs, and cell 10's search doesn't match m1.
                for (const RVUrl::Ptr& task : urlTasks())
                    if (task->urlValue().find("c=" + mark) != std::string::npos)
                        return task;
                return nullptr;
            };
            // Either outcome ends the wait: a route without the dialog yields a task directly, one
            // with it stops at the dialog until OK is pressed.
            ASSERT_TRUE(TestSupport::runLoopUntil([&] { return taskOfCell() || dialog->isVisible(); }, 10s));
            if (dialog->isVisible()) {
                QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
                ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !dialog->isVisible(); }, 10s));
            }
            RVUrl::Ptr task;
            ASSERT_TRUE(TestSupport::runLoopUntil(
                [&] {
                    task = taskOfCell();
                    return task &&
                           (task->stateValue() == TaskState::finished || TaskState::isFailed(task->stateValue()));
                },
                20s));
            EXPECT_EQ(task->stateValue(), TaskState::finished) << AppTests::RealEngineFixture::allMessages(*task);

            std::vector<std::string> requested;
            for (const std::string& line : nginx.accessLog())
                if (line.find("c=" + mark) != std::string::npos) {
                    // Cuts the log line at its second blank, leaving method and path: "GET
                    // /f.bin?c=m7 ..." becomes "GET /f.bin?c=m7".
                    requested.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
                    if (route.fromThePage) {
                        EXPECT_NE(line.find(" referer=\"" + page + "\""), std::string::npos) << line;
                    }
                }
            // Comparing the whole list also catches a link requested twice, or requested in
            // another form beside the right one.
            EXPECT_EQ(requested, std::vector<std::string>{"GET " + marked(shape.requested)});

            for (size_t i = alertsBefore; i < alerts.shown.size(); ++i)
                EXPECT_FALSE((alerts.shown[i].request.messageText + alerts.shown[i].request.informativeText)
                                 .contains(QString::fromStdString(secret)));
            for (size_t i = askedBefore; i < prompt->asked.size(); ++i)
                EXPECT_EQ(prompt->asked[i].informativeText.find(secret), std::string::npos);
            EXPECT_FALSE(log.contains(secret));
            EXPECT_EQ(AppTests::RealEngineFixture::allMessages(*task).find(secret), std::string::npos);
            // Refreshes the visible list and lets queued events run, so that the new task can have
            // a row to look at.
            face().visibleTasks().applyFilter();
            AppTests::drainEvents();
            if (const RVTaskView* row = controller->taskManager()->getViewByUID(task->uidValue())) {
                const RVTaskView::Look look = row->look();
                EXPECT_FALSE((look.fileName + look.sizeLine + look.stateLine).contains(QString::fromStdString(secret)));
            }
        }
    }
}

// Ctrl+N with an address on the clipboard, and another typed over it: the name and tags the dialog proposed
// follow the typed address, while a name or tag the person gave stays.
TEST_F(NewTaskEndToEnd, ANameAndTagsTheDialogProposedFollowAReplacedAddressAndThePersonsOwnStay)
{
    TestSupport::NginxPeer nginx;
    ASSERT_NO_FATAL_FAILURE(launchWithTheDialog(keyring));
    // The tag given to files that no other rule claims. Its name is read from the tagger, so the
    // expected values below don't depend on its wording.
    const RVTag::Ptr fallback = face().tagger()->defaultTag();
    ASSERT_TRUE(fallback && fallback->name());
    const std::string other = *fallback->name();

    struct Case {
        const char* name;
        const char* copied;
        const char* typedName; // typed before the address is replaced; none when null
        const char* typedTag; // likewise
        const char* replacement;
        std::string savedAs;
        std::vector<std::string> tags;
    };
    // The .mp3 address brings the tag Music. Replaced by an .iso it falls back to the default tag,
    // by an .avi it becomes Movies. Once the person has added Reports, Music stays as well,
    // although the new address wouldn't have brought it.
    const Case cases[] = {
        {"nothing of the person's", "/song1.mp3", nullptr, nullptr, "/other.iso", "other.iso", {other}},
        {"another rule's file", "/song2.mp3", nullptr, nullptr, "/clip.avi", "clip.avi", {"Movies"}},
        {"a typed name", "/song3.mp3", "mine.iso", nullptr, "/other3.iso", "mine.iso", {other}},
        {"a picked tag", "/song4.mp3", nullptr, "Reports", "/other4.iso", "other4.iso", {"Music", "Reports"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the replacement is put on the server, its leading slash removed to make a file
        // name. The copied address has no file behind it.
        const std::string file = nginx.putRandomFile(std::string(c.replacement).substr(1), 64 * 1024, 7);
        // The clipboard has to be filled before the menu item is triggered, because the dialog
        // takes its address from there.
        QGuiApplication::clipboard()->setText(QString::fromStdString(nginx.httpUrl(c.copied)));
        controller->commands()->menus().item(QStringLiteral("mmiNewTask"))->trigger();
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible(); }, 10s));
        ASSERT_TRUE(UiTest::showActive(dialog.get()));
        // Confirms the starting point: the dialog really did propose a name and a tag from the
        // copied address. Without that, the checks after the replacement would prove little.
        ASSERT_EQ(dialog->renameField()->text().toStdString(), std::string(c.copied).substr(1));
        ASSERT_EQ(dialog->tagsField()->value(), QStringList{"Music"});

        if (c.typedName) {
            dialog->renameField()->setFocus();
            dialog->renameField()->selectAll();
            QTest::keyClicks(dialog->renameField(), c.typedName);
        }
        if (c.typedTag) {
            dialog->tagsField()->setFocus();
            QTest::keyClicks(dialog->tagsField(), QString(c.typedTag) + ",");
        }
        QLineEdit* address = dialog->urlController()->textField();
        address->setFocus();
        address->selectAll();
        // Typed key by key, so the dialog sees every unfinished address on the way. The name has
        // to be right after the last key, whatever was proposed in between.
        QTest::keyClicks(address, QString::fromStdString(nginx.httpUrl(c.replacement)));
        // Checked before OK, so a wrong proposal is told apart from a task that was saved wrongly.
        EXPECT_EQ(dialog->nameField()->text().toStdString(), c.savedAs);
        QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !dialog->isVisible(); }, 10s));

        RVUrl::Ptr task;
        ASSERT_TRUE(TestSupport::runLoopUntil(
            [&] {
                // Tasks of earlier cases are still in the list, so the address picks out the right
                // one.
                for (const RVUrl::Ptr& each : urlTasks())
                    if (each->urlValue() == nginx.httpUrl(c.replacement))
                        task = each;
                return task && (task->stateValue() == TaskState::finished || TaskState::isFailed(task->stateValue()));
            },
            20s));
        ASSERT_EQ(task->stateValue(), TaskState::finished);
        EXPECT_EQ(task->targetFileName(), c.savedAs);
        const fs::path landed = fs::path(task->targetFolder().value_or("")) / task->targetFileName();
        EXPECT_EQ(TestSupport::FileSha256Hex(landed.string()), TestSupport::FileSha256Hex(file));
        std::vector<std::string> tags;
        for (const RVTag::Ptr& tag : task->tags())
            tags.push_back(tag->name().value_or(""));
        // The order of the tags isn't under test. Sorting makes the comparison steady, and the
        // expected lists in the table are written in sorted order.
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, c.tags);
    }
    // All four copied addresses contain "song" and no replacement does, so one search covers every
    // case.
    for (const std::string& line : nginx.accessLog())
        EXPECT_EQ(line.find("song"), std::string::npos) << "the replaced address was fetched: " << line;
}

// Downloads a file, opens the same dialog for editing on its row, tries to type a new name,
// applies, and checks that both the task and the file on disk kept the old one.
TEST_F(NewTaskEndToEnd, EditDownloadTakesNoTypedNameSoNoneIsDropped)
{
    TestSupport::NginxPeer nginx;
    const std::string file = nginx.putRandomFile("kept.bin", 64 * 1024, 9);
    ASSERT_NO_FATAL_FAILURE(launchWithTheDialog(keyring));
    ASSERT_TRUE(UiTest::showActive(window()));
    const RVUrl::Ptr task = add(nginx.httpUrl("/kept.bin"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return task->stateValue() == TaskState::finished; }, 20s));
    // Worked out before the edit, so the checks at the end look at the original place even if the
    // task's own name were to change.
    const fs::path landed = fs::path(task->targetFolder().value_or("")) / task->targetFileName();
    ASSERT_TRUE(fs::is_regular_file(landed)) << landed;

    // File > Edit Download on the selected row.
    face().visibleTasks().applyFilter();
    AppTests::drainEvents();
    MainWindowTests::selectTaskRows(*controller, {task->uidValue()});
    // The Edit command works on the selection, so exactly this one row has to be selected before
    // it is triggered.
    ASSERT_EQ(controller->selectedTasksUids().size(), 1u);
    controller->commands()->menus().item(QStringLiteral("mmiEdit"))->trigger();
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible(); }, 10s));
    // The dialog serves both new and existing tasks, so its being visible doesn't yet show that it
    // opened for editing.
    ASSERT_TRUE(dialog->isEdit());
    ASSERT_TRUE(UiTest::showActive(dialog.get()));
    EXPECT_EQ(dialog->renameField()->text(), "kept.bin");
    EXPECT_FALSE(dialog->renameField()->isEnabled());
    EXPECT_FALSE(dialog->renameLabel()->isEnabled());
    // What a person types there does not go in, so nothing typed can be lost on Apply.
    dialog->renameField()->setFocus();
    // Qt doesn't let a disabled widget handle key events, so the text has to stay as it was even
    // though the keys are sent straight to the field.
    QTest::keyClicks(dialog->renameField(), "renamed");
    EXPECT_EQ(dialog->renameField()->text(), "kept.bin");
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !dialog->isVisible(); }, 10s));
    // Lets work queued by Apply run first. Otherwise the checks that nothing changed could pass
    // simply by looking too early.
    AppTests::drainEvents();

    EXPECT_EQ(task->targetFileName(), "kept.bin");
    EXPECT_TRUE(fs::is_regular_file(landed));
    EXPECT_FALSE(fs::exists(landed.parent_path() / "renamed"));
    EXPECT_EQ(TestSupport::FileSha256Hex(landed.string()), TestSupport::FileSha256Hex(file));
}

} // namespace
