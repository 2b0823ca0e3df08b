// Cookies that real browsers keep, read by Kavo: Firefox and Chromium (both of its keys) visit pages that set
// host-only, path and domain cookies; the readers answer exactly what each browser would send; the built Kavo
// then downloads, with them, locations that refuse requests without them, across a redirect to another host,
// and leaves no cookie value in clear under the home.
// GLib's headers before Qt's: Qt's "signals" keyword breaks them.
#include "platform/KeyringSession.h"

#include "app/ProgramFixture.h"

#include "UI/Intake/Browsers/RVBrowserHelper.h"
#include "support/NginxPeer.h"
#include "support/PrivateBus.h"
#include "support/RealBrowser.h"
#include "support/TestData.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::BrowserKind;

constexpr int firefoxIndex = 1;
constexpr int chromiumIndex = 3;

// Distinct values, so that a search of the home finds them wherever they were written.
const std::string sid = "sid=sidValue4f2a";
const std::string pref = "pref=prefValue9d1c";
const std::string dom = "dom=domValue3b7e";
const std::string gate = "gate=gateValue81e0";
const std::string lh = "lh=lhValue5c93";

// www.kavo.test sets an HttpOnly persistent cookie, one for /files and one for the whole kavo.test, then
// redirects to 127.0.0.1 and on to localhost, each setting a cookie of its own. Each gated location refuses a
// request without its host's cookie, and one carrying the other host's.
TestSupport::NginxOptions cookiePages()
{
    TestSupport::NginxOptions options;
    options.logCookies = true;
    options.extraConfig =
        "location = /set {\n"
        "  add_header Set-Cookie \"" +
        sid +
        "; HttpOnly; Max-Age=86400; Path=/\" always;\n"
        "  add_header Set-Cookie \"" +
        pref +
        "; Path=/files; Max-Age=86400\" always;\n"
        "  add_header Set-Cookie \"" +
        dom +
        "; Domain=kavo.test; Path=/; Max-Age=86400\" always;\n"
        "  return 302 http://127.0.0.1:@HTTP_PORT@/gate; }\n"
        "location = /gate {\n"
        "  add_header Set-Cookie \"" +
        gate +
        "; HttpOnly; Max-Age=86400; Path=/\" always;\n"
        "  return 302 http://localhost:@HTTP_PORT@/lh; }\n"
        "location = /lh {\n"
        "  add_header Set-Cookie \"" +
        lh +
        "; HttpOnly; Max-Age=86400; Path=/\" always;\n"
        "  default_type text/html; return 200 \"<html><body>cookies set</body></html>\"; }\n"
        "location /gated/ { if ($cookie_gate != \"gateValue81e0\") { return 403; } if ($cookie_lh) { return 409; } }\n"
        "location = /hop/b.bin { if ($cookie_gate != \"gateValue81e0\") { return 403; }\n"
        "  return 302 http://localhost:@HTTP_PORT@/lhgated/b.bin; }\n"
        "location /lhgated/ { if ($cookie_lh != \"lhValue5c93\") { return 403; } if ($cookie_gate) { return 409; } }";
    return options;
}

class BrowserCookiesTest : public AppTests::ProgramFixture {
protected:
    BrowserCookiesTest()
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        // Addresses are added without the new-download dialog.
        KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow");
    }

    TestSupport::BrowserSetup setup(const std::string& busAddress) const
    {
        TestSupport::BrowserSetup made;
        made.home = home.path();
        made.busAddress = busAddress;
        made.proxyPort = nginx.httpPort();
        return made;
    }

    // A reader of the home's browsers, made afresh.
    static std::optional<std::string> cookies(const std::string& url, int browser)
    {
        RVBrowserHelper helper(RVBrowserHelper::Environment::real());
        helper.initBrowsers();
        return helper.getCookiesWithUrlWithBrowser(QUrl(QString::fromStdString(url)), browser);
    }

    // "" when the browser keeps no cookie for the address.
    struct Answer {
        std::string url;
        std::string cookies;
    };
    std::vector<Answer> expectedAnswers() const
    {
        return {
            {"http://www.kavo.test/files/a.bin", dom + "; " + pref + "; " + sid + "; "},
            {"http://www.kavo.test/filesystem", dom + "; " + sid + "; "},
            {"http://www.kavo.test/", dom + "; " + sid + "; "},
            {"https://www.kavo.test/files/", dom + "; " + pref + "; " + sid + "; "},
            {"http://other.kavo.test/files/a.bin", dom + "; "},
            {"http://kavo.test/", dom + "; "},
            {"http://kavo.test.example/", ""},
            {"http://notkavo.test/", ""},
            {nginx.httpUrl("/gated/a.bin"), gate + "; "},
            {nginx.httpUrl("/", "localhost"), lh + "; "},
            {"http://127.0.0.2/", ""},
        };
    }
    void expectAnswers(int browser) const
    {
        for (const Answer& answer : expectedAnswers()) {
            SCOPED_TRACE(answer.url);
            EXPECT_EQ(cookies(answer.url, browser), std::optional<std::string>(answer.cookies));
        }
    }
    // The same answers from a reader made earlier.
    void expectAnswers(RVBrowserHelper& helper, int browser) const
    {
        for (const Answer& answer : expectedAnswers()) {
            SCOPED_TRACE(answer.url);
            EXPECT_EQ(helper.getCookiesWithUrlWithBrowser(QUrl(QString::fromStdString(answer.url)), browser),
                      std::optional<std::string>(answer.cookies));
        }
    }

    // The built Kavo, silent, downloads a gated location and one reached by a redirect to another host.
    void downloadWithKavo()
    {
        fs::create_directories(nginx.docroot() + "/gated");
        fs::create_directories(nginx.docroot() + "/lhgated");
        const std::string a = nginx.putRandomFile("gated/a.bin", 300'000, 21);
        const std::string b = nginx.putRandomFile("lhgated/b.bin", 200'000, 22);
        const size_t browserRequests = nginx.accessLog().size();
        AppTests::KavoProcess kavo({nginx.httpUrl("/gated/a.bin"), nginx.httpUrl("/hop/b.bin")});
        for (const auto& [name, source] : {std::pair{"a.bin", a}, std::pair{"b.bin", b}}) {
            SCOPED_TRACE(name);
            std::optional<fs::path> done;
            ASSERT_TRUE(waitFor(
                [&] {
                    done = findInDownloads(name);
                    return done && fs::file_size(*done) == fs::file_size(source) &&
                           !findInDownloads(std::string(name) + ".kavo");
                },
                TestSupport::RealBrowser::waitLimit))
                << TestSupport::ReadFileBytes(logFile().string());
            EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
        }
        quit(kavo);

        // Each request carried its own host's cookie and nothing else.
        std::vector<std::string> kavoRequests = nginx.accessLog();
        kavoRequests.erase(kavoRequests.begin(), kavoRequests.begin() + std::ptrdiff_t(browserRequests));
        const struct {
            std::string request;
            std::string host;
            std::string cookie;
        } expected[] = {{"GET /gated/a.bin 200", "127.0.0.1", gate},
                        {"GET /hop/b.bin 302", "127.0.0.1", gate},
                        {"GET /lhgated/b.bin 200", "localhost", lh}};
        for (const auto& request : expected) {
            SCOPED_TRACE(request.request);
            const auto line = std::find_if(kavoRequests.begin(), kavoRequests.end(), [&](const std::string& l) {
                return l.rfind(request.request + " ", 0) == 0;
            });
            ASSERT_NE(line, kavoRequests.end()) << ::testing::PrintToString(kavoRequests);
            EXPECT_NE(line->find(" host=\"" + request.host + "\" cookie=\"" + request.cookie + "\""), std::string::npos)
                << *line;
        }
        for (const std::string& line : kavoRequests) {
            EXPECT_EQ(line.find(" 403 "), std::string::npos) << line;
            EXPECT_EQ(line.find(" 409 "), std::string::npos) << line;
        }
    }

    // No cookie value in clear anywhere under the home but the browsers' own folders (Kavo's log and store
    // included).
    void expectNoValueInClear() const
    {
        const std::vector<fs::path> browsersOwn = {home.pathOf(".config/chromium"), home.pathOf(".config/mozilla"),
                                                   home.pathOf(".cache/chromium"), home.pathOf(".cache/mozilla")};
        size_t searched = 0;
        for (auto it = fs::recursive_directory_iterator(home.path()); it != fs::end(it); ++it) {
            if (std::find(browsersOwn.begin(), browsersOwn.end(), it->path()) != browsersOwn.end()) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file())
                continue;
            ++searched;
            const std::string bytes = TestSupport::ReadFileBytes(it->path().string());
            for (const std::string& cookie : {sid, pref, dom, gate, lh}) {
                const std::string value = cookie.substr(cookie.find('=') + 1);
                EXPECT_EQ(bytes.find(value), std::string::npos) << value << " in " << it->path();
            }
        }
        EXPECT_TRUE(fs::exists(logFile()));
        EXPECT_GT(searched, 0u);
    }

    TestSupport::PrivateBus bus;
    TestSupport::NginxPeer nginx{cookiePages()};
};

TEST_F(BrowserCookiesTest, FirefoxsCookiesAreReadWhileItRunsAndAfterAndKavoDownloadsWithThem)
{
    TestSupport::RealBrowser firefox(BrowserKind::Firefox, setup(bus.address()));
    firefox.open("http://www.kavo.test/set");
    // Firefox writes its cookies soon after the load, into the database's write-ahead log while it runs.
    ASSERT_TRUE(waitFor([&] { return cookies(nginx.httpUrl("/", "localhost"), firefoxIndex) == lh + "; "; },
                        TestSupport::RealBrowser::waitLimit))
        << firefox.diagnostics() << ::testing::PrintToString(nginx.accessLog());
    {
        SCOPED_TRACE("while Firefox runs");
        expectAnswers(firefoxIndex);
    }
    firefox.stop();
    {
        SCOPED_TRACE("after Firefox ended");
        expectAnswers(firefoxIndex);
    }
    EXPECT_EQ(cookies("http://www.kavo.test/", chromiumIndex).value_or(""), "");
    downloadWithKavo();
    expectNoValueInClear();
}

TEST_F(BrowserCookiesTest, ChromiumsV10CookiesAreDecipheredAndKavoDownloadsWithThem)
{
    TestSupport::RealBrowser chromium(BrowserKind::Chromium, setup(bus.address()));
    chromium.open("http://www.kavo.test/set", true);
    // Chromium writes its cookies in batches, or on its way out.
    ASSERT_TRUE(chromium.waitForExit(std::chrono::seconds(TestSupport::RealBrowser::secondsPerRun)))
        << chromium.diagnostics();
    expectAnswers(chromiumIndex);
    EXPECT_EQ(cookies("http://www.kavo.test/", firefoxIndex).value_or(""), "");
    downloadWithKavo();
    expectNoValueInClear();
}

TEST_F(BrowserCookiesTest, ChromiumsV11CookiesAreDecipheredWithTheKeyringsPassword)
{
    // The keyring's session bus; the test's readers reach it too.
    ASSERT_TRUE(KeyringSession::shared().running()) << KeyringSession::shared().error();
    TestSupport::BrowserSetup keyring = setup(KeyringSession::shared().address());
    keyring.passwordStore = "gnome-libsecret";
    TestSupport::RealBrowser chromium(BrowserKind::Chromium, keyring);
    chromium.open("http://www.kavo.test/set", true);
    ASSERT_TRUE(chromium.waitForExit(std::chrono::seconds(TestSupport::RealBrowser::secondsPerRun)))
        << chromium.diagnostics();
    const std::string database = TestSupport::ReadFileBytes(chromium.profile() + "/Default/Cookies");
    ASSERT_NE(database.find("v11"), std::string::npos) << "Chromium did not take its key from the keyring";
    expectAnswers(chromiumIndex);
}

// Chromium run for the first time after Kavo started, in a profile other than "Default": the reader made before
// the run finds the profile that Chromium's "Local State" names as last used.
TEST_F(BrowserCookiesTest, ChromiumsLastUsedProfileIsReadWhenItFirstRunsAfterLaunch)
{
    RVBrowserHelper helper(RVBrowserHelper::Environment::real());
    helper.initBrowsers();
    EXPECT_EQ(helper.getCookiesWithUrlWithBrowser(QUrl("http://www.kavo.test/"), chromiumIndex).value_or(""), "");

    TestSupport::BrowserSetup profile = setup(bus.address());
    profile.chromiumArguments = {"--profile-directory=Profile 1"};
    TestSupport::RealBrowser chromium(BrowserKind::Chromium, profile);
    chromium.open("http://www.kavo.test/set", true);
    ASSERT_TRUE(chromium.waitForExit(std::chrono::seconds(TestSupport::RealBrowser::secondsPerRun)))
        << chromium.diagnostics();
    ASSERT_TRUE(fs::exists(chromium.profile() + "/Profile 1/Cookies"));
    ASSERT_FALSE(fs::exists(chromium.profile() + "/Default/Cookies"));
    expectAnswers(helper, chromiumIndex);
}

} // namespace
