// The list windows on the controller's own paths: an FTP folder's "Select" on the real engine against proftpd,
// a long list added with the adding window, cancelled midway, and a browser's list with its cookie through the
// URL-list window and the New dialog to nginx. The windows are driven as they show.
#include "MainWindowFixture.h"

#include "App/Intake/UrlIntake.h"
#include "App/Intake/UrlStack.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Program/DialogWiring.h"
#include "UI/Intake/FTPFileListController.h"
#include "UI/Intake/FtpFileListModel.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/IntakeListDialogs.h"
#include "UI/Intake/KavoAddUrlsController.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/KavoUrlListController.h"
#include "UI/Intake/UrlListModel.h"
#include "support/FtpPeer.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"
#include "support/ui/WhenShown.h"

#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <QtCore/QUrl>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using UiTest::WhenShown;

// Runs the main window with the real list dialogs. The New dialog is real only in tests that call
// realNewDialog().
class IntakeListEndToEnd : public MainWindowTests::MainWindowFixture {
protected:
    // Default member initialisers run before this body, so lists already exists when its sides are
    // handed over.
    IntakeListEndToEnd() { dialogs = DialogSides::of(*lists); }
    // Quits while the dialogs below still exist: members are destroyed only after this body, and
    // the base class after them.
    ~IntakeListEndToEnd() override { quit(); }

    // The New dialog itself in place of the recording one, before launch.
    std::shared_ptr<KavoNewEditTask> realNewDialog()
    {
        IntakeCredentials::Seams credentials;
        credentials.keyring = keyring;
        // The window is looked up at each call, so the dialogs can be made before there is one.
        credentials.mainWindow = [this]() -> KavoCustomWindow* { return window(); };
        credentialSide = std::make_shared<IntakeCredentials>(std::move(credentials));
        // Only a plain pointer goes into dialogs, here and for newTask below, so the fixture's
        // shared pointers must keep both objects alive.
        dialogs.credentials = credentialSide.get();
        KavoNewEditTask::Seams seams;
        seams.keyring = keyring;
        // The dialog shares the same credentials object that dialogs points to, so both work on
        // one state.
        seams.credentials = credentialSide;
        seams.mainWindow = [this]() -> KavoCustomWindow* { return window(); };
        const auto dialog = std::make_shared<KavoNewEditTask>(std::move(seams));
        // The dialog only announces that it wants to close; the fixture carries it out.
        QObject::connect(dialog.get(), &KavoNewEditTask::closeNewTaskWindow, [this] { closeNewTaskWindow(); });
        windowSeams.newTaskDialogWindow = [dialog]() -> KavoCustomWindow* { return dialog.get(); };
        newDialog = dialog;
        dialogs.newTask = dialog.get();
        return dialog;
    }
    // Escapes the separators of an address as well. Otherwise an ampersand in a nested address
    // would end the outer parameter.
    static std::string encoded(const std::string& text)
    {
        return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
    }

    std::shared_ptr<IntakeListDialogs> lists = std::make_shared<IntakeListDialogs>(
        IntakeListDialogs::Seams{[this]() -> KavoCustomWindow* { return window(); }, [] { return Platform::Array{}; }});
    // realNewDialog's, when a test makes them.
    std::shared_ptr<IntakeCredentials> credentialSide;
    std::shared_ptr<KavoNewEditTask> newDialog;
};

TEST_F(IntakeListEndToEnd, SelectShowsTheFolderAndOnlyTheTickedFilesArrive)
{
    TestSupport::FtpPeer ftp;
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        ftp.putRandomFile(std::string("pub/") + name, 40 * 1024 + 7, name[1]);
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());
    // Queued before the task is added, so that the question about the folder finds its answer. The
    // second button is the one that leads to the list window.
    prompt->answers.push_back({PromptAnswer::secondButton, false});
    std::string title;
    // Must exist before the window opens, and stays in scope until the downloads have ended.
    WhenShown<FTPFileListController> driver([&](FTPFileListController* list) {
        title = list->windowTitle().toStdString();
        QTableView* view = list->ftpFileView();
        // The row is searched by name, because the test does not rely on the order in which the
        // server lists the files.
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, FtpFileListModel::FilenameColumn).data().toString() == "two.bin") {
                const QPoint at =
                    view->visualRect(view->model()->index(row, FtpFileListModel::FilenameColumn)).center();
                // The click and the double click together must leave two.bin unticked. The other
                // two files arrive without being touched, so the list starts with its files
                // ticked.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            }
        QTest::mouseClick(list->btnDownload(), Qt::LeftButton);
    });
    ASSERT_TRUE(addTask({{"url", ftp.url("/pub")},
                         {"useAuthorization", true},
                         {"userName", ftp.user()},
                         {"userPassword", ftp.password()}}));

    // A failed task counts as ended too, so a failure shows up in the checks below without waiting
    // out the full minute.
    const auto ended = [](const RVUrl::Ptr& task) {
        return task->stateValue() == TaskState::finished || task->stateValue() == TaskState::failed ||
               task->stateValue() == 11;
    };
    ASSERT_TRUE(TestSupport::runLoopUntil(
        [&] {
            const std::vector<RVUrl::Ptr> all = urlTasks();
            // Three tasks are the folder's own and one each for one.bin and three.bin. A task for
            // two.bin would make four and let the wait run out.
            return all.size() == 3 && std::all_of(all.begin(), all.end(), ended);
        },
        60s));
    EXPECT_EQ(title, ftp.url("/pub"));
    for (const char* name : {"one.bin", "three.bin"}) {
        SCOPED_TRACE(name);
        const fs::path local = downloads() / "pub" / name;
        ASSERT_TRUE(fs::is_regular_file(local));
        // Compares with the server's own copy, so a file that is complete in name only does not
        // pass.
        EXPECT_EQ(TestSupport::FileSha256Hex(local), TestSupport::FileSha256Hex(ftp.root() + "/pub/" + name));
    }
    EXPECT_FALSE(fs::exists(downloads() / "pub" / "two.bin"));
    // The folder's own task stays.
    const std::vector<RVUrl::Ptr> all = urlTasks();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const RVUrl::Ptr& task) {
        return task->urlValue() == ftp.url("/pub") || task->urlValue() == ftp.url("/pub/");
    }));
}

TEST_F(IntakeListEndToEnd, ACancelledLongListStopsAfterTheUrlInProgress)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow());
    // With the New dialog off, the list goes on to the adding window without a confirmation in
    // between.
    KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow");
    // The cancel question is confirmed.
    prompt->answers.push_back({PromptAnswer::firstButton, false});
    Platform::Array urls;
    for (int i = 0; i < 250; ++i)
        urls.push_back("http://127.0.0.1:9/file" + std::to_string(i) + ".bin");

    WhenShown<KavoUrlListController> accept(
        [](KavoUrlListController* list) { UiTest::clickWhenEnabled(list->btnDownload()); });
    // These are written from the slot below by reference, so they are declared before the object
    // that connects it.
    int maximum = 0;
    int cancelledAt = -1;
    int last = 0;
    WhenShown<KavoAddUrlsController> cancelMidway([&](KavoAddUrlsController* adding) {
        // With the adding window as context, the connection ends together with the window.
        QObject::connect(adding->progress(), &QProgressBar::valueChanged, adding, [&, adding](int value) {
            maximum = adding->progress()->maximum();
            last = value;
            // The value can be reported more than once, and a second click on Cancel would ask
            // again; the mark allows only one.
            if (value == 100 && cancelledAt < 0) {
                // Set before the click, since handling the click may run events and bring this
                // slot back before mouseClick() returns.
                cancelledAt = value;
                QTest::mouseClick(adding->btnCancel(), Qt::LeftButton);
            }
        });
    });
    face().addFileListHandler({{"urls", urls}});
    // All three conditions are needed: the click happened, the adding has ended and its window is
    // gone. Before the adding starts, the last two could already be true.
    ASSERT_TRUE(
        TestSupport::runLoopUntil([&] { return cancelledAt >= 0 && !isAddingTasks() && !lists->addingWindow(); }, 60s));
    EXPECT_EQ(maximum, 250);
    EXPECT_EQ(cancelledAt, 100);
    // The URL in progress when Cancel was pressed is the last one taken.
    EXPECT_GE(last, 100);
    // One step past 100 is allowed for the URL being worked on at the click. A value of 102 would
    // mean that another one was begun.
    EXPECT_LE(last, 101);
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgCancelAdding"});
    // Confirming the cancel leaves no task at all, not even for the hundred or so URLs already
    // counted.
    EXPECT_TRUE(urlTasks().empty());
}

// A browser's "Download all" with the links' cookie, while new downloads open the New dialog: the person adds
// the links in the URL-list window, then confirms the New dialog, and nginx sees the cookie with every link.
TEST_F(IntakeListEndToEnd, AListsCookieGoesThroughTheListWindowAndTheNewDialogToEveryDownload)
{
    TestSupport::NginxOptions options;
    // Puts the cookie into each log line, which is what the checks at the end search for.
    options.logCookies = true;
    TestSupport::NginxPeer nginx(options);
    const std::vector<std::string> names = {"one.bin", "two.bin"};
    for (const std::string& name : names)
        nginx.putRandomFile(name, 1000, name[1]);
    // Comes before the launch, because it fills dialogs and windowSeams, which the launch uses.
    const std::shared_ptr<KavoNewEditTask> dialog = realNewDialog();
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());
    // Dereferences the application and the controller, so it has to follow the launch.
    connectNewTaskAnswers(*dialog, *app, intake(), *controller);
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");

    WhenShown<KavoUrlListController> accept(
        [](KavoUrlListController* list) { UiTest::clickWhenEnabled(list->btnDownload()); });
    // Both links travel in one parameter, joined by two bars, and one cookie parameter serves them
    // both.
    openUris({"openinkavoquon://downloadAllWithKavo?urlsCount=2&urls=" +
              encoded(nginx.httpUrl("/one.bin") + "||" + nginx.httpUrl("/two.bin")) +
              "&browser=Safari&referrer=" + encoded(nginx.httpUrl("/page.html")) + "&cookie=" + encoded("sid=42")});
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible(); }, 30s)) << "no New dialog for the list";
    // Nothing may be requested while the dialog still waits for an answer.
    EXPECT_TRUE(nginx.accessLog().empty()) << "fetched before OK";
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);

    const auto finished = [](const RVUrl::Ptr& task) { return task->stateValue() == TaskState::finished; };
    ASSERT_TRUE(TestSupport::runLoopUntil(
        [&] {
            const std::vector<RVUrl::Ptr> all = urlTasks();
            return all.size() == names.size() && std::all_of(all.begin(), all.end(), finished);
        },
        60s));
    const std::vector<std::string> log = nginx.accessLog(names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            // Matching the closing quote as well keeps a longer cookie, such as sid=421, from
            // passing as sid=42.
            return line.starts_with("GET /" + name + " 200") && line.find(" cookie=\"sid=42\" ") != std::string::npos;
        })) << ::testing::PrintToString(log);
    }
}

// A browser's "Download all" on a page linking two hosts, each link with its own cookies: one URL-list window holds
// both links, and each is requested with its own host's cookies only, whether the New dialog confirms them or not.
TEST_F(IntakeListEndToEnd, APagesLinksToTwoHostsComeInOneListEachWithItsOwnCookies)
{
    TestSupport::NginxOptions options;
    options.logCookies = true;
    TestSupport::NginxPeer nginx(options);
    const std::shared_ptr<KavoNewEditTask> dialog = realNewDialog();
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());
    connectNewTaskAnswers(*dialog, *app, intake(), *controller);

    // Both names lead to the same nginx, so only the host in the link tells the cookies apart.
    // Each case has its own file names, because the log keeps the first case's lines and they must
    // not satisfy the second.
    const struct {
        const char* name;
        bool newDialog;
        std::string own; // on 127.0.0.1
        std::string other; // on localhost
    } cases[] = {
        {"through the New dialog", true, "own1.bin", "other1.bin"},
        {"added at once", false, "own2.bin", "other2.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KavoSettingsSingleton::setSettingObject(c.newDialog, "ShowNewTaskWindow");
        nginx.putRandomFile(c.own, 1000, 3);
        nginx.putRandomFile(c.other, 1000, 4);
        int listed = 0;
        // Counts the rows while the window is up. Two rows mean that both hosts' links share one
        // list.
        WhenShown<KavoUrlListController> accept([&](KavoUrlListController* list) {
            UiTest::clickWhenEnabled(list->btnDownload(), [&listed, list] { listed = list->model()->rowCount(); });
        });
        openUris({"openinkavoquon://downloadAllWithKavo?urlsCount=2&urls=" +
                  encoded(nginx.httpUrl("/" + c.own) + "||" + nginx.httpUrl("/" + c.other, "localhost")) +
                  "&browser=Safari&referrer=" + encoded(nginx.httpUrl("/page.html")) +
                  "&cookie=&linkCookies=" + encoded("sid=42\nother=7")});
        if (c.newDialog) {
            ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible(); }, 30s))
                << "no New dialog for the list";
            QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
        }
        // Reads the log anew at every call, because the wait below polls it until both lines are
        // there.
        const auto requested = [&](const std::string& name, const std::string& cookie) {
            const std::vector<std::string> log = nginx.accessLog();
            return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
                return line.starts_with("GET /" + name + " 200") && line.find(cookie) != std::string::npos;
            });
        };
        // The quoted cookie must match from end to end, so a request that carried both hosts'
        // cookies together would not count.
        EXPECT_TRUE(TestSupport::runLoopUntil(
            [&] { return requested(c.own, " cookie=\"sid=42\" ") && requested(c.other, " cookie=\"other=7\" "); }, 60s))
            << ::testing::PrintToString(nginx.accessLog());
        EXPECT_EQ(listed, 2);
        EXPECT_FALSE(dialog->isVisible()) << "a New dialog of its own for one of the links";
    }
}

// A link handed over while the person chooses in the URL-list window waits for it: the New dialog never opens
// over the window, and offers the link once the list is answered.
TEST_F(IntakeListEndToEnd, ALinkHandedOverWhileTheListWindowShowsIsOfferedOnceItIsAnswered)
{
    const std::shared_ptr<KavoNewEditTask> dialog = realNewDialog();
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());
    connectNewTaskAnswers(*dialog, *app, intake(), *controller);
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    const std::string link = "http://127.0.0.1:9/handed-over.bin";
    // Tells whether the link is still waiting on the intake's stack, and so has been neither
    // offered nor dropped.
    const auto stacked = [&] {
        const std::deque<Platform::Dictionary>& entries = intake().urlStack().entries();
        return std::any_of(entries.begin(), entries.end(), [&](const Platform::Dictionary& entry) {
            return Platform::lookup(entry, "url").toString() == link;
        });
    };
    bool waitedForTheWindow = false;
    WhenShown<KavoUrlListController> cancel([&](KavoUrlListController* list) {
        // Hands the link over from within the list window's own turn, so the window is certain to
        // be unanswered at that time.
        openUris({link});
        // Waits for either outcome. A dialog that opens too early ends the wait at once and is
        // then recorded as a failure below.
        EXPECT_TRUE(TestSupport::runLoopUntil([&] { return stacked() || dialog->isVisible(); }, 30s));
        // The stack's retry comes while the window still shows.
        intake().processUrlStackHandler();
        // Lets posted events run, so that a dialog opened by the retry would have appeared before
        // the next line looks.
        QCoreApplication::processEvents();
        // Has to be recorded before Cancel, since answering the list is what releases the link.
        waitedForTheWindow = stacked() && !dialog->isVisible();
        QTest::mouseClick(list->btnCancel(), Qt::LeftButton);
    });
    openUris({"openinkavoquon://downloadAllWithKavo?urlsCount=2&urls=" +
              encoded("http://127.0.0.1:9/one.bin||http://127.0.0.1:9/two.bin") + "&browser=Safari"});

    // The address is compared too, because a dialog for one of the list's own links would also be
    // visible.
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return dialog->isVisible() && dialog->getUrl() == link; }, 30s));
    EXPECT_TRUE(waitedForTheWindow);
    // Declines the link, so the dialog is answered before the fixture quits.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
}

} // namespace
