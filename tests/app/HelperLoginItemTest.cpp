// The helper's login item at launch: a launch asked to start without the scheduler's autostart switches the
// login item off, removing our autostart entry; otherwise the entry is left alone.
#include "AppFixture.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/LoginItem.h"
#include "support/DefaultBuses.h"

#include <filesystem>

namespace AppTests {
namespace {

using HelperLoginItemTest = AppFixture;

TEST_F(HelperLoginItemTest, LaunchSwitchesTheLoginItemOffWhenAsked)
{
    // Switched off, the login item tells a running helper to quit on the session bus.
    TestSupport::DefaultBuses::shared();
    const struct {
        std::string name;
        Platform::Value autoStart;
        bool entryKept;
    } cases[] = {
        {"asked", true, false},
        {"not asked", 0, true},
        {"never set", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.writeFile(".config/autostart/com.tarvex.Kavo3.KavoScheduleHelper.desktop",
                       "[Desktop Entry]\nType=Application\nName=Helper\nExec=/opt/KavoScheduleHelper\n");
        Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
        settings.erase("AutoStartOnStartSheduler");
        if (!c.autoStart.isAbsent())
            settings["AutoStartOnStartSheduler"] = c.autoStart;
        KavoSettingsSingleton::save();

        launch();

        EXPECT_EQ(Platform::LoginItem::isEnabled(), c.entryKept);
        EXPECT_EQ(std::filesystem::exists(Platform::LoginItem::entryPath()), c.entryKept);
        quit();
    }
}

} // namespace
} // namespace AppTests
