// A browser's cookie reaches the engine: a download added without a window takes the Firefox profile's cookie
// for its host and arrives whole from a location that refuses requests without it; another host's cookie stays
// at home.

#include "FakeSecretStore.h"
#include "MainWindowFixture.h"

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "UI/Intake/Browsers/RVBrowserHelper.h"
#include "UI/Intake/IntakeCredentials.h"
#include "browsers/CookieDatabases.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Seeds a temporary home folder with a Firefox profile, points the browser helper at it and
// downloads through the running application from a local nginx that judges requests by their
// cookies. The constructor prepares the profile and hands the credentials to the dialogs before
// the test launches the window. The add then has to find the cookie by itself, and the server's
// answer decides whether the task can finish. The destructor quits first, while the credentials,
// server and folder it relies on still exist.
class BrowserCookieDownloadTest : public MainWindowTests::MainWindowFixture {
protected:
    BrowserCookieDownloadTest()
    {
        // The Default entry names the profile folder, so it has to match the folder in which
        // cookies.sqlite is created next.
        home.writeFile(".config/mozilla/firefox/installs.ini", "[4F96D1932A9F858E]\nDefault=p.default-esr\n");
        BrowserTests::Database firefox(home.makeDir(".config/mozilla/firefox/p.default-esr") + "/cookies.sqlite");
        firefox.exec(BrowserTests::firefoxSchema);
        // Only this row fits the gated address: its path keeps it from /open/, while the next row
        // covers every path but belongs to another host.
        firefox.add(BrowserTests::FirefoxRow{"127.0.0.1", "sid", "42", "/gated/", BrowserTests::firefoxExpiry(1h)});
        firefox.add(BrowserTests::FirefoxRow{"localhost", "other", "7", "/", BrowserTests::firefoxExpiry(1h)});
        home.writeFile("applications/firefox-esr.desktop", "[Desktop Entry]\n");

        RVBrowserHelper::Environment browsers;
        browsers.home = home.path();
        browsers.configHome = home.pathOf(".config");
        browsers.applicationFolders = {home.pathOf("applications")};
        browsers.clock = [] { return BrowserTests::testNow; };
        browsers.keyringPassword = [](const std::string&) { return std::nullopt; };
        IntakeCredentials::Seams seams;
        seams.keyring = std::make_shared<FakeSecretStore>();
        seams.browsers = std::make_shared<RVBrowserHelper>(std::move(browsers));
        credentials = std::make_shared<IntakeCredentials>(std::move(seams));
        // Only a raw pointer is handed over; the fixture's shared pointer keeps the object alive.
        dialogs.credentials = credentials.get();
    }
    ~BrowserCookieDownloadTest() override { quit(); }

    static TestSupport::NginxOptions gatedFiles()
    {
        TestSupport::NginxOptions options;
        // The two locations fail in opposite ways: /gated/ answers 403 unless sid is 42, /open/
        // answers 409 as soon as any cookie header arrives. A cookie missing or sent too widely
        // therefore stops a download from finishing.
        options.extraConfig = "location /gated/ { if ($cookie_sid != \"42\") { return 403; } }\n"
                              "location /open/ { if ($http_cookie != \"\") { return 409; } }";
        return options;
    }

    RVUrl::Ptr urlTask(uint32_t uid) { return std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(uid)); }

    TestSupport::TempDir home{"kavo-browser-home"};
    TestSupport::NginxPeer nginx{gatedFiles()};
    std::shared_ptr<IntakeCredentials> credentials;
};

TEST_F(BrowserCookieDownloadTest, ASilentAddTakesTheBrowsersCookieForItsAddressOnly)
{
    std::filesystem::create_directories(nginx.docroot() + "/gated");
    std::filesystem::create_directories(nginx.docroot() + "/open");
    // The bytes are read before the launch and outlive the cases below, which hold them by
    // reference.
    const std::string gated = TestSupport::ReadFileBytes(nginx.putRandomFile("gated/a.bin", 200'000, 3));
    const std::string open = TestSupport::ReadFileBytes(nginx.putRandomFile("open/b.bin", 1000, 4));
    launchWithWindowOnTheEngine();

    const struct {
        std::string path;
        const std::string& bytes;
    } cases[] = {{"/gated/a.bin", gated}, {"/open/b.bin", open}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<uint32_t> uid = addTask({{"url", nginx.httpUrl(c.path)}});
        ASSERT_TRUE(uid);
        // The task is looked up afresh on each pass of the loop; after 60 seconds the failure
        // prints the state it was left in.
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return urlTask(*uid)->stateValue() == TaskState::finished; }, 60s))
            << urlTask(*uid)->stateValue();
        // A finished state alone would not prove the right body arrived, so the saved file is
        // compared byte for byte.
        EXPECT_EQ(TestSupport::ReadFileBytes(*urlTask(*uid)->targetFilePath()), c.bytes);
    }
}

} // namespace
