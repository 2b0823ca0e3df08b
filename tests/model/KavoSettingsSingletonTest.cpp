/*
 * Drives the settings singleton through whole program runs, with a defaults file in a temporary
 * folder and a keyring in memory. A run starts when open() hands both stores to the singleton; the
 * first sharedSettingsDictionary() call then loads the settings and fills in keys an older version
 * lacked, or builds the factory set when nothing is stored. Changes go through the live dictionary
 * to the file, while proxy passwords go to the keyring or, if that refuses, are kept enciphered.
 * Many results are read from the file itself, so they show what the next run would find.
 */
#include "Model/Settings/KavoSettingsSingleton.h"

#include "Platform/PropertyList.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "support/TempDir.h"
#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace {

// An in-memory keyring that can be told to refuse every call.
class FakeKeyring : public Platform::SecretStore {
public:
    bool failing = false;
    // Keyed by server and account. Public, so that a test can see whether a password was really
    // removed.
    std::map<std::pair<std::string, std::string>, std::string> secrets;

    void store(const std::string& server, const std::string& account, const std::string&,
               const std::string& secret) override
    {
        check();
        secrets[{server, account}] = secret;
    }
    std::optional<std::string> find(const std::string& server, const std::string& account) override
    {
        check();
        auto it = secrets.find({server, account});
        return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    // Reports that nothing was updated and leaves the secrets as they are.
    bool update(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                const std::string&) override
    {
        check();
        return false;
    }
    bool remove(const std::string& server, const std::optional<std::string>& account) override
    {
        check();
        // Without an account this removes the entry stored under an empty account name, not all
        // entries of the server.
        return secrets.erase({server, account.value_or("")}) > 0;
    }
    std::vector<Platform::StoredLogin> items(const std::optional<std::string>&) override
    {
        check();
        return {};
    }

private:
    // Called first in each method, so a refused call changes nothing.
    void check() const
    {
        if (failing)
            throw Platform::SecretStoreError(1, "keyring locked");
    }
};

// The full set of keys of a first launch, compared as a set so that a missing key and an extra one
// both fail. One key is written with an escape for a Cyrillic letter that looks like a Latin c:
// typed with a plain c it would be another key.
const std::set<std::string> kFactoryKeys = {
    "DefaultDownloadDirectory", "SheduleStartTime", "SheduleStopTime", "S\u0441hedulerEnabled",
    "StopSchedulerEnabled", "StartSheduletDaysEnabled", "ConnectionType", "ConnectionTypeSpeedLimit",
    "TaggsFolderDic", "AutoDownloadOnRVStartup", "ConnectionTypeKey", "ConnectionTypeDic",
    "ConnectionTypeMinSizeForThreadDic", "SoundAfterDownloadedTaskON", "SoundAfterDownloadedAllTaskON",
    "SelectedPreferensToolBar", "UserAgentArray", "UserAgentArrayRepresentation", "UserAgentType",
    "EnabledFTPProxy", "EnabledHTTPProxy", "EnabledHTTPSProxy", "EnabledSOCKSProxy", "FTPProxy", "HTTPProxy",
    "HTTPSProxy", "SOCKSProxy", "TimerUpdateVal", "CheckValidSize", "MinBytesPerNewThread", "MaxTaskActive",
    "MaxTaskUploadsActive", "errorRetryCount", "EnabledSystemProxy", "EnabledPlugin", "EnabledAgent",
    "OnSchedulerStopEnable", "OnSchedulerStopActionType", "AutoStartRVOnStartSheduler", "ShowNewTaskWindow",
    "ShowStatusIcon", "SwitchToAllTasks",
};

std::set<std::string> keysOf(const Dictionary& dict)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : dict)
        keys.insert(key);
    return keys;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override { defaults.reset(); }

    // (Re)opens the defaults file, as a new run of the program would.
    void open()
    {
        // Reset first: assigning the new object directly would build it before the old one is gone
        // and its pending changes are written.
        defaults.reset();
        defaults = std::make_unique<Platform::UserDefaults>(file);
        // Handing over the stores also makes the singleton load anew on its next use. The keyring
        // is the same object, so its secrets last from run to run.
        KavoSettingsSingleton::setStores(*defaults, keyring);
    }
    // A run of an older version left these settings behind.
    void storeOld(const Dictionary& settings, const Dictionary& topLevel = {})
    {
        defaults.reset(); // its pending changes must not land on the old file
        // The settings go under their own key; topLevel holds entries that stand beside them, such
        // as SpeedLimitType.
        Dictionary root = topLevel;
        root["GeneralUserSettings"] = settings;
        ASSERT_TRUE(Platform::writePropertyList(file, root));
        open();
    }
    // What another reader of the file sees now.
    Dictionary onDisk() const
    {
        // A file that cannot be read counts as an empty dictionary.
        auto root = Platform::readPropertyList(file);
        return root ? root->toDictionary() : Dictionary{};
    }
    // The raw text, for finding a password wherever it might stand in the file.
    std::string fileBytes() const
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Dictionary factory() const { return Platform::lookup(onDisk(), "UserDefaultsSettings").toDictionary(); }

    // The order of these members matters: file is built from dir, and defaults is destroyed before
    // the folder it writes to.
    TestSupport::TempDir dir{"kavo-settings"};
    fs::path file = dir.pathOf("defaults.plist");
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
};

TEST_F(SettingsTest, FirstLaunchStoresTheCompleteFactorySettings)
{
    // Nothing is stored yet, so this one call has to build the factory settings, store them twice,
    // as the factory copy and as the user's settings, and give back the live copy.
    const Dictionary& live = KavoSettingsSingleton::sharedSettingsDictionary();

    const Dictionary stored = Platform::lookup(onDisk(), "GeneralUserSettings").toDictionary();
    EXPECT_EQ(keysOf(factory()), kFactoryKeys);
    EXPECT_EQ(stored, factory());
    EXPECT_EQ(live, stored);
    // The scheduler key's second letter is Cyrillic: bytes 53 d1 81 68.
    EXPECT_EQ(std::string(kSchedulerEnabledKey).substr(0, 4), "\x53\xd1\x81\x68");
    EXPECT_EQ(stored.count(std::string(kSchedulerEnabledKey)), 1u);
    // The name with a Latin c must not turn up as a second key.
    EXPECT_EQ(stored.count("SchedulerEnabled"), 0u);

    EXPECT_EQ(Platform::lookup(stored, "errorRetryCount"), Value(100));
    EXPECT_EQ(Platform::lookup(stored, "UserAgentType"), Value(7));
    EXPECT_EQ(Platform::lookup(stored, "ConnectionTypeSpeedLimit"), Value(160000));
    EXPECT_EQ(Platform::lookup(stored, "StartSheduletDaysEnabled"), Value(Platform::Array(7, true)));
    EXPECT_EQ(Platform::lookup(stored, "ConnectionTypeDic")["100 Mb Cable/DSL/Other"], Value(12500000));
    EXPECT_EQ(Platform::lookup(stored, "ConnectionTypeMinSizeForThreadDic")["2048k Cable/DSL"], Value(200));
    EXPECT_EQ(Platform::lookup(stored, "ConnectionTypeDic").toDictionary().size(), 7u);
    EXPECT_EQ(Platform::lookup(stored, "TaggsFolderDic")["picture"], Value("~/Downloads"));
    EXPECT_TRUE(Platform::lookup(stored, "SheduleStartTime").isDate());
    // Position 7 is also the factory UserAgentType, so the default choice is this entry.
    EXPECT_EQ(Platform::lookup(stored, "UserAgentArrayRepresentation").toArray().at(7), Value("Safari Mac OS X"));
    EXPECT_EQ(Platform::lookup(stored, "UserAgentArray"), Value(KavoSettingsSingleton::getUserAgents()));
    // Proxy blocks keep every field but the password, which lives in the keyring.
    const Dictionary emptyBlock{{"server", ""}, {"port", 0}, {"user", ""}};
    for (const char* block : {"FTPProxy", "HTTPProxy", "HTTPSProxy"})
        EXPECT_EQ(Platform::lookup(stored, block), Value(emptyBlock)) << block;
    // The SOCKS block has one field more than the other three.
    Dictionary socks = emptyBlock;
    socks["type"] = 1;
    EXPECT_EQ(Platform::lookup(stored, "SOCKSProxy"), Value(socks));
}

TEST_F(SettingsTest, UserAgentsAreTheNineTextsInIndexOrder)
{
    const Platform::Array agents = KavoSettingsSingleton::getUserAgents();
    ASSERT_EQ(agents.size(), 9u);
    EXPECT_EQ(agents[0].toString(),
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_11_3) AppleWebKit/601.4.4 (KHTML, like Gecko) Kavo/5.0");
    EXPECT_EQ(agents[7].toString(), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/603.2.4 (KHTML, "
                                    "like Gecko) Version/10.1.1 Safari/603.2.4");
    EXPECT_EQ(agents[8].toString(), "Mozilla/5.0 (Windows; Windows NT 6.1) AppleWebKit/601.4.4 (KHTML, like Gecko) "
                                    "Version/9.0.3 Safari/601.4.4");
    // A set drops repeats, so nine entries mean that no text occurs twice.
    std::set<std::string> distinct;
    for (const Value& agent : agents)
        distinct.insert(agent.toString());
    EXPECT_EQ(distinct.size(), 9u);
}

TEST_F(SettingsTest, MigrationAddsMissingKeysAndKeepsUserValues)
{
    struct Case {
        const char* name;
        Dictionary old;
        Dictionary topLevel;
        // Expected in the live copy after loading; an absent value means the key stays missing.
        std::vector<std::pair<std::string, Value>> expected;
        bool savedAtOnce;
    };
    // Builds the factory copy, from which the cases derive their older dictionaries by taking keys
    // away or changing them.
    KavoSettingsSingleton::CreateUserDefaltsSettings();
    const Dictionary complete = factory();
    const Value minSizeTable = complete.at("ConnectionTypeMinSizeForThreadDic");
    // Removes the keys first and then applies the changes, so a key named in both ends up with the
    // changed value, as ShowStatusIcon does below: taken out and put back as false.
    auto without = [&complete](std::initializer_list<const char*> keys, Dictionary changes = {}) {
        Dictionary old = complete;
        for (const char* key : keys)
            old.erase(key);
        for (auto& [key, value] : changes)
            old[key] = value;
        return old;
    };
    // The stop action hangs on its switch: both are added when the switch is missing, but a
    // dictionary that has the switch and no action stays without the action.
    const Case cases[] = {
        {"retry count from an older version is 5, not the factory 100",
         without({"errorRetryCount"}),
         {},
         {{"errorRetryCount", 5}},
         false},
        {"user values stay", without({}, {{"errorRetryCount", 3}, {"MaxTaskActive", 9}}), {},
         {{"errorRetryCount", 3}, {"MaxTaskActive", 9}}, false},
        {"the connection table is added and saved at once", without({"ConnectionTypeMinSizeForThreadDic"}), {},
         {{"ConnectionTypeMinSizeForThreadDic", minSizeTable}}, true},
        {"plug-in, agent and system proxy switches", without({"EnabledSystemProxy", "EnabledPlugin", "EnabledAgent"}),
         {}, {{"EnabledSystemProxy", false}, {"EnabledPlugin", true}, {"EnabledAgent", true}}, false},
        {"stop action comes with its switch", without({"OnSchedulerStopEnable", "OnSchedulerStopActionType"}), {},
         {{"OnSchedulerStopEnable", false}, {"OnSchedulerStopActionType", 0}}, false},
        {"a switch without its action keeps lacking it", without({"OnSchedulerStopActionType"}), {},
         {{"OnSchedulerStopEnable", false}, {"OnSchedulerStopActionType", Value()}}, false},
        {"window and icon switches",
         without({"AutoStartRVOnStartSheduler", "ShowNewTaskWindow", "ShowStatusIcon"},
                 {{"ShowStatusIcon", false}}),
         {}, {{"AutoStartRVOnStartSheduler", false}, {"ShowNewTaskWindow", true}, {"ShowStatusIcon", false}}, false},
        {"keys the migration does not know stay missing", without({"SwitchToAllTasks"}), {},
         {{"SwitchToAllTasks", Value()}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeOld(c.old);
        const Dictionary& live = KavoSettingsSingleton::sharedSettingsDictionary();
        // A key that is absent is looked up as an empty value, which is how a key that must stay
        // missing matches Value().
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(Platform::lookup(live, key), value) << key;
        const Dictionary stored = Platform::lookup(onDisk(), "GeneralUserSettings").toDictionary();
        // Only the case of the connection table writes at once. In the others the file must still
        // equal the old dictionary, even where the live one has new keys already.
        if (c.savedAtOnce)
            EXPECT_EQ(stored, live);
        else
            EXPECT_EQ(stored, c.old);
    }
}

TEST_F(SettingsTest, MigrationRunsOncePerRunAndSetsTheSpeedLimitTypeOnlyWhenMissing)
{
    KavoSettingsSingleton::CreateUserDefaltsSettings();
    Dictionary old = factory();
    old.erase("ShowStatusIcon");

    storeOld(old);
    Dictionary& live = KavoSettingsSingleton::sharedSettingsDictionary();
    EXPECT_EQ(Platform::lookup(live, "ShowStatusIcon"), Value(true));
    // Read from the defaults object, since this value stands beside the settings and not inside
    // them.
    EXPECT_EQ(defaults->objectForKey("SpeedLimitType"), Value(0));
    // Within the run the live copy is kept: no second migration brings the key back.
    live.erase("ShowStatusIcon");
    EXPECT_FALSE(KavoSettingsSingleton::sharedSettingsDictionary().contains("ShowStatusIcon"));

    // A value left by the older version is kept: 2, and not the 0 that fills a gap.
    storeOld(old, {{"SpeedLimitType", 2}});
    KavoSettingsSingleton::sharedSettingsDictionary();
    EXPECT_EQ(defaults->objectForKey("SpeedLimitType"), Value(2));
}

TEST_F(SettingsTest, EveryChangeIsSavedWhole)
{
    KavoSettingsSingleton::setSettingObject(9, "MaxTaskActive");
    Dictionary stored = Platform::lookup(onDisk(), "GeneralUserSettings").toDictionary();
    EXPECT_EQ(Platform::lookup(stored, "MaxTaskActive"), Value(9));
    // One key was set, yet the whole factory set has to be on disk with it.
    EXPECT_EQ(keysOf(stored), kFactoryKeys);

    // A change made in place reaches the file with save().
    KavoSettingsSingleton::sharedSettingsDictionary()["taskSortType"] = "priority";
    KavoSettingsSingleton::save();
    stored = Platform::lookup(onDisk(), "GeneralUserSettings").toDictionary();
    EXPECT_EQ(Platform::lookup(stored, "taskSortType"), Value("priority"));
    EXPECT_EQ(Platform::lookup(stored, "MaxTaskActive"), Value(9));

    // The next run loads what was saved.
    open();
    // Equal as a whole, so loading a complete dictionary adds nothing and also keeps taskSortType,
    // which is no factory key.
    EXPECT_EQ(KavoSettingsSingleton::sharedSettingsDictionary(), stored);
}

TEST_F(SettingsTest, ResetRestoresTheFactorySettings)
{
    KavoSettingsSingleton::setSettingObject(9, "MaxTaskActive");
    KavoSettingsSingleton::setSettingObject("/srv/files", "DefaultDownloadDirectory");
    // The password is kept outside the settings dictionary, so the reset has to clear the keyring
    // as well.
    KavoSettingsSingleton::setSettingObject(
        Dictionary{{"server", "proxy.lan"}, {"port", 3128}, {"user", "bob"}, {"password", "hunter2"}}, "HTTPProxy");

    KavoSettingsSingleton::setDefaultSettings();

    EXPECT_EQ(KavoSettingsSingleton::sharedSettingsDictionary(), factory());
    EXPECT_EQ(Platform::lookup(onDisk(), "GeneralUserSettings").toDictionary(), factory());
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "");
    EXPECT_TRUE(keyring->secrets.empty());

    // Without a stored factory copy the reset builds one first.
    defaults->removeObjectForKey("UserDefaultsSettings");
    KavoSettingsSingleton::setDefaultSettings();
    EXPECT_EQ(keysOf(KavoSettingsSingleton::sharedSettingsDictionary()), kFactoryKeys);
    EXPECT_EQ(keysOf(factory()), kFactoryKeys);
}

TEST_F(SettingsTest, DontShowAgainFlags)
{
    // These four action numbers have a flag. The argument true means do not show again, so asking
    // afterwards gives false; without a stored flag the message is shown.
    for (int action : {0, 2, 5, 6}) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(KavoSettingsSingleton::showsMessageForAction(action));
        KavoSettingsSingleton::setShowsMessage(true, action);
        EXPECT_FALSE(KavoSettingsSingleton::showsMessageForAction(action));
        KavoSettingsSingleton::setShowsMessage(false, action);
        EXPECT_TRUE(KavoSettingsSingleton::showsMessageForAction(action));
    }
    // The loop left all four flags false, so only the one for action 2, FTPDownloadAll, is true in
    // the file.
    KavoSettingsSingleton::setShowsMessage(true, 2);
    const Dictionary flags = Platform::lookup(onDisk(), "DontShowAgain").toDictionary();
    EXPECT_EQ(flags, (Dictionary{{"Quit", false}, {"FTPDownloadAll", true}, {"SavePassToKeyChains", false},
                                 {"DefApp", false}}));

    // Unknown actions are never shown and change nothing.
    for (int action : {-1, 1, 3, 4, 7}) {
        KavoSettingsSingleton::setShowsMessage(true, action);
        EXPECT_FALSE(KavoSettingsSingleton::showsMessageForAction(action)) << action;
    }
    // The calls with true above must not add an entry for an unknown number.
    EXPECT_EQ(Platform::lookup(onDisk(), "DontShowAgain").toDictionary(), flags);
}

TEST_F(SettingsTest, ProxyPasswordsNeverReachTheDefaultsFile)
{
    const Dictionary block{{"server", "proxy.lan"}, {"port", 3128}, {"user", "bob"}, {"password", "hunter2"}};
    KavoSettingsSingleton::setSettingObject(block, "HTTPProxy");

    // The whole text is searched, so a copy of the password under another key would be found too.
    EXPECT_EQ(fileBytes().find("hunter2"), std::string::npos);
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "hunter2");
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("SOCKSProxy"), "");
    const Dictionary expectedBlock{{"server", "proxy.lan"}, {"port", 3128}, {"user", "bob"}};
    // The block lacks its password in the file and in the live copy alike, so a later save of the
    // live copy does not write it out.
    EXPECT_EQ(Platform::lookup(Platform::lookup(onDisk(), "GeneralUserSettings").toDictionary(), "HTTPProxy"),
              Value(expectedBlock));
    EXPECT_EQ(KavoSettingsSingleton::sharedSettingsDictionary().at("HTTPProxy"), Value(expectedBlock));

    // The keyring keeps it for the next run; an empty password removes it.
    open();
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "hunter2");
    Dictionary cleared = block;
    cleared["password"] = "";
    KavoSettingsSingleton::setSettingObject(cleared, "HTTPProxy");
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "");
    // The entry is gone, not just overwritten with an empty text.
    EXPECT_TRUE(keyring->secrets.empty());
}

TEST_F(SettingsTest, ClearTextProxyPasswordOfAnOlderVersionMovesToTheKeyring)
{
    KavoSettingsSingleton::CreateUserDefaltsSettings();
    Dictionary old = factory();
    old["SOCKSProxy"] = Dictionary{{"server", "s.lan"}, {"port", 1080}, {"user", "al"}, {"password", "0ld-s3cret"},
                                   {"type", 1}};
    storeOld(old);
    // Makes sure the password is in the file to begin with; otherwise its absence later would show
    // nothing.
    ASSERT_NE(fileBytes().find("0ld-s3cret"), std::string::npos);

    // Loading alone has to move the password: the file is rewritten without it before this call
    // returns.
    KavoSettingsSingleton::sharedSettingsDictionary();

    EXPECT_EQ(fileBytes().find("0ld-s3cret"), std::string::npos);
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("SOCKSProxy"), "0ld-s3cret");
    // The server stays in the file; only the password moves.
    EXPECT_EQ(Platform::lookup(onDisk(), "GeneralUserSettings")["SOCKSProxy"]["server"], Value("s.lan"));
}

TEST_F(SettingsTest, RefusingKeyringKeepsThePasswordEncipheredAcrossARestart)
{
    // From here on each keyring call throws, so the singleton has to keep the password by other
    // means.
    keyring->failing = true;
    KavoSettingsSingleton::setSettingObject(
        Dictionary{{"server", "proxy.lan"}, {"port", 3128}, {"user", "bob"}, {"password", "hunter2"}}, "HTTPSProxy");

    EXPECT_EQ(fileBytes().find("hunter2"), std::string::npos);
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPSProxy"), "hunter2");

    // The keyring still refuses in the new run, so the password cannot come from there.
    open();
    EXPECT_EQ(fileBytes().find("hunter2"), std::string::npos);
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPSProxy"), "hunter2");
}

} // namespace
