#pragma once
// The controller in a scratch home: HOME and the XDG folders point into a temporary folder, the store is a
// real one there, the engine is a FakeEngine and the user a ScriptedPrompt. The controller starts through the
// same launch as the program.

#include "App/AppDelegate.h"
#include "App/Seams/WindowSide.h"
#include "FakeDesktop.h"
#include "FakeEngine.h"
#include "FakeTicks.h"
#include "HomeFixture.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "ScriptedPrompt.h"

#include <memory>
#include <string>
#include <vector>

namespace AppTests {

class AppFixture : public HomeFixture {
protected:
    ~AppFixture() override { app.reset(); }

    AppEnvironment environment() const
    {
        return {engine, prompt, windows, dialogs, keyring, arguments, desktop, ticks, preferences};
    }

    // A controller that has not launched yet.
    AppDelegate& makeDelegate()
    {
        app = std::make_unique<AppDelegate>(environment());
        return *app;
    }
    // A launched controller.
    AppDelegate& launch()
    {
        makeDelegate();
        EXPECT_TRUE(app->launch());
        return *app;
    }
    // Quits as a signal does and ends the controller; the scratch home stays for the next launch.
    void quit()
    {
        if (!app)
            return;
        app->requestQuit(false);
        app.reset();
    }
    // Every stored URL task, read from the store itself.
    std::vector<RVUrl::Ptr> urlTasks()
    {
        std::vector<RVUrl::Ptr> all;
        app->tasker()->setAllowCaching(false);
        for (const RVTask::Ptr& task : app->tasker()->allTask())
            all.push_back(std::dynamic_pointer_cast<RVUrl>(task));
        return all;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    std::shared_ptr<WindowSide> windows = std::make_shared<WindowSide>();
    DialogSides dialogs;
    std::vector<std::string> arguments;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeTicks> ticks = std::make_shared<FakeTicks>();
    std::shared_ptr<PreferencesSide> preferences;
    std::unique_ptr<AppDelegate> app;
};

} // namespace AppTests
