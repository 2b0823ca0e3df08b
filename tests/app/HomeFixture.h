#pragma once
// A scratch home: HOME and the XDG folders point into a temporary folder, the defaults file and the settings' key
// store are fresh there, and the buses are out of reach; the environment is given back as it was when the test
// ends. The controller's fixture and the program's build on it.

#include "FakeKeyring.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RecordCipher.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/MainThread.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "support/QtEventLoop.h"
#include "support/SavedEnvironment.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace AppTests {

using TestSupport::application;
using TestSupport::runLoopUntil;

// Runs the main loop until the work posted to it, and the work that work posts, is done: each round posts a
// marker and runs the loop until the marker has run, so everything posted before it ran too. Bounded in
// rounds and time; timers that are not due yet are left alone.
inline void drainEvents(int rounds = 8, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    application();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int round = 0; round < rounds; ++round) {
        auto reached = std::make_shared<bool>(false);
        Platform::MainThread::dispatch([reached] { *reached = true; });
        while (!*reached && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

class HomeFixture : public ::testing::Test {
protected:
    HomeFixture()
    {
        application();
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.pathOf(".config").c_str(), 1);
        setenv("XDG_DATA_HOME", home.pathOf(".local/share").c_str(), 1);
        setenv("XDG_STATE_HOME", home.pathOf(".local/state").c_str(), 1);
        setenv("XDG_CACHE_HOME", home.pathOf(".cache").c_str(), 1);
        // No test reaches the machine's buses (its logind least of all): a test that wants a bus starts its own.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.pathOf("no-session-bus")).c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home.pathOf("no-system-bus")).c_str(), 1);
        Platform::UserDefaults::setStandardFile(Platform::UserDefaults::fileForDomain("com.tarvex.Kavo3"));
        KavoSettingsSingleton::setStores(defaults(), keyring);
        RecordCipher::setShared(nullptr);
        // The usage-statistics consent was answered: launch asks nothing of its own (its tests remove this).
        defaults().setObject(false, "QuenloTEVUAlert");
    }
    ~HomeFixture() override { RecordCipher::setShared(nullptr); }

    static Platform::UserDefaults& defaults() { return Platform::UserDefaults::standardUserDefaults(); }

    std::filesystem::path supportFolder() const { return home.pathOf(".local/share/Tarvex Software/Kavo3"); }
    std::filesystem::path storeFile() const { return supportFolder() / "Kavo3Data.storedata"; }
    std::filesystem::path backupFile() const { return supportFolder() / "Kavo3Data_backup.storedata"; }
    std::filesystem::path downloads() const { return home.pathOf("Downloads"); }

    // Opens the store file (outside the controller, which must not be running), lets `fill` change it, saves.
    void withStore(const std::function<void(Platform::ObjectContext&)>& fill)
    {
        std::filesystem::create_directories(supportFolder());
        std::string error;
        auto context =
            Platform::ObjectContext::open(storeFile(), KavoModel::model(), Platform::StoreOptions::standard(), &error);
        ASSERT_TRUE(context) << error;
        fill(*context);
        ASSERT_TRUE(context->save(&error)) << error;
    }

    // What the fixture and the tests over it set, as it was before the test.
    TestSupport::SavedEnvironment savedEnvironment{"HOME",
                                                   "XDG_CONFIG_HOME",
                                                   "XDG_DATA_HOME",
                                                   "XDG_STATE_HOME",
                                                   "XDG_CACHE_HOME",
                                                   "DBUS_SESSION_BUS_ADDRESS",
                                                   "DBUS_SYSTEM_BUS_ADDRESS",
                                                   "TZ",
                                                   "KAVO_CLOCK_OFFSET",
                                                   "DISPLAY",
                                                   "XDG_CURRENT_DESKTOP",
                                                   "DESKTOP_SESSION"};
    TestSupport::TempDir home{"app"};
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    // A folder of the tests' own choosing, given as "savePath"; two levels inside the scratch home, so that
    // what might land above it is looked for there, never in a folder other programs share.
    const std::filesystem::path folder = home.pathOf("downloads/chosen");
};

} // namespace AppTests
