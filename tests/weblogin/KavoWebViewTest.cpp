// The web-login window in the real browser engine, its pages served by a loopback nginx. Each test runs in
// its own process: the engine's switches are chosen before the application. Every wait has a deadline: the
// engine's first start may take seconds on a busy machine.

#include "UI/Intake/WebLogin/KavoWebView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/SoftwareRendering.h"
#include "support/NginxPeer.h"
#include "support/ui/UiFixture.h"

#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

using namespace UiTest;

namespace {

// Deadline for every wait that depends on a page loading. The one wait that only needs the window
// to be visible uses the default of waitUntil instead.
constexpr int engineLimitMs = 60000;

class KavoWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp but TearDown still runs, so TearDown has to cope with a
        // window that was never made.
        if (QCoreApplication::instance())
            GTEST_SKIP() << "needs a process of its own: the engine is set up before the application";
        // The engine's sandbox cannot start as root; the offscreen platform has no GPU.
        if (geteuid() == 0)
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        // The last argument replaces a value inherited from the environment. Both the variables
        // and the attribute below must be in place before application() is called.
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // As the program draws.
        SoftwareRendering::choose();
        application();
        // Set before the window exists, so that alerts it raises land in alerts.shown, where a
        // test can count them.
        AlertPresenter::setShared(&alerts);
        window = std::make_unique<KavoWebView>(cookies);
    }
    void TearDown() override
    {
        // The callback from openAndSettle writes to answered and answer, which are declared after
        // window and would be destroyed before it. Resetting here ends the window while they are
        // still alive.
        window.reset();
        // The presenter is a member of this fixture, so the shared pointer must be cleared before
        // the fixture goes.
        AlertPresenter::setShared(nullptr);
    }

    // Opens the address and waits until Save is offered.
    bool openAndSettle(const std::string& address)
    {
        // An empty answer alone could mean that nothing was reported yet or that the window ended
        // without a result; answered tells the two apart.
        window->open(QString::fromStdString(address), [this](std::optional<WebLoginCredentials> result) {
            answered = true;
            answer = std::move(result);
        });
        return waitUntil([&] { return window->btnComplete()->isEnabled(); }, engineLimitMs);
    }

    FakeAlertPresenter alerts;
    // Declared before window, which is built on it, and read directly by tests to check the jar
    // beside what Save returns.
    WebLoginCookies cookies;
    std::unique_ptr<KavoWebView> window;
    bool answered = false;
    std::optional<WebLoginCredentials> answer;
};

TEST_F(KavoWebViewTest, SaveHandsBackTheCookiesTheSignInPageSetForItsAddressOnly)
{
    TestSupport::NginxOptions options;
    // HttpOnly hides sid from page scripts, so finding it in the result shows that the cookies do
    // not come from document.cookie. Its 3600 seconds are the shorter of the two lifetimes.
    options.extraConfig = "location = /login.html { add_header Set-Cookie \"sid=s3cr3t; Path=/; Max-Age=3600; "
                          "HttpOnly\"; }\n"
                          "location = /elsewhere.html { add_header Set-Cookie \"other=elsewhere; Path=/\"; }\n";
    TestSupport::NginxPeer nginx(options);
    nginx.putFile("login.html", "<!DOCTYPE html><html><body><script>"
                                "document.cookie = 'js=from-script; path=/; max-age=7200';"
                                "</script>Sign in</body></html>");
    nginx.putFile("elsewhere.html", "<!DOCTYPE html><html><body>Signed in elsewhere</body></html>");
    const std::string address = nginx.httpUrl("/login.html");

    ASSERT_TRUE(openAndSettle(address));
    EXPECT_FALSE(window->helpView()->isVisible());
    // Signing in moves the page to another host, which sets its own cookie; Save still offers the address.
    const QUrl elsewhere(QString::fromStdString(nginx.httpUrl("/elsewhere.html", "localhost")));
    // Cookies are kept apart by host and not by port, so the same server under the name localhost
    // is enough to make this a foreign page.
    window->webView()->page()->runJavaScript(QStringLiteral("location.href = '%1';").arg(elsewhere.toString()));
    // Save is already enabled and says nothing about the second page, so the wait is for its
    // cookie to reach the jar.
    ASSERT_TRUE(waitUntil([&] { return cookies.sharedStorage(elsewhere).has_value(); }, engineLimitMs));
    EXPECT_TRUE(window->btnComplete()->isEnabled());

    window->btnComplete()->click();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer);
    // The order of the pairs is not part of the check, so they are sorted first. An exact list
    // also proves that the cookie called other was left out.
    QStringList pairs = answer->cookie.split(QStringLiteral("; "));
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{"js=from-script", "sid=s3cr3t"}));
    EXPECT_EQ(answer->url.toStdString(), address);
    ASSERT_TRUE(answer->expiresDate);
    // The limit of 3700 seconds lies between the lifetimes of sid (3600) and js (7200), so it
    // holds only if the earlier expiry was chosen, with 100 seconds to spare.
    EXPECT_LT(*answer->expiresDate, QDateTime::currentDateTimeUtc().addSecs(3700));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(window->isVisible());

    // The browser helper's last source answers the same cookies for the address.
    const std::optional<std::string> shared = cookies.sharedStorage(QUrl(QString::fromStdString(address)));
    ASSERT_TRUE(shared);
    // Here each pair ends with "; ", the last one too, unlike the credentials text, where the
    // separator stands only between pairs.
    EXPECT_NE(shared->find("sid=s3cr3t; "), std::string::npos) << *shared;
    EXPECT_NE(shared->find("js=from-script; "), std::string::npos) << *shared;
    EXPECT_EQ(shared->find("other"), std::string::npos) << *shared;
}

TEST_F(KavoWebViewTest, SaveWithNothingCapturedTellsTheUserAndKeepsTheWindowOpen)
{
    TestSupport::NginxPeer nginx;
    nginx.putFile("plain.html", "<!DOCTYPE html><html><body>No cookies here</body></html>");
    ASSERT_TRUE(openAndSettle(nginx.httpUrl("/plain.html")));

    window->btnComplete()->click();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].request.messageText, Localized::text("lblNoCookiesCaptured"));
    // A refused Save must not use up the callback: it is still owed an answer, which the close
    // below delivers as an empty one.
    EXPECT_FALSE(answered);
    EXPECT_TRUE(window->isVisible());

    // Closing gives no result.
    window->close();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer);
}

TEST_F(KavoWebViewTest, CancelEscapeClosingAndAnotherOpeningEachAnswerWithoutAResult)
{
    struct Case {
        const char* name;
        std::function<void(KavoWebView&)> end;
    };
    const Case cases[] = {
        {"Cancel", [](KavoWebView& w) { w.findChild<QPushButton*>("btnCancel")->click(); }},
        {"Escape", [](KavoWebView& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"closed", [](KavoWebView& w) { w.close(); }},
        {"opened again", [](KavoWebView& w) { w.open(QString(), [](std::optional<WebLoginCredentials>) {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answers = 0;
        // Starts with a value, so the later check passes only if the callback really delivered an
        // empty result.
        std::optional<WebLoginCredentials> result = WebLoginCredentials{};
        window->open(QString(), [&](std::optional<WebLoginCredentials> given) {
            ++answers;
            result = std::move(given);
        });
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
        c.end(*window);
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(result);
        // For the first three cases the window has already ended, and for the last this closes the
        // second opening, which has its own callback. Either way the first callback must stay at
        // one answer.
        window->close();
        EXPECT_EQ(answers, 1);
    }
}

TEST_F(KavoWebViewTest, AnUntrustedHttpsPageLoadsNothing)
{
    TestSupport::NginxOptions options;
    options.https = true;
    options.certificate = TestSupport::ServerCertificate::UntrustedIssuer;
    options.extraConfig = "location = /login.html { add_header Set-Cookie \"sid=s3cr3t; Path=/\"; }\n";
    TestSupport::NginxPeer nginx(options);
    nginx.putFile("login.html", "<!DOCTYPE html><html><body>Sign in</body></html>");
    const std::string address = nginx.httpsUrl("/login.html");

    std::optional<bool> loaded;
    // Connected before open so the first finish cannot be missed. Later finishes are ignored, so
    // they cannot overwrite the outcome of the requested address.
    QObject::connect(window->webView()->page(), &QWebEnginePage::loadFinished, [&](bool ok) {
        if (!loaded)
            loaded = ok;
    });
    window->open(QString::fromStdString(address), [](std::optional<WebLoginCredentials>) {});
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, engineLimitMs));
    EXPECT_FALSE(*loaded);
    EXPECT_FALSE(window->btnComplete()->isEnabled());
    // The handshake fails before any HTTP request is sent, so the server logs nothing and its
    // Set-Cookie header never goes out.
    EXPECT_TRUE(nginx.accessLog().empty());
    EXPECT_FALSE(cookies.sharedStorage(QUrl(QString::fromStdString(address))));
}

} // namespace
