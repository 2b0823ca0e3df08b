// The launch sequence: the engine set up before the store is read, missing defaults filled, the log file.
#include "AppFixture.h"

#include "App/LogFile.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "model/ValuePrinter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using Platform::Value;

using LaunchTest = AppFixture;

TEST_F(LaunchTest, FreshHomeOpensAStoreAndHandsTheEngineItsSettings)
{
    AppDelegate& delegate = launch();
    ASSERT_NE(delegate.managedObjectContext(), nullptr);
    EXPECT_TRUE(fs::exists(storeFile()));
    EXPECT_TRUE(fs::exists(backupFile()));
    EXPECT_TRUE(fs::is_directory(downloads()));
    EXPECT_EQ(engine->Settings().Snapshot()->applicationSupportFolder, supportFolder().string());
    EXPECT_TRUE(delegate.isFinishedLoad());
    EXPECT_FALSE(delegate.rvTags().empty()) << "a new store gets the default tags";
}

class BrowsersDialogs : public DialogSide {
public:
    std::vector<std::string> fullPathForBrowsers() override { return {"/usr/bin/firefox-esr", "/usr/bin/chromium"}; }
};

TEST_F(LaunchTest, MissingDefaultsAreFilledAndSetOnesKept)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Value>> stored;
        std::vector<std::pair<const char*, Value>> settings;
        std::vector<std::pair<const char*, Value>> expected;
        std::vector<std::pair<const char*, Value>> expectedSettings;
    };
    const Platform::Array browsers = {"/usr/bin/firefox-esr", "/usr/bin/chromium"};
    const Case cases[] = {
        {"fresh",
         {},
         {{"SwitchToAllTasks", Value()}},
         {{"SpeedUpLimitationValue", 5}, {"BandLimitationValue", 100}, {"EnabledAgent", true}, {"SpeedUpDown", false}},
         {{"SwitchToAllTasks", 1}, {"speedLimitApp", browsers}}},
        {"set by the user",
         {{"SpeedUpLimitationValue", 7}, {"BandLimitationValue", 250}, {"EnabledAgent", false}, {"SpeedUpDown", true}},
         {{"SwitchToAllTasks", 0}, {"speedLimitApp", Platform::Array{"/opt/x"}}, {"AutoStartOnStartSheduler", true}},
         {{"SpeedUpLimitationValue", 7}, {"BandLimitationValue", 250}, {"EnabledAgent", false}, {"SpeedUpDown", false}},
         {{"SwitchToAllTasks", 0}, {"speedLimitApp", Platform::Array{"/opt/x"}}, {"AutoStartOnStartSheduler", 0}}},
    };
    dialogs = std::make_shared<BrowsersDialogs>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : defaults().dictionaryRepresentation())
            defaults().removeObjectForKey(key);
        for (const auto& [key, value] : c.stored)
            defaults().setObject(value, key);
        KavoSettingsSingleton::setStores(defaults(), keyring);
        Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
        for (const auto& [key, value] : c.settings) {
            // An absent value stands for a key the settings do not hold.
            if (value.isAbsent())
                settings.erase(settings.find(key));
            else
                settings.insert_or_assign(key, value);
        }
        KavoSettingsSingleton::save();

        launch();
        quit();
        const Platform::UserDefaults written(defaults().file());
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(written.objectForKey(key), value) << key;
        const Platform::Dictionary stored = written.dictionaryForKey("GeneralUserSettings");
        for (const auto& [key, value] : c.expectedSettings)
            EXPECT_EQ(Platform::lookup(stored, key), value) << key;
    }
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(LaunchTest, TheLogFileTakesBothStreamsAppendedAndOnlyItsOwnerReadsIt)
{
    const fs::path log = LogFile::logFilePath();
    EXPECT_EQ(log, home.pathOf(".local/state/Tarvex Software/Logs/Kavo.log"));
    // Forked, so that the child writes into this test's scratch home.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const char* run : {"first", "second"}) {
        EXPECT_EXIT(
            {
                if (!LogFile::initLogger(log))
                    _exit(1);
                std::fprintf(stderr, "%s to stderr\n", run);
                std::printf("%s to stdout\n", run);
                std::fflush(stdout);
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(contentOf(log), "first to stderr\nfirst to stdout\nsecond to stderr\nsecond to stdout\n");
    struct stat status {};
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

} // namespace
} // namespace AppTests
