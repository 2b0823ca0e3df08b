// The browser extension in real browsers: the built Kavo writes the host's manifests into the scratch home, the
// browser loads the extension and starts the host, and the host hands Kavo's URLs to the app on the test's bus.
// Shown on an X display of the test's own, the browser gets a person's right-click and menu pick, and the shipped
// extension does the rest. Headless, a browser has no context menu: there the test's copy of the extension adds a
// content script, for the test's pages only, that makes the menu's clicks.
#include "app/ProgramFixture.h"
#include "journey/KavoWindows.h"
#include "journey/Person.h"

#include "Platform/SingleInstance.h"
#include "realbrowsers/KavoMenu.h"
#include "support/NginxPeer.h"
#include "support/PrivateBus.h"
#include "support/RealBrowser.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/ui/DesktopShell.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::BrowserKind;

constexpr auto browserWait = TestSupport::RealBrowser::waitLimit;

const std::string sid = "sid=extensionSid6d2e";

const std::string ownLink = "http://www.kavo.test/files/a.bin";
const std::string ftpLink = "ftp://127.0.0.1/pub/b.bin";
const std::string otherLink = "http://other.test/c.bin";
const std::string page = "http://www.kavo.test/links.html";

// The links page sets an HttpOnly session cookie; /gated/ refuses a request without it, /open/ one with any cookie.
TestSupport::NginxOptions linkPages()
{
    TestSupport::NginxOptions options;
    options.logCookies = true;
    // A session's cookie: it lives only in the running browser.
    options.extraConfig = "location = /links.html { add_header Set-Cookie \"" + sid +
                          "; HttpOnly; Path=/\"; }\n"
                          "location /gated/ { if ($cookie_sid != \"extensionSid6d2e\") { return 403; } }\n"
                          "location /open/ { if ($http_cookie != \"\") { return 409; } }";
    return options;
}

std::string encoded(const std::string& text)
{
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Stands in for the menu's clicks, headless: a click on each link, as the menu reports it.
std::string clicks()
{
    return R"js('use strict';
const linkOf = (id) => document.getElementById(id).href;
const clicks = [
  { menuItemId: 'downloadWithKavo', linkUrl: linkOf('own'), pageUrl: location.href, frameId: 0 },
  { menuItemId: 'downloadWithKavo', linkUrl: linkOf('other'), pageUrl: location.href, frameId: 0 },
];
for (const info of clicks) {
  chrome.runtime.sendMessage({ testClick: info });
}
)js";
}

const std::string fromThePage = "&browser=Safari&referrer=" + encoded(page);

// What Kavo is handed for the clicks of `clicks`, sorted.
std::vector<std::string> clickRecords()
{
    std::vector<std::string> records = {
        "openinkavoquon://downloadWithKavo?url=" + encoded(ownLink) + fromThePage + "&cookie=" + encoded(sid),
        "openinkavoquon://downloadWithKavo?url=" + encoded(otherLink) + fromThePage + "&cookie=",
    };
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

    // The page for a person's clicks: its `shown` links fill the window side by side below a row of small ones
    // (`others`, a script and a mail address). The page asks for /pointed/<i> once it sees the pointer move on shown
    // link i.
    void writeMenuPage(const std::vector<std::string>& shown, const std::vector<std::string>& others) const
    {
        std::string links;
        for (const std::string& other : others)
            links += "<a href=\"" + other + "\">other</a>\n";
        links += "<a href=\"javascript:void(0)\">script</a>\n<a href=\"mailto:someone@kavo.test\">mail</a>\n";
        const std::size_t width = 100 / shown.size();
        for (std::size_t i = 0; i < shown.size(); ++i)
            links += "<a href=\"" + shown[i] + "\" onmousemove=\"this.onmousemove = null; fetch('/pointed/" +
                     std::to_string(i) +
                     "')\" style=\"position:fixed;top:40px;bottom:0;left:" + std::to_string(i * width) +
                     "%;width:" + std::to_string(width) + "%;background:#cde\">shown</a>\n";
        nginx.putFile("links.html", "<html><body style=\"margin:0\">\n" + links + "</body></html>\n");
    }

    // The browser on the test's display with the shipped extension, unchanged.
    TestSupport::BrowserSetup shownSetup()
    {
        if (!display)
            display.emplace(std::to_string(screenWidth) + "x768x24");
        TestSupport::BrowserSetup setup;
        setup.home = home.path();
        setup.busAddress = bus.address();
        setup.proxyPort = nginx.httpPort();
        setup.extension = KAVO_SOURCE_DIR "/SafariExtension/webextension";
        setup.geckoId = "kavo3@tarvex.com";
        setup.display = display->display();
        return setup;
    }

    // Waits until the browser has loaded `path`.
    void waitForThePage(const TestSupport::RealBrowser& browser, const std::string& path)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                const std::vector<std::string> log = nginx.accessLog();
                return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
                    return line.rfind("GET " + path + " 200 ", 0) == 0;
                });
            },
            browserWait))
            << browser.diagnostics() << ::testing::PrintToString(nginx.accessLog());
    }

    // A person points at shown link `i` of the page's `count`, near its left edge so that the menu opens to the right
    // and below, and moves the pointer a little until the page tells it has seen the pointer there (a page that is
    // not drawn yet takes no pointer): a click that follows reaches the page.
    void pointAt(RealBrowsers::KavoMenu& menu, std::size_t i, std::size_t count)
    {
        const int x = int(screenWidth * i / count) + 100;
        const std::string pointed = "GET /pointed/" + std::to_string(i) + " ";
        const auto seen = [&] {
            const std::vector<std::string> log = nginx.accessLog();
            return std::any_of(log.begin(), log.end(),
                               [&](const std::string& line) { return line.rfind(pointed, 0) == 0; });
        };
        const auto deadline = std::chrono::steady_clock::now() + browserWait;
        for (int move = 0; !seen(); ++move) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ::testing::PrintToString(nginx.accessLog());
            std::string why;
            ASSERT_TRUE(menu.point(x + move % 2, 240, why)) << why;
            waitFor(seen, 500ms);
        }
    }

    // A person's pick of `item` from the page's menu. The extension makes its items once it has started, which may
    // be after the page has loaded: until the menu shows its "Kavo" submenu, the right-click is made again.
    void pick(RealBrowsers::KavoMenu& menu, RealBrowsers::KavoItem item)
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        std::string why;
        while (!menu.pick(item, why)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << why;
            why.clear();
        }
    }

    // Both of the menu's items on the links page: the clicked link goes with its cookie, and all links go in one
    // command, each with its own cookies, so the other host's link and the ftp link go without this site's cookie.
    void expectTheMenusLinks(BrowserKind kind)
    {
        const std::string shownPage = nginx.httpUrl("/links.html");
        const std::string own = nginx.httpUrl("/files/a.bin");
        writeMenuPage({own}, {ftpLink, otherLink});
        ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
        ASSERT_NO_FATAL_FAILURE(runFakeKavo());
        TestSupport::RealBrowser browser(kind, shownSetup());
        browser.open(shownPage);
        ASSERT_NO_FATAL_FAILURE(waitForThePage(browser, "/links.html"));

        const std::string fromShownPage = "&browser=Safari&referrer=" + encoded(shownPage);
        const std::string withTheCookie = "&cookie=" + encoded(sid);
        const struct {
            RealBrowsers::KavoItem item;
            std::vector<std::string> records;
        } picks[] = {
            {RealBrowsers::KavoItem::DownloadWithKavo,
             {"openinkavoquon://downloadWithKavo?url=" + encoded(own) + fromShownPage + withTheCookie}},
            {RealBrowsers::KavoItem::DownloadAllWithKavo,
             {"openinkavoquon://downloadAllWithKavo?urlsCount=3&urls=" +
              encoded(ftpLink + "||" + otherLink + "||" + own) + fromShownPage +
              "&cookie=&linkCookies=" + encoded("\n\n" + sid)}},
        };
        RealBrowsers::KavoMenu menu(display->display(), kind);
        ASSERT_NO_FATAL_FAILURE(pointAt(menu, 0, 1));
        std::set<std::string> expected;
        for (const auto& picked : picks) {
            SCOPED_TRACE(picked.records.front());
            ASSERT_NO_FATAL_FAILURE(pick(menu, picked.item));
            const auto handed = [&] {
                return std::all_of(picked.records.begin(), picked.records.end(), [&](const std::string& record) {
                    return std::find(opened.begin(), opened.end(), record) != opened.end();
                });
            };
            ASSERT_TRUE(AppTests::runLoopUntil(handed, browserWait))
                << browser.diagnostics() << ::testing::PrintToString(opened);
            expected.insert(picked.records.begin(), picked.records.end());
        }
        browser.stop();
        AppTests::drainEvents();
        EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()), expected);
    }

    // "Download with Kavo" is offered on a web link and not on an sftp or a mail link, where it could do nothing: the
    // Kavo submenu does not come there (the only item left, "Download all", stands alone), and Kavo is handed the web
    // link alone.
    void expectTheLinkItemOnlyOnLinksKavoDownloads(BrowserKind kind)
    {
        const std::string own = nginx.httpUrl("/files/a.bin");
        const std::vector<std::string> shown = {own, "sftp://127.0.0.1/pub/b.bin", "mailto:someone@kavo.test"};
        writeMenuPage(shown, {});
        ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
        ASSERT_NO_FATAL_FAILURE(runFakeKavo());
        TestSupport::RealBrowser browser(kind, shownSetup());
        browser.open(nginx.httpUrl("/links.html"));
        ASSERT_NO_FATAL_FAILURE(waitForThePage(browser, "/links.html"));
        RealBrowsers::KavoMenu menu(display->display(), kind);
        // The web link first: once it is handed over, the extension's items are made.
        ASSERT_NO_FATAL_FAILURE(pointAt(menu, 0, shown.size()));
        ASSERT_NO_FATAL_FAILURE(pick(menu, RealBrowsers::KavoItem::DownloadWithKavo));
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return !opened.empty(); }, browserWait)) << browser.diagnostics();
        for (std::size_t i = 1; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i]);
            ASSERT_NO_FATAL_FAILURE(pointAt(menu, i, shown.size()));
            std::string why;
            EXPECT_FALSE(menu.pick(RealBrowsers::KavoItem::DownloadWithKavo, why)) << "offered";
            EXPECT_NE(why.find("no Kavo submenu"), std::string::npos) << why;
        }
        browser.stop();
        AppTests::drainEvents();
        ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(opened);
        EXPECT_EQ(opened.front().rfind("openinkavoquon://downloadWithKavo?url=" + encoded(own) + "&", 0), 0u)
            << opened.front();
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
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return refusals() >= 2; }, browserWait))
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

    // The window of Kavo's process `pid` other than its main window and `besides`, once one shows while the main
    // window does; none when none did within `limit`.
    static std::optional<Journey::ScreenWindow> windowOverTheMain(const Journey::Person& person, pid_t pid,
                                                                  const std::set<std::string>& besides,
                                                                  std::chrono::milliseconds limit)
    {
        std::optional<Journey::ScreenWindow> found;
        waitFor(
            [&] {
                const std::vector<Journey::ScreenWindow> shown = person.shownWindows(pid);
                const std::optional<Journey::ScreenWindow> main = Journey::mainWindowAmong(shown);
                for (const Journey::ScreenWindow& window : shown)
                    if (main && window.id != main->id && besides.count(window.id) == 0)
                        found = window;
                return found.has_value();
            },
            limit);
        return found;
    }

    void expectKavoBareAndNoCookieInAnyCommandLine() const;
    void expectKavoStartedToDownloadThePickedLinks(BrowserKind kind);
    void expectKavoStartedToDownloadAllLinksThroughItsWindows(BrowserKind kind);
    void expectThePickedLinkRequestedAsGivenOnceConfirmed(BrowserKind kind);

    TestSupport::PrivateBus bus;
    TestSupport::NginxPeer nginx{linkPages()};
    TestSupport::TempDir extension{"kavo-extension"};
    Platform::SingleInstance fakeKavo{bus.address()};
    std::vector<std::string> opened;
    std::optional<UiTest::PrivateDisplay> display;
    static constexpr int screenWidth = 1024;
};

TEST_F(ExtensionLaneTest, ChromiumsMenuHandsTheLinksEachWithItsOwnCookiesToKavo)
{
    expectTheMenusLinks(BrowserKind::Chromium);
}

TEST_F(ExtensionLaneTest, FirefoxsMenuHandsTheLinksEachWithItsOwnCookiesToKavo)
{
    expectTheMenusLinks(BrowserKind::Firefox);
}

TEST_F(ExtensionLaneTest, ChromiumOffersDownloadWithKavoOnlyOnLinksKavoDownloads)
{
    expectTheLinkItemOnlyOnLinksKavoDownloads(BrowserKind::Chromium);
}

TEST_F(ExtensionLaneTest, FirefoxOffersDownloadWithKavoOnlyOnLinksKavoDownloads)
{
    expectTheLinkItemOnlyOnLinksKavoDownloads(BrowserKind::Firefox);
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
        TestSupport::RealBrowser browser(c.kind, browserSetup(page, afterThePagesTries(clicks())));
        browser.open("http://www.kavo.test/start.html");

        // Anything a try set going was sent before the clicks were made.
        const std::vector<std::string> expected = clickRecords();
        const auto clicked = [&] {
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& record) {
                return std::find(opened.begin(), opened.end(), record) != opened.end();
            });
        };
        ASSERT_TRUE(AppTests::runLoopUntil(clicked, browserWait))
            << browser.diagnostics() << ::testing::PrintToString(opened);
        browser.stop();
        AppTests::drainEvents();
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(opened, expected);
    }
}

// The arguments of the process whose cmdline is open in `in`; none when the process ended after the open, whose
// read then fails (ESRCH) and throws from the stream's buffer.
std::string remainingCommandLine(std::ifstream& in)
{
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// Every process's arguments, as any local user reads them.
std::vector<std::string> allCommandLines()
{
    std::vector<std::string> lines;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        lines.push_back(remainingCommandLine(in));
    }
    return lines;
}

// A process that ends between the listing of /proc and the read of its arguments shows none, instead of failing the
// test that looks for a cookie in every process's arguments.
TEST(AllCommandLinesTest, AProcessThatEndsBeforeItsArgumentsAreReadShowsNone)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    std::ifstream in("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(remainingCommandLine(in), "");
}

// The Kavo the host started runs with no argument, and no process shows the session's cookie in its arguments.
void ExtensionLaneTest::expectKavoBareAndNoCookieInAnyCommandLine() const
{
    const std::optional<pid_t> kavo = kavoOnTheBus();
    ASSERT_TRUE(kavo);
    EXPECT_EQ(TestSupport::ReadFileBytes("/proc/" + std::to_string(*kavo) + "/cmdline"),
              std::string(KAVO_PROGRAM) + '\0');
    for (const std::string& commandLine : allCommandLines())
        EXPECT_EQ(commandLine.find("extensionSid6d2e"), std::string::npos) << commandLine;
}

// With no Kavo running, the host starts it bare. A person's "Download with Kavo" on a link behind the session's cookie
// and on a link to another host: each downloads with only its own host's cookie and the page as referrer, and the
// cookie never shows in a process's arguments.
void ExtensionLaneTest::expectKavoStartedToDownloadThePickedLinks(BrowserKind kind)
{
    const std::string shownPage = nginx.httpUrl("/links.html");
    const std::string fromThePage = " referer=\"" + shownPage + "\"";
    const struct {
        std::string path;
        std::string link;
        std::string carried; // what the request carries besides
    } links[] = {
        {"gated/a.bin", nginx.httpUrl("/gated/a.bin"), "host=\"127.0.0.1\" cookie=\"" + sid + "\"" + fromThePage},
        {"open/c.bin", nginx.httpUrl("/open/c.bin", "localhost"), "host=\"localhost\" cookie=\"-\"" + fromThePage},
    };
    writeMenuPage({links[0].link, links[1].link}, {});
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_FALSE(kavoOnTheBus());
    TestSupport::BrowserSetup setup = shownSetup();
    // The Kavo the host starts shows no window.
    setup.environment = {"QT_QPA_PLATFORM=offscreen"};
    TestSupport::RealBrowser browser(kind, setup);
    browser.open(shownPage);
    ASSERT_NO_FATAL_FAILURE(waitForThePage(browser, "/links.html"));
    RealBrowsers::KavoMenu menu(display->display(), kind);

    for (std::size_t i = 0; i < std::size(links); ++i) {
        const auto& link = links[i];
        SCOPED_TRACE(link.path);
        const std::string source = nginx.putRandomFile(link.path, 300'000, 31 + i);
        ASSERT_NO_FATAL_FAILURE(pointAt(menu, i, std::size(links)));
        ASSERT_NO_FATAL_FAILURE(pick(menu, RealBrowsers::KavoItem::DownloadWithKavo));

        const std::string name = fs::path(link.path).filename().string();
        std::optional<fs::path> done;
        ASSERT_TRUE(waitFor(
            [&] {
                done = findInDownloads(name);
                return done && fs::file_size(*done) == fs::file_size(source) && !findInDownloads(name + ".kavo");
            },
            browserWait))
            << browser.diagnostics() << ::testing::PrintToString(nginx.accessLog());
        EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
        const std::vector<std::string> log = nginx.accessLog();
        const std::string request = "GET /" + link.path + " 200 ";
        const auto line =
            std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(request, 0) == 0; });
        ASSERT_NE(line, log.end()) << ::testing::PrintToString(log);
        EXPECT_NE(line->find(link.carried), std::string::npos) << *line;
    }

    ASSERT_NO_FATAL_FAILURE(expectKavoBareAndNoCookieInAnyCommandLine());
    browser.stop();
    endKavoOnTheBus();
}

TEST_F(ExtensionLaneTest,
       KavoStartedByChromiumsHostDownloadsThePickedLinksEachWithItsHostsCookieAndNoCookieInAnyCommandLine)
{
    expectKavoStartedToDownloadThePickedLinks(BrowserKind::Chromium);
}

TEST_F(ExtensionLaneTest,
       KavoStartedByFirefoxsHostDownloadsThePickedLinksEachWithItsHostsCookieAndNoCookieInAnyCommandLine)
{
    expectKavoStartedToDownloadThePickedLinks(BrowserKind::Firefox);
}

// With no Kavo running, a person's "Download all with Kavo" on a page of links behind the session's cookie and a
// link to another host. The host starts Kavo bare on the person's screen. As new downloads open the New dialog unless
// that is switched off, the person answers Kavo's windows as they show: all the page's links in one URL-list window,
// downloaded there and confirmed in one New dialog. Every link is fetched once confirmed, with its own host's cookie
// and the page as referrer, and the cookie never shows in a process's arguments.
void ExtensionLaneTest::expectKavoStartedToDownloadAllLinksThroughItsWindows(BrowserKind kind)
{
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    const std::string shownPage = nginx.httpUrl("/links.html");
    const std::string fromThePage = " referer=\"" + shownPage + "\"";
    const std::string withTheCookie = "host=\"127.0.0.1\" cookie=\"" + sid + "\"" + fromThePage;
    const struct {
        std::string path;
        std::string link;
        std::string carried; // what the request carries besides
    } links[] = {
        {"gated/a.bin", nginx.httpUrl("/gated/a.bin"), withTheCookie},
        {"gated/b.bin", nginx.httpUrl("/gated/b.bin"), withTheCookie},
        {"gated/c.bin", nginx.httpUrl("/gated/c.bin"), withTheCookie},
        {"open/d.bin", nginx.httpUrl("/open/d.bin", "localhost"), "host=\"localhost\" cookie=\"-\"" + fromThePage},
    };
    std::vector<std::string> shown;
    std::vector<std::string> sources;
    for (const auto& link : links) {
        sources.push_back(nginx.putRandomFile(link.path, 200'000, 41 + sources.size()));
        shown.push_back(link.link);
    }
    writeMenuPage(shown, {});
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_FALSE(kavoOnTheBus());
    TestSupport::RealBrowser browser(kind, shownSetup());
    browser.open(shownPage);
    ASSERT_NO_FATAL_FAILURE(waitForThePage(browser, "/links.html"));
    RealBrowsers::KavoMenu menu(display->display(), kind);
    ASSERT_NO_FATAL_FAILURE(pointAt(menu, 0, shown.size()));
    ASSERT_NO_FATAL_FAILURE(pick(menu, RealBrowsers::KavoItem::DownloadAllWithKavo));

    std::optional<pid_t> kavo;
    ASSERT_TRUE(waitFor([&] { return (kavo = kavoOnTheBus()).has_value(); }, browserWait)) << browser.diagnostics();
    const Journey::Person person(display->display());
    const auto fetched = [&](const std::vector<std::string>& log, const std::string& path) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& line) { return line.rfind("GET /" + path + " ", 0) == 0; });
    };
    const auto fetchedCount = [&] {
        const std::vector<std::string> log = nginx.accessLog();
        return std::count_if(std::begin(links), std::end(links),
                             [&](const auto& link) { return fetched(log, link.path) != log.end(); });
    };
    const auto showing = [&](const std::string& id) {
        const std::vector<Journey::ScreenWindow> windows = person.shownWindows(*kavo);
        return std::any_of(windows.begin(), windows.end(),
                           [&](const Journey::ScreenWindow& window) { return window.id == id; });
    };
    // A window whose answer changed nothing: another holds the person's input (a link that came while the URL-list
    // window runs opens the New dialog over it, where it takes no click), so the person turns to another window.
    std::set<std::string> unmoved;
    int listsAnswered = 0;
    int dialogsConfirmed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (bool confirmed = false; fetchedCount() < std::ssize(links);) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ::testing::PrintToString(nginx.accessLog());
        const std::optional<Journey::ScreenWindow> window = windowOverTheMain(person, *kavo, unmoved, 1s);
        if (!window) {
            unmoved.clear();
            continue;
        }
        const auto before = fetchedCount();
        const bool newDialog = Journey::isNewDialog(person, *window);
        if (newDialog) {
            const std::vector<std::string> log = nginx.accessLog();
            for (const auto& link : links)
                EXPECT_TRUE(confirmed || fetched(log, link.path) == log.end()) << link.path << " fetched before OK";
            Journey::clickNewDialogOk(person, *window);
            confirmed = true;
        } else {
            Journey::downloadFromListWindow(person, *window);
        }
        // The answer has taken once the window has gone, or once more links are fetched: the New dialog may show
        // the next link at once, as the same window.
        if (waitFor([&] { return !showing(window->id) || fetchedCount() > before; }, 10s)) {
            unmoved.clear();
            ++(newDialog ? dialogsConfirmed : listsAnswered);
        } else {
            unmoved.insert(window->id);
        }
    }
    EXPECT_EQ(listsAnswered, 1) << "the page's links did not come in one list";
    EXPECT_EQ(dialogsConfirmed, 1) << "a New dialog besides the list's";

    for (std::size_t i = 0; i < std::size(links); ++i) {
        const auto& link = links[i];
        SCOPED_TRACE(link.path);
        const std::string name = fs::path(link.path).filename().string();
        std::optional<fs::path> done;
        ASSERT_TRUE(waitFor(
            [&] {
                done = findInDownloads(name);
                return done && fs::file_size(*done) == fs::file_size(sources[i]) && !findInDownloads(name + ".kavo");
            },
            browserWait));
        EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(sources[i]));
        const std::vector<std::string> log = nginx.accessLog();
        const auto line = fetched(log, link.path);
        ASSERT_NE(line, log.end());
        EXPECT_EQ(line->rfind("GET /" + link.path + " 200 ", 0), 0u) << *line;
        EXPECT_NE(line->find(link.carried), std::string::npos) << *line;
    }
    ASSERT_NO_FATAL_FAILURE(expectKavoBareAndNoCookieInAnyCommandLine());
    browser.stop();
    endKavoOnTheBus();
}

TEST_F(ExtensionLaneTest, KavoStartedByChromiumsHostDownloadsAllThePagesLinksThroughItsWindowsEachWithItsHostsCookie)
{
    expectKavoStartedToDownloadAllLinksThroughItsWindows(BrowserKind::Chromium);
}

TEST_F(ExtensionLaneTest, KavoStartedByFirefoxsHostDownloadsAllThePagesLinksThroughItsWindowsEachWithItsHostsCookie)
{
    expectKavoStartedToDownloadAllLinksThroughItsWindows(BrowserKind::Firefox);
}

// With no Kavo running and the New dialog on, a person's "Download with Kavo" on a link whose escapes would read as
// another address once decoded: nothing is fetched until the person clicks OK in the dialog, and then the request is
// the link as the page gave it, with the session's cookie and the page as referrer.
void ExtensionLaneTest::expectThePickedLinkRequestedAsGivenOnceConfirmed(BrowserKind kind)
{
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    const std::string shownPage = nginx.httpUrl("/links.html");
    const std::string given = "/gated/q%3Fx.bin?sig=Ab%2Bcd%2Fef%3D";
    nginx.putRandomFile("gated/q?x.bin", 200'000, 51);
    writeMenuPage({nginx.httpUrl(given)}, {});
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_FALSE(kavoOnTheBus());
    TestSupport::RealBrowser browser(kind, shownSetup());
    browser.open(shownPage);
    ASSERT_NO_FATAL_FAILURE(waitForThePage(browser, "/links.html"));
    RealBrowsers::KavoMenu menu(display->display(), kind);
    ASSERT_NO_FATAL_FAILURE(pointAt(menu, 0, 1));
    ASSERT_NO_FATAL_FAILURE(pick(menu, RealBrowsers::KavoItem::DownloadWithKavo));

    std::optional<pid_t> kavo;
    ASSERT_TRUE(waitFor([&] { return (kavo = kavoOnTheBus()).has_value(); }, browserWait))
        << browser.diagnostics() << ::testing::PrintToString(nginx.accessLog());
    const Journey::Person person(display->display());
    const std::optional<Journey::ScreenWindow> dialog = windowOverTheMain(person, *kavo, {}, browserWait);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(Journey::isNewDialog(person, *dialog)) << person.title(*dialog);
    const auto opens = [&](const std::vector<std::string>& log) {
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.rfind("GET /gated/", 0) == 0; });
    };
    EXPECT_EQ(opens(nginx.accessLog()), 0) << "fetched before OK";
    Journey::clickNewDialogOk(person, *dialog);

    const std::string whole = "GET " + given + " 200 ";
    std::vector<std::string> log;
    ASSERT_TRUE(waitFor(
        [&] {
            log = nginx.accessLog();
            return std::any_of(log.begin(), log.end(),
                               [&](const std::string& line) { return line.rfind(whole, 0) == 0; });
        },
        browserWait))
        << ::testing::PrintToString(nginx.accessLog());
    for (const std::string& line : log) {
        if (line.rfind("GET /gated/", 0) != 0)
            continue;
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("GET " + given + " ", 0), 0u);
        EXPECT_NE(line.find(" cookie=\"" + sid + "\" referer=\"" + shownPage + "\""), std::string::npos);
    }
    browser.stop();
    endKavoOnTheBus();
}

TEST_F(ExtensionLaneTest, ChromiumsPickedLinkWithEscapesIsRequestedAsGivenOnceTheNewDialogIsConfirmed)
{
    expectThePickedLinkRequestedAsGivenOnceConfirmed(BrowserKind::Chromium);
}

TEST_F(ExtensionLaneTest, FirefoxsPickedLinkWithEscapesIsRequestedAsGivenOnceTheNewDialogIsConfirmed)
{
    expectThePickedLinkRequestedAsGivenOnceConfirmed(BrowserKind::Firefox);
}

// Chromium starts the host only for the extension the manifest names: a copy of another id is refused.
TEST_F(ExtensionLaneTest, ChromiumStartsTheHostForNoExtensionOfAnotherId)
{
    writeLinksPage(ownLink, otherLink);
    ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
    ASSERT_NO_FATAL_FAILURE(runFakeKavo());
    TestSupport::BrowserSetup setup = browserSetup(page, clicks());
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
    TestSupport::BrowserSetup setup = browserSetup(page, clicks());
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
