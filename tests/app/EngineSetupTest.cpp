// The engine's set-up from the user's settings, and the job description of a stored task.
#include "AppFixture.h"
#include "LogCapture.h"

#include "App/AppDelegate.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "RavlinCore/EngineSettings.h"

#include <QUrl>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

// What the set-up falls back to when UserAgentType is out of range. The first test also expects it
// at index 7 of the stored UserAgentArray, so the two texts must agree to the letter.
constexpr const char* safariAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/603.2.4 (KHTML, "
                                    "like Gecko) Version/10.1.1 Safari/603.2.4";

class EngineSetupTest : public AppFixture {
protected:
    // The one dictionary shared by the whole program, by reference: what a case writes stays there
    // for the cases after it, until one of them overwrites the same key.
    static Dictionary& settings() { return KavoSettingsSingleton::sharedSettingsDictionary(); }
    // Saves the shared dictionary, runs the controller's engine set-up again and returns the
    // engine's settings as they then stand. A test changes settings() first and judges the result
    // only through this call, since a snapshot taken earlier is const and shows the older values.
    std::shared_ptr<const EngineSettingsValues> applied()
    {
        KavoSettingsSingleton::save();
        app->initDownloadEngine();
        return engine->Settings().Snapshot();
    }
};

TEST_F(EngineSetupTest, SettingsReachTheEngineWithTheirUnits)
{
    launch();
    const Platform::Array agents = KavoSettingsSingleton::getUserAgents();
    // Index 2 is read in the table and index 7 after the loop, so a shorter list has to stop the
    // test here.
    ASSERT_GT(agents.size(), 7u);
    struct Case {
        const char* name;
        Dictionary changes;
        std::function<void(const EngineSettingsValues&)> check;
    };
    // Changes add up from row to row, so each row checks just what its own key decides. The stored
    // unit is a kilobyte: 3200 * 1024 = 3276800 bytes, and 3000000 * 1024 = 3072000000, which is
    // above the 32-bit limit of 2147483647.
    const Case cases[] = {
        {"kilobytes per new connection",
         {{"MinBytesPerNewThread", 3200}},
         [](const EngineSettingsValues& v) { EXPECT_EQ(v.minBytesPerNewThread, 3276800); }},
        // 32 bits would wrap this to a negative minimum.
        {"a large minimum",
         {{"MinBytesPerNewThread", 3000000}},
         [](const EngineSettingsValues& v) { EXPECT_EQ(v.minBytesPerNewThread, int64_t(3072000000)); }},
        {"agent in range",
         {{"UserAgentType", 2}},
         [&](const EngineSettingsValues& v) { EXPECT_EQ(v.userAgent, agents[2].toString()); }},
        {"agent below",
         {{"UserAgentType", -1}},
         [](const EngineSettingsValues& v) { EXPECT_EQ(v.userAgent, safariAgent); }},
        {"agent beyond",
         {{"UserAgentType", 99}},
         [](const EngineSettingsValues& v) { EXPECT_EQ(v.userAgent, safariAgent); }},
        {"retries", {{"errorRetryCount", 9}}, [](const EngineSettingsValues& v) { EXPECT_EQ(v.errorRetryCount, 9); }},
        {"bypass list",
         {{"NOUseProxyServers", "a.example, b.example"}},
         [](const EngineSettingsValues& v) {
             // Split at the comma, with the space after it dropped; a host kept as " b.example"
             // would fail here.
             EXPECT_EQ(v.noProxyHosts, (std::vector<std::string>{"a.example", "b.example"}));
             // No row sets an HTTP version, so this is the value the set-up gives without being
             // asked.
             EXPECT_EQ(v.httpVersion, "1.1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.changes)
            settings()[key] = value;
        c.check(*applied());
    }
    EXPECT_EQ(settings()["UserAgentArray"].toArray().at(7), Value(safariAgent));
}

TEST_F(EngineSetupTest, UploadLimitZeroIsStoredAsTwoAndTheEngineRunsTheDownloadLimit)
{
    launch();
    settings()["MaxTaskActive"] = 3;
    settings()["MaxTaskUploadsActive"] = 0;
    applied();
    // The pair holds the download limit first and the upload limit second: 3 goes through as set,
    // 0 becomes 2.
    EXPECT_EQ(engine->maxActiveJobs, std::make_pair(3, 2));
    // Read from the stored defaults and not from the shared dictionary, so the raised limit must
    // have been written out, not merely passed to the engine.
    EXPECT_EQ(defaults().dictionaryForKey("GeneralUserSettings")["MaxTaskUploadsActive"].toInt64(), 2);
}

TEST_F(EngineSetupTest, ProxiesGetTheirKeyringPasswordAndAPortOutOfRangeLeavesTheProxyUnusable)
{
    launch();
    struct Case {
        const char* name;
        bool enabled;
        int64_t port;
        // The port expected in the engine's settings; 0 stands for a proxy that cannot be used.
        // This field and the password are compared only in enabled rows.
        uint16_t enginePort;
        std::string password;
        bool logged;
    };
    const Case cases[] = {
        {"enabled", true, 3128, 3128, "secret", false},
        {"disabled: the keyring is not asked", false, 3128, 0, "", false},
        // Cut to 16 bits, 70000 would send the traffic to port 4464.
        {"port beyond 65535", true, 70000, 0, "secret", true},
        {"port zero", true, 0, 0, "secret", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings()["EnabledHTTPProxy"] = c.enabled;
        settings()["HTTPProxy"] =
            Dictionary{{"server", "127.0.0.1"}, {"port", c.port}, {"user", "me"}, {"password", "secret"}};
        // Cleared before each set-up, so that the count at the end of the loop belongs to this row
        // alone. The log capture likewise has to exist before applied() runs.
        keyring->lookups.clear();
        LogCapture log;
        const auto values = applied();
        EXPECT_EQ(values->anyProxyEnabled, c.enabled);
        EXPECT_EQ((values->proxyFlags & PROXY_FLAG_HTTP) != 0, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(values->httpProxy.port, c.enginePort);
            EXPECT_EQ(values->httpProxy.host, "127.0.0.1");
            EXPECT_EQ(values->httpProxy.password, c.password);
            // A bad port leaves host and password filled in; it is the port of 0 that makes the
            // choice for HTTP come out as None.
            EXPECT_EQ(values->ChooseProxy(PROTOCOL_HTTP).kind, c.enginePort ? ProxyKind::HTTPProxy : ProxyKind::None);
        }
        EXPECT_EQ(log.contains("HTTPProxy: port"), c.logged);
        // One lookup per set-up for an enabled proxy, even when its port turns out to be unusable,
        // and none for a disabled one.
        EXPECT_EQ(std::count(keyring->lookups.begin(), keyring->lookups.end(), "HTTPProxy"), c.enabled ? 1 : 0);
    }
}

TEST_F(EngineSetupTest, AJobDescriptionTakesTheTasksValuesByTheEnginesRules)
{
    launch();
    // Taken from the engine after launch, so the anonymous login is compared with whatever
    // password the engine holds and not with a copy of it in the test.
    const std::string anonymous = engine->Settings().Snapshot()->anonymousPassword;
    struct Case {
        const char* name;
        std::string url;
        std::function<void(RVUrl&)> setUp;
        std::function<void(const DownloadEntity&, RVUrl&)> check;
    };
    const Case cases[] = {
        {"FTP without authorization logs in anonymously, in Windows-1251", "ftp://127.0.0.1/pub/f%20%D0%B0.bin",
         [](RVUrl& t) { t.setUserName("me"); },
         [&](const DownloadEntity& e, RVUrl&) {
             EXPECT_EQ(e.user, "anonymous");
             EXPECT_EQ(e.password, anonymous);
             // The path loses its leading slash and its escapes: %20 becomes a space, and %D0%B0,
             // the UTF-8 form of a Cyrillic letter, becomes the single Windows-1251 byte E0.
             EXPECT_EQ(e.object, "pub/f \xE0.bin");
             EXPECT_EQ(e.protocol, 3);
         }},
        {"FTP name Windows-1251 cannot hold stays UTF-8",
         "ftp://127.0.0.1/%E4%B8%AD.bin",
         {},
         [](const DownloadEntity& e, RVUrl&) { EXPECT_EQ(e.object, "\xE4\xB8\xAD.bin"); }},
        {"FTP path that is no UTF-8 goes as stored",
         "ftp://127.0.0.1/%FF.bin",
         {},
         [](const DownloadEntity& e, RVUrl&) { EXPECT_EQ(e.object, "%FF.bin"); }},
        {"host alone", "http://127.0.0.1", {}, [](const DownloadEntity& e, RVUrl&) { EXPECT_EQ(e.object, "/"); }},
        {"host and slash", "http://127.0.0.1/", {}, [](const DownloadEntity& e, RVUrl&) { EXPECT_EQ(e.object, "/"); }},
        {"authorization present though off", "http://127.0.0.1/a",
         [](RVUrl& t) {
             t.setUseAuthorizationValue(false);
             t.setUserName("u");
             t.setPassword("p");
         },
         [](const DownloadEntity& e, RVUrl&) {
             EXPECT_EQ(e.user, "u");
             EXPECT_EQ(e.password, "p");
             EXPECT_FALSE(e.useAuthorization);
         }},
        {"cookies and referrer", "http://127.0.0.1/a",
         [](RVUrl& t) {
             t.setCookies("a=1; ; b=2; ");
             t.setReferrer("http://127.0.0.1/a page");
         },
         [](const DownloadEntity& e, RVUrl&) {
             // The stored string is cut at the semicolons and its blank pieces are dropped, so
             // four pieces give two cookies.
             EXPECT_EQ(e.cookies, (std::vector<std::string>{"a=1", "b=2"}));
             EXPECT_EQ(e.referrer, "http://127.0.0.1/a%20page");
         }},
        {"no target: a package in Downloads", "http://127.0.0.1/a", [](RVUrl& t) { t.setTargetFilePath(std::nullopt); },
         [&](const DownloadEntity& e, RVUrl& t) {
             EXPECT_EQ(e.targetPath, (downloads() / "noname.tmp.kavo" / "noname.tmp").string());
             // The package directory must exist on disk once the description is built, though the
             // task had no target before.
             EXPECT_TRUE(fs::is_directory(t.wrapperPath()));
         }},
        {"queued starts", "http://127.0.0.1/a",
         [](RVUrl& t) {
             // The queued state wins over a suspended flag that is set.
             t.setStateValue(TaskState::queued);
             t.setIsSuspendedValue(true);
         },
         [](const DownloadEntity& e, RVUrl&) { EXPECT_FALSE(e.startSuspended); }},
        {"any suspended value holds it", "http://127.0.0.1/a",
         [](RVUrl& t) {
             // Here the flag's presence counts, not its value: false still holds the job, while
             // the row below, which never sets the flag, lets it start.
             t.setStateValue(TaskState::suspended);
             t.setIsSuspendedValue(false);
         },
         [](const DownloadEntity& e, RVUrl&) { EXPECT_TRUE(e.startSuspended); }},
        {"neither value: it starts", "http://127.0.0.1/a", [](RVUrl& t) { t.setStateValue(TaskState::suspended); },
         [](const DownloadEntity& e, RVUrl&) { EXPECT_FALSE(e.startSuspended); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVUrl::Ptr task = app->tasker()->newEmptyTaskWithType(0);
        ASSERT_TRUE(task);
        task->setUrl(c.url);
        task->parseURL(QUrl(QString::fromStdString(c.url)));
        // The uid in the name gives each row a target of its own. This comes before the row's
        // setUp, so that a row can still take the target away.
        task->setTargetFilePath((downloads() / ("t" + std::to_string(task->uidValue()))).string());
        // Rows that need no preparation leave setUp empty, and calling an empty std::function
        // would throw.
        if (c.setUp)
            c.setUp(*task);
        DownloadEntity entity;
        app->session().buildEntity(entity, task);
        c.check(entity, *task);
    }
}

} // namespace
} // namespace AppTests
