// The browser extension in real browsers: the built Kavo writes the host's manifests into the scratch home, the
// browser loads the extension and starts the host, and the host hands Kavo's URLs to the app on the test's bus.
// A headless browser has no context menu: the test's copy of the extension adds a content script, for the test's
// pages only, that makes the menu's clicks; everything else is the shipped extension.
#include "app/ProgramFixture.h"

#include "Platform/SingleInstance.h"
#include "support/NginxPeer.h"
#include "support/PrivateBus.h"
#include "support/RealBrowser.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::BrowserKind;

const std::string sid = "sid=extensionSid6d2e";

const std::string ownLink = "http://www.kavo.test/files/a.bin";
const std::string ftpLink = "ftp://127.0.0.1/pub/b.bin";
const std::string otherLink = "http://other.test/c.bin";
const std::string page = "http://www.kavo.test/links.html";

// The links page sets an HttpOnly cookie; /gated/ refuses a request without it, /open/ one with any cookie.
TestSupport::NginxOptions linkPages()
{
    TestSupport::NginxOptions options;
    options.logCookies = true;
    options.extraConfig = "location = /links.html { add_header Set-Cookie \"" + sid +
                          "; HttpOnly; Max-Age=86400; Path=/\"; }\n"
                          "location /gated/ { if ($cookie_sid != \"extensionSid6d2e\") { return 403; } }\n"
                          "location /open/ { if ($http_cookie != \"\") { return 409; } }";
    return options;
}

std::string encoded(const std::string& text)
{
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Stands in for the menu's clicks: a click on each link, then, `withAll`, "all links", as the menu reports them.
std::string clicks(bool withAll)
{
    return std::string(R"js('use strict';
const linkOf = (id) => document.getElementById(id).href;
const clicks = [
  { menuItemId: 'downloadWithKavo', linkUrl: linkOf('own'), pageUrl: location.href, frameId: 0 },
  { menuItemId: 'downloadWithKavo', linkUrl: linkOf('other'), pageUrl: location.href, frameId: 0 },
];
)js") + (withAll ? "clicks.push({ menuItemId: 'downloadAllWithKavo', pageUrl: location.href, frameId: 0 });\n" : "") +
           "for (const info of clicks) {\n  chrome.runtime.sendMessage({ testClick: info });\n}\n";
}

// What Kavo is handed for the clicks of `clicks`, sorted.
std::vector<std::string> clickRecords(bool withAll)
{
    const std::string referrer = "&browser=Safari&referrer=" + encoded(page);
    std::vector<std::string> records = {
        "openinkavoquon://downloadWithKavo?url=" + encoded(ownLink) + referrer + "&cookie=" + encoded(sid),
        "openinkavoquon://downloadWithKavo?url=" + encoded(otherLink) + referrer + "&cookie=",
    };
    // "Download all" hands the links over in groups, each with the cookie its links share.
    if (withAll) {
        records.push_back("openinkavoquon://downloadAllWithKavo?urlsCount=1&urls=" + encoded(ownLink) + referrer +
                          "&cookie=" + encoded(sid));
        records.push_back("openinkavoquon://downloadAllWithKavo?urlsCount=2&urls=" +
                          encoded(ftpLink + "||" + otherLink) + referrer + "&cookie=");
    }
    std::sort(records.begin(), records.end());
    return records;
}

// The page's own script, once the extension's content scripts are in place, tries each way a page has towards the
// extension and its host, with the shapes of the extension's own messages and of the test's clicks, each asking for
// a link of its own. Once every try has been answered or delivered, it marks the page.
constexpr const char* pageTries = R"js(<script>
'use strict';
const marked = (name) => new Promise((resolve) => {
  const root = document.documentElement;
  if (root.dataset[name] === 'yes') {
    resolve();
    return;
  }
  const observer = new MutationObserver(() => {
    if (root.dataset[name] === 'yes') {
      observer.disconnect();
      resolve();
    }
  });
  observer.observe(root, { attributes: true });
});
(async () => {
  await marked('extensionReady');
  const leak = 'http://www.kavo.test/leak.bin';
  const shapes = [
    { collect: true },
    { command: 'downloadWithKavo', userInfo: { clickLink: encodeURIComponent(leak), referrer: '', cookie: '' } },
    { command: 'downloadAllWithKavo', userInfo: { allUrls: encodeURIComponent(leak), allUrlsCount: 1, referrer: '' } },
    { testClick: { menuItemId: 'downloadWithKavo', linkUrl: leak, pageUrl: location.href, frameId: 0 } },
    { testClick: { menuItemId: 'downloadAllWithKavo', pageUrl: location.href, frameId: 0 } },
    { menuItemId: 'downloadWithKavo', linkUrl: leak, pageUrl: location.href, frameId: 0 },
  ];
  const eventNames = ['message', 'collect', 'downloadWithKavo', 'downloadAllWithKavo', 'testClick'];
  const ids = [')js" KAVO_CHROMIUM_ID "', '" KAVO_GECKO_ID R"js('];
  const answers = [];
  for (const shape of shapes) {
    window.postMessage(shape, '*');
    for (const name of eventNames) {
      document.dispatchEvent(new CustomEvent(name, { detail: shape, bubbles: true }));
      window.dispatchEvent(new CustomEvent(name, { detail: shape }));
    }
    for (const api of [window.chrome, window.browser]) {
      const runtime = api && api.runtime;
      if (!runtime) {
        continue;
      }
      for (const id of ids) {
        if (typeof runtime.sendMessage === 'function') {
          answers.push(new Promise((resolve) => {
            try {
              runtime.sendMessage(id, shape, () => resolve());
            } catch (error) {
              resolve();
            }
          }));
        }
        try {
          runtime.connect(id).postMessage(shape);
        } catch (error) {
        }
      }
    }
  }
  await Promise.all(answers);
  // Messages arrive in the order posted: once this one is here, every listener has had those before it.
  window.addEventListener('message', (event) => {
    if (event.data === 'tried') {
      document.documentElement.dataset.pageTried = 'yes';
    }
  });
  window.postMessage('tried', '*');
})();
</script>
)js";

// `script`, run once the page has marked that its own tries are over. The shipped content script is injected
// before this one: marking the page ready tells its script that both listen.
std::string afterThePagesTries(const std::string& script)
{
    return R"js('use strict';
document.documentElement.dataset.extensionReady = 'yes';
const tried = () => document.documentElement.dataset.pageTried === 'yes';
const whenTried = (run) => {
  if (tried()) {
    run();
    return;
  }
  const observer = new MutationObserver(() => {
    if (tried()) {
      observer.disconnect();
      run();
    }
  });
  observer.observe(document.documentElement, { attributes: true });
};
whenTried(() => {
)js" + script +
           "});\n";
}

constexpr const char* clickReceiver = R"js(
chrome.runtime.onMessage.addListener((message, sender) => {
  if (message && message.testClick) {
    menuClicked(message.testClick, sender.tab);
  }
});
)js";

class ExtensionLaneTest : public AppTests::ProgramFixture {
protected:
    ExtensionLaneTest()
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        // What the host is handed is added without the new-download dialog.
        KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow");
        // The start page waits before it goes on, so that the extension's scripts are in place when the links load.
        nginx.putFile("start.html", "<html><head><meta http-equiv=\"refresh\" content=\"3;url=/links.html\"></head>"
                                    "<body>starting</body></html>");
    }

    // The page of the clicks, with an http link of its own host, an ftp link, a script, a mail address and a link
    // to another host.
    void writeLinksPage(const std::string& own, const std::string& other, const std::string& pageScript = "") const
    {
        nginx.putFile("links.html", "<html><body>\n<a id=\"own\" href=\"" + own + "\">own</a>\n<a href=\"" + ftpLink +
                                        "\">ftp</a>\n<a href=\"javascript:void(0)\">script</a>\n"
                                        "<a href=\"mailto:someone@kavo.test\">mail</a>\n<a id=\"other\" href=\"" +
                                        other + "\">other</a>\n" + pageScript + "</body></html>\n");
    }

    // The built Kavo writes the host's manifests at launch.
    void writeManifestsWithKavo()
    {
        AppTests::KavoProcess kavo;
        waitUntilLaunched(1);
        quit(kavo);
        for (const char* manifest : {".mozilla/native-messaging-hosts/com.tarvex.kavo3.json",
                                     ".config/chromium/NativeMessagingHosts/com.tarvex.kavo3.json"})
            ASSERT_TRUE(fs::exists(home.pathOf(manifest))) << manifest;
    }

    // The shipped extension with the clicking content script `clickScript` for the page `matches` names.
    std::string extensionCopy(const std::string& matches, const std::string& clickScript) const
    {
        const std::string folder = extension.makeDir("webextension");
        fs::copy(KAVO_SOURCE_DIR "/SafariExtension/webextension", folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        extension.writeFile("webextension/clicks.js", clickScript);
        extension.writeFile("webextension/background.js",
                            TestSupport::ReadFileBytes(folder + "/background.js") + clickReceiver);
        QJsonObject manifest =
            QJsonDocument::fromJson(QByteArray::fromStdString(TestSupport::ReadFileBytes(folder + "/manifest.json")))
                .object();
        QJsonArray scripts = manifest.value("content_scripts").toArray();
        scripts.append(QJsonObject{{"matches", QJsonArray{QString::fromStdString(matches)}},
                                   {"js", QJsonArray{"clicks.js"}},
                                   {"run_at", "document_idle"}});
        manifest.insert("content_scripts", scripts);
        extension.writeFile("webextension/manifest.json", QJsonDocument(manifest).toJson().toStdString());
        return folder;
    }

    // The fake Kavo: owns Kavo's name on the bus and records what it is asked to open.
    void runFakeKavo()
    {
        std::string why;
        ASSERT_EQ(fakeKavo.claim({{},
                                  [this](const std::vector<std::string>& uris) {
                                      opened.insert(opened.end(), uris.begin(), uris.end());
                                  }},
                                 &why),
                  Platform::SingleInstance::Claim::Owned)
            << why;
    }

    TestSupport::BrowserSetup browserSetup(const std::string& matches, const std::string& clickScript) const
    {
        TestSupport::BrowserSetup setup;
        setup.home = home.path();
        setup.busAddress = bus.address();
        setup.proxyPort = nginx.httpPort();
        setup.extension = extensionCopy(matches, clickScript);
        setup.geckoId = "kavo3@tarvex.com";
        return setup;
    }

    void expectTheClickedLinks(BrowserKind kind)
    {
        writeLinksPage(ownLink, otherLink);
        ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
        ASSERT_NO_FATAL_FAILURE(runFakeKavo());
        TestSupport::RealBrowser browser(kind, browserSetup(page, clicks(true)));
        browser.open("http://www.kavo.test/start.html");

        // The clicks each start the host once ("Download all" once for each of its two groups), in no fixed order.
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return opened.size() >= 4; }, 50s))
            << browser.diagnostics() << ::testing::PrintToString(opened);
        browser.stop();
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(opened, clickRecords(true));
    }

    // The browser, on the links page, makes both clicks; each is refused with `refusal` in the extension's console
    // and Kavo is handed nothing.
    void expectBothClicksRefused(TestSupport::RealBrowser& browser, const std::string& refusal)
    {
        browser.open("http://www.kavo.test/start.html");
        const auto refusals = [&] {
            const std::string output = browser.output();
            size_t count = 0;
            for (size_t at = output.find(refusal); at != std::string::npos; at = output.find(refusal, at + 1))
                ++count;
            return count;
        };
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return refusals() >= 2; }, 50s))
            << browser.diagnostics() << browser.output();
        AppTests::drainEvents();
        EXPECT_EQ(opened, std::vector<std::string>{});
    }

    // The pid of the process that owns Kavo's name on the test's bus; none when nobody does.
    std::optional<pid_t> kavoOnTheBus() const
    {
        const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid(Platform::SingleInstance::serviceName);
        return pid.isValid() ? std::optional<pid_t>(pid_t(pid.value())) : std::nullopt;
    }
    // A Kavo the host started is no child of the test: it is ended by the pid that owns its name (unless the test
    // owns it, as the fake Kavo).
    void endKavoOnTheBus() const
    {
        const std::optional<pid_t> pid = kavoOnTheBus();
        if (!pid || *pid == ::getpid())
            return;
        ::kill(*pid, SIGTERM);
        if (!waitFor([&] { return !kavoOnTheBus(); }, 60s))
            ::kill(*pid, SIGKILL);
    }
    ~ExtensionLaneTest() override { endKavoOnTheBus(); }

    TestSupport::PrivateBus bus;
    TestSupport::NginxPeer nginx{linkPages()};
    TestSupport::TempDir extension{"kavo-extension"};
    Platform::SingleInstance fakeKavo{bus.address()};
    std::vector<std::string> opened;
};

TEST_F(ExtensionLaneTest, ChromiumHandsTheClickedLinksAndTheLinksCookieToKavo)
{
    expectTheClickedLinks(BrowserKind::Chromium);
}

TEST_F(ExtensionLaneTest, FirefoxHandsTheClickedLinksAndTheLinksCookieToKavo)
{
    expectTheClickedLinks(BrowserKind::Firefox);
}

// Whatever the page's own script sends, by window messages, DOM events or the runtime's messages to our id, reaches
// neither the extension nor the host: Kavo is handed the clicks made after those tries, and nothing else.
TEST_F(ExtensionLaneTest, ThePagesScriptsReachNeitherTheExtensionNorKavo)
{
    writeLinksPage(ownLink, otherLink, pageTries);
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_NO_FATAL_FAILURE(runFakeKavo());
    const struct {
        BrowserKind kind;
        const char* name;
    } browsers[] = {{BrowserKind::Chromium, "chromium"}, {BrowserKind::Firefox, "firefox"}};
    for (const auto& c : browsers) {
        SCOPED_TRACE(c.name);
        opened.clear();
        TestSupport::RealBrowser browser(c.kind, browserSetup(page, afterThePagesTries(clicks(false))));
        browser.open("http://www.kavo.test/start.html");

        // Anything a try set going was sent before the clicks were made.
        const std::vector<std::string> expected = clickRecords(false);
        const auto clicked = [&] {
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& record) {
                return std::find(opened.begin(), opened.end(), record) != opened.end();
            });
        };
        ASSERT_TRUE(AppTests::runLoopUntil(clicked, 50s)) << browser.diagnostics() << ::testing::PrintToString(opened);
        browser.stop();
        AppTests::drainEvents();
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(opened, expected);
    }
}

// Chromium's host finds no Kavo and starts it; Firefox's then finds that Kavo running and hands it the links.
TEST_F(ExtensionLaneTest, KavoStartedByTheHostDownloadsTheClickedLinksEachWithOnlyItsHostsCookie)
{
    std::filesystem::create_directories(nginx.docroot() + "/gated");
    std::filesystem::create_directories(nginx.docroot() + "/open");
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_FALSE(kavoOnTheBus());
    const struct {
        BrowserKind kind;
        std::string name;
        std::uint64_t seed;
    } browsers[] = {{BrowserKind::Chromium, "chromium", 31}, {BrowserKind::Firefox, "firefox", 41}};
    for (const auto& c : browsers) {
        SCOPED_TRACE(c.name);
        const std::string own = "a-" + c.name + ".bin";
        const std::string other = "c-" + c.name + ".bin";
        const std::string gated = nginx.putRandomFile("gated/" + own, 300'000, c.seed);
        const std::string open = nginx.putRandomFile("open/" + other, 100'000, c.seed + 1);
        writeLinksPage(nginx.httpUrl("/gated/" + own), nginx.httpUrl("/open/" + other, "localhost"));
        TestSupport::BrowserSetup setup = browserSetup("http://127.0.0.1/links.html", clicks(false));
        // The Kavo the host starts has no display either.
        setup.environment = {"QT_QPA_PLATFORM=offscreen"};
        TestSupport::RealBrowser browser(c.kind, setup);
        browser.open(nginx.httpUrl("/start.html"));

        for (const auto& [name, source] : {std::pair{own, gated}, std::pair{other, open}}) {
            SCOPED_TRACE(name);
            std::optional<fs::path> done;
            ASSERT_TRUE(waitFor(
                [&] {
                    done = findInDownloads(name);
                    return done && fs::file_size(*done) == fs::file_size(source) && !findInDownloads(name + ".kavo");
                },
                60s))
                << browser.diagnostics() << ::testing::PrintToString(nginx.accessLog());
            EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
        }
        browser.stop();

        const std::vector<std::string> log = nginx.accessLog();
        const struct {
            std::string request;
            std::string cookie;
        } expected[] = {{"GET /gated/" + own + " 200", "host=\"127.0.0.1\" cookie=\"" + sid + "\""},
                        {"GET /open/" + other + " 200", "host=\"localhost\" cookie=\"-\""}};
        for (const auto& request : expected) {
            SCOPED_TRACE(request.request);
            const auto line = std::find_if(
                log.begin(), log.end(), [&](const std::string& l) { return l.rfind(request.request + " ", 0) == 0; });
            ASSERT_NE(line, log.end()) << ::testing::PrintToString(log);
            EXPECT_NE(line->find(request.cookie), std::string::npos) << *line;
        }
    }
    endKavoOnTheBus();
}

// Chromium starts the host only for the extension the manifest names: a copy of another id is refused.
TEST_F(ExtensionLaneTest, ChromiumStartsTheHostForNoExtensionOfAnotherId)
{
    writeLinksPage(ownLink, otherLink);
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_NO_FATAL_FAILURE(runFakeKavo());
    TestSupport::BrowserSetup setup = browserSetup(page, clicks(false));
    // Without the key that pins its id, Chromium names the copy after its folder.
    QJsonObject manifest = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                       TestSupport::ReadFileBytes(setup.extension + "/manifest.json")))
                               .object();
    manifest.remove("key");
    extension.writeFile("webextension/manifest.json", QJsonDocument(manifest).toJson().toStdString());
    TestSupport::RealBrowser browser(BrowserKind::Chromium, setup);
    expectBothClicksRefused(browser, "host is forbidden");
}

// Firefox starts the host only for the gecko id the manifest names: a copy under another id is refused.
TEST_F(ExtensionLaneTest, FirefoxStartsTheHostForNoExtensionOfAnotherId)
{
    writeLinksPage(ownLink, otherLink);
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_NO_FATAL_FAILURE(runFakeKavo());
    TestSupport::BrowserSetup setup = browserSetup(page, clicks(false));
    setup.geckoId = "kavo3-copy@kavo.test";
    QJsonObject manifest = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                       TestSupport::ReadFileBytes(setup.extension + "/manifest.json")))
                               .object();
    manifest.insert("browser_specific_settings",
                    QJsonObject{{"gecko", QJsonObject{{"id", QString::fromStdString(setup.geckoId)}}}});
    extension.writeFile("webextension/manifest.json", QJsonDocument(manifest).toJson().toStdString());
    TestSupport::RealBrowser browser(BrowserKind::Firefox, setup);
    // Firefox prints the extension's console only when asked to.
    std::ofstream(browser.profile() + "/user.js", std::ios::app)
        << "user_pref(\"devtools.console.stdout.content\", true);\n";
    expectBothClicksRefused(browser, "No such native application");
}

} // namespace
