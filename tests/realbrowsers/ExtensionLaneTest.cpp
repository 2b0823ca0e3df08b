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

#include <algorithm>
#include <filesystem>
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

// The start page waits before it goes on, so that the extension's scripts are in place when the links load.
TestSupport::NginxOptions linkPages()
{
    TestSupport::NginxOptions options;
    options.extraConfig =
        "location = /links.html { add_header Set-Cookie \"" + sid + "; HttpOnly; Max-Age=86400; Path=/\"; }";
    return options;
}

std::string encoded(const std::string& text)
{
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Stands in for the menu's clicks: a click on each link, then "all links", as the menu reports them.
constexpr const char* clicks = R"js('use strict';
const linkOf = (id) => document.getElementById(id).href;
for (const info of [
  { menuItemId: 'downloadWithKavo', linkUrl: linkOf('own'), pageUrl: location.href, frameId: 0 },
  { menuItemId: 'downloadWithKavo', linkUrl: linkOf('other'), pageUrl: location.href, frameId: 0 },
  { menuItemId: 'downloadAllWithKavo', pageUrl: location.href, frameId: 0 },
]) {
  chrome.runtime.sendMessage({ testClick: info });
}
)js";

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
        nginx.putFile("start.html", "<html><head><meta http-equiv=\"refresh\" content=\"3;url=/links.html\"></head>"
                                    "<body>starting</body></html>");
        nginx.putFile("links.html", "<html><body>\n"
                                    "<a id=\"own\" href=\"" +
                                        ownLink +
                                        "\">own</a>\n"
                                        "<a href=\"" +
                                        ftpLink +
                                        "\">ftp</a>\n"
                                        "<a href=\"javascript:void(0)\">script</a>\n"
                                        "<a href=\"mailto:someone@kavo.test\">mail</a>\n"
                                        "<a id=\"other\" href=\"" +
                                        otherLink +
                                        "\">other</a>\n"
                                        "</body></html>\n");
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

    // The shipped extension with the clicking content script for the test's pages.
    std::string extensionCopy() const
    {
        const std::string folder = extension.makeDir("webextension");
        fs::copy(KAVO_SOURCE_DIR "/SafariExtension/webextension", folder, fs::copy_options::recursive);
        extension.writeFile("webextension/clicks.js", clicks);
        extension.writeFile("webextension/background.js",
                            TestSupport::ReadFileBytes(folder + "/background.js") + clickReceiver);
        QJsonObject manifest =
            QJsonDocument::fromJson(QByteArray::fromStdString(TestSupport::ReadFileBytes(folder + "/manifest.json")))
                .object();
        QJsonArray scripts = manifest.value("content_scripts").toArray();
        scripts.append(QJsonObject{{"matches", QJsonArray{"http://www.kavo.test/links.html"}},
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

    void expectTheClickedLinks(BrowserKind kind)
    {
        ASSERT_NO_FATAL_FAILURE(writeManifestsWithKavo());
        ASSERT_NO_FATAL_FAILURE(runFakeKavo());
        TestSupport::BrowserSetup setup;
        setup.home = home.path();
        setup.busAddress = bus.address();
        setup.proxyPort = nginx.httpPort();
        setup.extension = extensionCopy();
        setup.geckoId = "kavo3@tarvex.com";
        TestSupport::RealBrowser browser(kind, setup);
        browser.open("http://www.kavo.test/start.html");

        // The three clicks each start the host once, in no fixed order.
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return opened.size() >= 3; }, 50s))
            << browser.diagnostics() << ::testing::PrintToString(opened);
        browser.stop();
        const std::string referrer = "&browser=Safari&referrer=" + encoded(page);
        std::vector<std::string> expected = {
            "openinkavoquon://downloadWithKavo?url=" + encoded(ownLink) + referrer + "&cookie=" + encoded(sid),
            "openinkavoquon://downloadWithKavo?url=" + encoded(otherLink) + referrer + "&cookie=",
            "openinkavoquon://downloadAllWithKavo?urlsCount=3&urls=" +
                encoded(ownLink + "||" + ftpLink + "||" + otherLink) + referrer + "&cookie=",
        };
        std::sort(expected.begin(), expected.end());
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(opened, expected);
    }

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

} // namespace
