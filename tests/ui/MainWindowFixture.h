#pragma once
// The controller launched in a scratch home with the desktop sides the program gives and the main window's
// controller made over it and its intake, on the offscreen platform: a stub engine unless a test launches on the
// real one. The main window's controller ends first, as in the program, and the main window, made before the
// controller, after it.

#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/UrlListSide.h"
#include "Program/DesktopWiring.h"
#include "Program/MainWindowWiring.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "app/RealEngineFixture.h"
#include "support/DefaultBuses.h"
#include "support/ui/FakeAlertPresenter.h"
#include "support/ui/FakeFileDialogs.h"
#include "support/ui/UiFixture.h"

namespace MainWindowTests {

// Made before the controller's fixture, so that its application is a QApplication.
struct WithWidgets {
    WithWidgets() { UiTest::application(); }
};

// The URL-list dialog's entries, recorded; the dialog is cancelled. The addresses the new-download dialog was shown
// with, recorded; it never stays open.
class RecordingDialogs : public UrlListSide, public NewTaskDialogSide {
public:
    std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string&) override
    {
        std::vector<std::string> urls;
        for (const Platform::Value& entry : entries)
            urls.push_back(entry["url"].toString());
        lists.push_back(urls);
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> lists;

    void initParameters() override { _params.clear(); }
    void setURL(const std::string& text) override { _params["url"] = text; }
    void setDictParam(const Platform::Dictionary& params) override { _params = params; }
    void showNewTaskWindow(const std::string&) override
    {
        shownUrls.push_back(Platform::lookup(_params, "url").toString());
    }
    std::vector<std::string> shownUrls;
    void editTask(const RVTask::Ptr& task) override { edited.push_back(task->uidValue()); }
    // The tasks the dialog was filled from for editing.
    std::vector<uint32_t> edited;

private:
    Platform::Dictionary _params;
};

class MainWindowFixture : private WithWidgets, public AppTests::RealEngineFixture {
protected:
    MainWindowFixture()
    {
        // The main window takes the process's session bus when it is made, and the process keeps the first bus it
        // opens: private buses, the same for every test of the process, never the scratch home's absent one.
        TestSupport::DefaultBuses::shared();
        AlertPresenter::setShared(&alerts);
        FileDialogs::setShared(&fileDialogs);
        dialogs = DialogSides::of(*recordingDialogs);
    }
    ~MainWindowFixture() override
    {
        // As the program ends: quits with its windows, then the windows go, then the intake and the controller.
        quit();
        AlertPresenter::setShared(nullptr);
        FileDialogs::setShared(nullptr);
    }

    // Launches on the stub engine with the window built.
    void launchWithWindow()
    {
        AppEnvironment world = environment();
        giveSides(world);
        makeDelegate(std::move(world));
        makeWindow();
        ASSERT_TRUE(startDelegate());
        ASSERT_TRUE(window());
    }
    // Launches on the real engine with the window built, with retries that do not wait; on the given keyring
    // instead of the fixture's when there is one.
    void launchWithWindowOnTheEngine(std::shared_ptr<Platform::SecretStore> withKeyring = nullptr)
    {
        AppEnvironment world = onTheEngine();
        if (withKeyring)
            world.keyring = withKeyring;
        giveSides(world);
        makeDelegate(std::move(world));
        makeWindow();
        ASSERT_TRUE(startDelegate());
        shortenEngineWaits(std::nullopt);
        ASSERT_TRUE(window());
    }
    // A main window with nothing in it yet, for the next launch; the last launch ends first, since what it made may
    // sit over the last window.
    KavoMainWindow& newMainWindow()
    {
        endDelegate();
        mainWindow = std::make_unique<KavoMainWindow>();
        return *mainWindow;
    }
    // The main window's controller over the controller made last and the main window made for it, connected as the
    // program connects it.
    void makeWindow()
    {
        controller =
            std::make_unique<KavoMainWindowController>(*mainWindow, mainWindowFacesOf(*app, intake()), windowSeams);
        connectMainWindow(*controller, *app, intake());
    }
    void endWindows() override { controller.reset(); }

    KavoMainWindow* window() const { return controller ? controller->window() : nullptr; }

    FakeAlertPresenter alerts;
    FakeFileDialogs fileDialogs;
    std::shared_ptr<RecordingDialogs> recordingDialogs = std::make_shared<RecordingDialogs>();
    // What the main window's controller is given at each launch; a test that makes a dialog gives its window here.
    KavoMainWindowController::Seams windowSeams;
    // Made before each launch, as the program makes it; it ends after the controller.
    std::unique_ptr<KavoMainWindow> mainWindow;
    // Made at each launch, over the controller and its intake; it ends before them.
    std::unique_ptr<KavoMainWindowController> controller;

private:
    // The desktop sides the program gives, over a new main window and the dialog of the launch at hand.
    void giveSides(AppEnvironment& world)
    {
        giveDesktopSides(world, newMainWindow(),
                         [this] { return controller ? controller->newTaskDialogWindow() : nullptr; });
    }
};

} // namespace MainWindowTests
