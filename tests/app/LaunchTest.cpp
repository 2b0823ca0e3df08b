// The launch sequence: the engine set up before the store is read, missing defaults filled, the log file, the
// window shown before the downloads that go on ask anything.
#include "AppFixture.h"

#include "App/AppDelegate.h"
#include "App/Log/LogFile.h"
#include "App/Seams/CredentialSide.h"
#include "App/Store/TaskStore.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreLock.h"
#include "RavlinCore/EngineSettings.h"
#include "model/ValuePrinter.h"
#include "support/DefaultBuses.h"
#include "support/QtEventLoop.h"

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
    // The backup is copied after the window shows, in later passes of the main loop.
    EXPECT_TRUE(TestSupport::runLoopUntil([this] { return fs::exists(backupFile()); }));
    EXPECT_TRUE(fs::is_directory(downloads()));
    EXPECT_EQ(engine->Settings().Snapshot()->applicationSupportFolder, supportFolder().string());
    EXPECT_TRUE(delegate.isFinishedLoad());
    EXPECT_FALSE(delegate.rvTags().empty()) << "a new store gets the default tags";
}

// The tags a person sees on the first launch are the ones the next launch reads from the store, in the same order:
// the default tag does not move from last to between the others once Kavo starts again.
TEST_F(LaunchTest, TheTagsShowInTheSameOrderOnTheFirstLaunchAndTheNext)
{
    const auto names = [](const std::vector<RVTag::Ptr>& tags) {
        std::vector<std::string> result;
        for (const RVTag::Ptr& tag : tags)
            result.push_back(tag->name().value_or("(none)"));
        return result;
    };
    const std::vector<std::string> made = names(launch().rvTags());
    quit();
    const std::vector<std::string> read = names(launch().rvTags());
    EXPECT_EQ(made, read);
    EXPECT_EQ(read, (std::vector<std::string>{"Applications", "Movies", "Music", "Other", "Pictures"}));
}

class BrowsersDialogs : public CredentialSide {
public:
    std::vector<std::string> fullPathForBrowsers() override { return {"/usr/bin/firefox-esr", "/usr/bin/chromium"}; }
};

TEST_F(LaunchTest, MissingDefaultsAreFilledAndSetOnesKept)
{
    // A stored scheduler autostart is switched off at launch, which tells a running helper to quit on the session
    // bus.
    TestSupport::DefaultBuses::shared();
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
    BrowsersDialogs browsersDialogs;
    dialogs = DialogSides::of(browsersDialogs);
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

// A store whose lock cannot be taken (another process holds it, a folder stands at its path) is neither opened
// nor set aside for its backup: the launch ends and every file stays as it was.
TEST_F(LaunchTest, AStoreLockThatCannotBeTakenRefusesTheStartAndTouchesNothing)
{
    launch();
    quit();
    const std::string store = contentOf(storeFile());
    const std::string backup = contentOf(backupFile());
    ASSERT_FALSE(store.empty());
    const fs::path lock = storeFile().string() + ".lock";
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by another opener" : "a folder at the lock's path");
        std::unique_ptr<Platform::StoreLock> holder;
        fs::remove(lock);
        if (held) {
            std::string why;
            holder = Platform::StoreLock::acquire(storeFile(), &why);
            ASSERT_TRUE(holder) << why;
        } else {
            fs::create_directory(lock);
        }
        {
            TaskStore refused(*engine);
            EXPECT_FALSE(refused.lockAndOpen(*prompt));
        }
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(supportFolder()))
            names.push_back(entry.path().filename().string());
        for (const std::string& name : names)
            EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
        EXPECT_EQ(contentOf(storeFile()), store);
        EXPECT_EQ(contentOf(backupFile()), backup);
        holder.reset();
        fs::remove_all(lock);
    }
    launch();
    EXPECT_NE(app->managedObjectContext(), nullptr);
}

// A fifo with no reader or a link to a device in the log's place is refused at once; the program then logs to the
// terminal.
TEST_F(LaunchTest, TheLogFileIsARegularFileOrNone)
{
    const fs::path fifo = home.pathOf("fifo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = home.pathOf("zero.log");
    fs::create_symlink("/dev/zero", zero);
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const fs::path& path : {fifo, zero}) {
        SCOPED_TRACE(path.filename().string());
        // Forked: a log that were taken would take this process's standard error.
        EXPECT_EXIT(
            {
                std::string error;
                const bool taken = LogFile::initLogger(path, &error);
                _exit(!taken && error.find(path.string()) != std::string::npos ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// What the user sees, in the order it comes: windows shown and alerts asked.
class SeenWindows : public CommandedWindows {
public:
    explicit SeenWindows(std::shared_ptr<std::vector<std::string>> seen) : _seen(std::move(seen)) {}
    void showMainWindow() override { _seen->push_back("main window"); }
    void showCompactWindow() override { _seen->push_back("compact window"); }

private:
    std::shared_ptr<std::vector<std::string>> _seen;
};

class SeenPrompt : public ScriptedPrompt {
public:
    explicit SeenPrompt(std::shared_ptr<std::vector<std::string>> seen) : _seen(std::move(seen)) {}
    PromptAnswer ask(const PromptRequest& request) override
    {
        _seen->push_back(request.messageKey);
        return ScriptedPrompt::ask(request);
    }

private:
    std::shared_ptr<std::vector<std::string>> _seen;
};

// A download that goes on at the start into a folder it may not write asks about it over the window, which is
// there first: never an alert with no window behind it.
TEST_F(LaunchTest, AStartingDownloadsFolderAlertComesOverTheShownWindow)
{
    const struct {
        const char* name;
        bool compact;
        std::string window;
    } cases[] = {{"main window", false, "main window"}, {"compact window", true, "compact window"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(supportFolder());
        withStore([](Platform::ObjectContext& context) {
            auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
            task->setUid(5);
            task->setTypeValue(0);
            task->setStateValue(6);
            task->setUrl("http://127.0.0.1/file.bin");
            // Not even root writes here.
            task->setDecodedTargetFilePath("/proc/sys/file.bin");
        });
        KavoSettingsSingleton::setSettingObject(c.compact, "OnlyCompact");
        const auto seen = std::make_shared<std::vector<std::string>>();
        windows = std::make_shared<SeenWindows>(seen);
        prompt = std::make_shared<SeenPrompt>(seen);

        launch();
        EXPECT_EQ(*seen, (std::vector<std::string>{c.window, "msgDONTHavePermission"}));
        quit();
    }
}

} // namespace
} // namespace AppTests
