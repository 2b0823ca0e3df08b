// The credential side and the new-download dialog wired to the application as the program wires them: each
// window's close hands the main window back, and every added login reaches the usage statistics.
#include "FakeSecretStore.h"
#include "MainWindowFixture.h"

#include "App/Statistics/Quenlo.h"
#include "Program/DialogWiring.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>

namespace {

// Two windows are attached to a launched application, and each test then closes one or emits its
// signal and checks what reaches the main window or the statistics. The constructor builds both
// around one secret store, but they act on the application only after launchWired(), so every test
// calls that first. The closing tests hide the main window beforehand, so its being visible
// afterwards must come from the close.
class DialogWiringTest : public MainWindowTests::MainWindowFixture {
protected:
    DialogWiringTest()
    {
        // Looks the window up at each call, because the constructor runs before
        // launchWithWindow().
        const auto mainWindow = [this]() -> KavoCustomWindow* { return window(); };
        IntakeCredentials::Seams credentialSeams;
        credentialSeams.keyring = secrets;
        credentialSeams.mainWindow = mainWindow;
        credentials = std::make_shared<IntakeCredentials>(std::move(credentialSeams));
        dialogs.credentials = credentials.get();
        KavoNewEditTask::Seams dialogSeams;
        dialogSeams.keyring = secrets;
        dialogSeams.credentials = credentials;
        dialogSeams.mainWindow = mainWindow;
        newTask = std::make_shared<KavoNewEditTask>(std::move(dialogSeams));
        dialogs.newTask = newTask.get();
        Quenlo::sharedQuenlo().clearEvents();
    }
    // Quits in the destructor's body, while the credentials and the dialog are still alive;
    // members are destroyed only after it.
    ~DialogWiringTest() override { quit(); }

    void launchWired()
    {
        // A fatal failure in the launch returns here, before controller is dereferenced on the
        // next line.
        ASSERT_NO_FATAL_FAILURE(launchWithWindow());
        attachDialogs(*credentials, *newTask, *app, intake(), *controller);
    }

    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<IntakeCredentials> credentials;
    std::shared_ptr<KavoNewEditTask> newTask;
};

TEST_F(DialogWiringTest, ClosingThePasswordManagerReleasesItAndShowsTheMainWindow)
{
    launchWired();
    controller->commands()->menus().item(QStringLiteral("mmiPassMngr"))->trigger();
    QPointer<KavoPassMngrWindow> manager = credentials->passwordManager();
    ASSERT_TRUE(manager);
    ASSERT_EQ(window()->modalWnd(), manager);
    window()->hide();

    manager->close();
    EXPECT_EQ(credentials->passwordManager(), nullptr);
    EXPECT_EQ(window()->modalWnd(), nullptr);
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(DialogWiringTest, ClosingTheNewDownloadDialogReleasesTheMainWindowAndShowsIt)
{
    launchWired();
    newTask->initUIElements();
    // Registered by hand because this test shows the dialog itself instead of going through a menu
    // command.
    window()->setModalWnd(newTask.get());
    newTask->show();
    window()->hide();

    newTask->close();
    EXPECT_EQ(window()->modalWnd(), nullptr);
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(DialogWiringTest, AnAddedLoginOfEitherWindowIsCounted)
{
    launchWired();
    defaults().setObject(true, "SendQuenlo");
    const struct {
        const char* title;
        std::function<void()> add;
    } cases[] = {
        {"the password manager", [&] { emit credentials->sendAddPassEvent(1, 2, 0); }},
        {"the new-download dialog's picker", [&] { emit newTask->sendAddPassEvent(1, 2, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The event list is shared by the whole process, so without this the second case would
        // count 2 events.
        Quenlo::sharedQuenlo().clearEvents();
        c.add();
        const std::vector<Quenlo::Event>& events = Quenlo::sharedQuenlo().events();
        EXPECT_EQ(events.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty list must be skipped before events[0] is
        // read.
        if (events.empty())
            continue;
        EXPECT_EQ(events[0].name, "AddPasword");
        // The signal's arguments land in order: 1 as Manual, 2 as Count, 0 as Type.
        EXPECT_EQ(events[0].value, Platform::Value(Platform::Dictionary{{"Manual", 1}, {"Count", 2}, {"Type", 0}}));
    }
}

} // namespace
