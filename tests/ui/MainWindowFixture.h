#pragma once
// The controller launched in a scratch home with the main window's controller as its windows side and the
// desktop sides the program gives, on the offscreen platform: a stub engine unless a test launches on the real one.

#include "App/AppDelegateFace.h"
#include "App/Seams/UrlListSide.h"
#include "Program/DesktopWiring.h"
#include "Program/MainWindowWiring.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "app/RealEngineFixture.h"
#include "support/ui/FakeAlertPresenter.h"
#include "support/ui/FakeFileDialogs.h"
#include "support/ui/UiFixture.h"

namespace MainWindowTests {

// Made before the controller's fixture, so that its application is a QApplication.
struct WithWidgets {
    WithWidgets() { UiTest::application(); }
};

// The URL-list dialog's entries, recorded; the dialog is cancelled.
class RecordingDialogs : public UrlListSide {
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
};

class MainWindowFixture : private WithWidgets, public AppTests::RealEngineFixture {
protected:
    MainWindowFixture()
    {
        AlertPresenter::setShared(&alerts);
        FileDialogs::setShared(&fileDialogs);
        dialogs = DialogSides::of(recordingDialogs);
    }
    ~MainWindowFixture() override
    {
        AlertPresenter::setShared(nullptr);
        FileDialogs::setShared(nullptr);
    }

    // Launches on the stub engine with the window built.
    void launchWithWindow()
    {
        AppEnvironment world = environment();
        world.windows = controller;
        giveDesktopSides(world, *controller);
        makeDelegate(std::move(world));
        controller->setDelegate(faceOf(*app, intake()));
        connectMainWindow(*controller, *app, intake());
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
        world.windows = controller;
        giveDesktopSides(world, *controller);
        makeDelegate(std::move(world));
        controller->setDelegate(faceOf(*app, intake()));
        connectMainWindow(*controller, *app, intake());
        ASSERT_TRUE(startDelegate());
        shortenEngineWaits(std::nullopt);
        ASSERT_TRUE(window());
    }

    KavoMainWindow* window() const { return controller->window(); }

    FakeAlertPresenter alerts;
    FakeFileDialogs fileDialogs;
    std::shared_ptr<KavoMainWindowController> controller = std::make_shared<KavoMainWindowController>();
    std::shared_ptr<RecordingDialogs> recordingDialogs = std::make_shared<RecordingDialogs>();
};

} // namespace MainWindowTests
