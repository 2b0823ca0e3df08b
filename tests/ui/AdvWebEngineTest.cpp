// The promotion window in the real browser engine on an X server of the test's own, its page served by a
// loopback nginx. Each test runs in its own process: the display and the engine's switches are chosen before
// the application. Every wait has a deadline: the engine's first start may take seconds on a busy machine.

#include "Platform/UserDefaults.h"
#include "UI/Controls/SoftwareRendering.h"
#include "UI/MainWindow/About/AdvScriptBridge.h"
#include "UI/MainWindow/About/AdvWindowController.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/ui/DesktopShell.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtNetwork/QSslConfiguration>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <string>
#include <vector>

using namespace UiTest;

namespace {

constexpr int engineLimitMs = 60000;

Platform::UserDefaults& defaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

std::string pageWithLinks(const std::string& title)
{
    return "<!DOCTYPE html><html><head><title>" + title +
           "</title></head><body>"
           "<a id='english' href='/promo-en.html'>English</a> <a id='away' href='/buy.html'>Buy</a>"
           "<script>Application.checkedDontShowAgain(1);</script></body></html>";
}

class AdvWebEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "needs a process of its own: the display and the engine are chosen before the application";
        setenv("DISPLAY", display.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.pathOf("no-session-bus")).c_str(), 1);
        // CI runs as root, where the engine's sandbox cannot start; Xvfb has no GPU.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // As the program draws.
        SoftwareRendering::choose();
        application();
        for (const char* key : {AdvScriptBridge::dontShowMirvaneAdvKey, AdvScriptBridge::dontShowAdvKey})
            defaults().removeObjectForKey(key);
        _locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German));
    }
    void TearDown() override { QLocale::setDefault(_locale); }

    AdvWindowController* makeController(const std::string& pageFormat)
    {
        AdvWindowController::Seams seams;
        seams.mirvanePageFormat = QString::fromStdString(pageFormat);
        seams.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        return new AdvWindowController(seams);
    }

    PrivateDisplay display;
    TestSupport::TempDir dir{"kavo-adv"};
    std::vector<QUrl> opened;

private:
    QLocale _locale;
};

TEST_F(AdvWebEngineTest, ThePageShowsUnderItsTitleAnswersThroughApplicationAndLeavesForTheBrowser)
{
    TestSupport::NginxPeer nginx;
    nginx.putFile("promo-de.html", pageWithLinks("Mirvane Player"));
    nginx.putFile("promo-en.html", pageWithLinks("Mirvane Player in English"));
    QPointer<AdvWindowController> controller = makeController(nginx.httpUrl("/promo-%@.html"));
    controller->checkMirvaneAdv();
    ASSERT_TRUE(waitUntil([&] { return controller && controller->window()->isVisible(); }, engineLimitMs));
    EXPECT_TRUE(controller->showed());
    EXPECT_TRUE(waitUntil([&] { return controller->window()->windowTitle() == "Mirvane Player"; }, engineLimitMs))
        << controller->window()->windowTitle().toStdString();
    // The page's script ran as the document was read, before its channel to the program was up.
    EXPECT_TRUE(
        waitUntil([] { return defaults().integerForKey(AdvScriptBridge::dontShowMirvaneAdvKey) == 1; }, engineLimitMs));
    EXPECT_TRUE(defaults().objectForKey(AdvScriptBridge::dontShowAdvKey).isAbsent());

    // The page's own script sees that one method, and no channel to the program.
    QWebEnginePage* page = controller->wView()->page();
    QString reach;
    page->runJavaScript(QStringLiteral("typeof qt + ' ' + typeof QWebChannel + ' ' + Object.keys(Application)"),
                        [&reach](const QVariant& result) { reach = result.toString(); });
    EXPECT_TRUE(waitUntil([&] { return !reach.isEmpty(); }, engineLimitMs));
    EXPECT_EQ(reach, "undefined undefined checkedDontShowAgain");

    // The English version stays in the window. Its title comes as the renderer reads its head, which may be
    // before the links below are there: the next click waits for the page to have loaded.
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [&loaded](const QWebEngineLoadingInfo& info) {
        loaded = loaded || info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    });
    page->runJavaScript(QStringLiteral("document.getElementById('english').click();"));
    ASSERT_TRUE(waitUntil(
        [&] { return controller && loaded && controller->window()->windowTitle() == "Mirvane Player in English"; },
        engineLimitMs));
    EXPECT_EQ(controller->wView()->url(), QUrl(QString::fromStdString(nginx.httpUrl("/promo-en.html"))));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(opened.empty());

    // A link elsewhere goes to the browser, and the window closes.
    page->runJavaScript(QStringLiteral("document.getElementById('away').click();"));
    EXPECT_TRUE(waitUntil([&] { return controller.isNull(); }, engineLimitMs));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QString::fromStdString(nginx.httpUrl("/buy.html")))});
    for (const std::string& line : nginx.accessLog(3))
        EXPECT_EQ(line.find("/buy.html"), std::string::npos) << line;
}

TEST_F(AdvWebEngineTest, ThePageRefusesACertificateItsProbeWasToldToTrust)
{
    TestSupport::NginxOptions options;
    options.https = true;
    options.certificate = TestSupport::ServerCertificate::UntrustedIssuer;
    TestSupport::NginxPeer nginx(options);
    nginx.putFile("promo-de.html", pageWithLinks("Mirvane Player"));
    // The probe (Qt's network stack) trusts the issuer; the browser engine does not.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile issuer(QString::fromStdString(nginx.certificates().otherCaFile()));
    ASSERT_TRUE(issuer.open(QIODevice::ReadOnly));
    tls.addCaCertificates(QSslCertificate::fromData(issuer.readAll()));
    QSslConfiguration::setDefaultConfiguration(tls);

    QPointer<AdvWindowController> controller = makeController(nginx.httpsUrl("/promo-%@.html"));
    controller->checkMirvaneAdv();
    bool shown = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = shown || (controller && controller->window()->isVisible());
            return controller.isNull();
        },
        engineLimitMs));
    EXPECT_FALSE(shown);
    // The probe's request only: the page's never got past the handshake.
    const std::vector<std::string> log = nginx.accessLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" 200 "), std::string::npos) << log[0];
    EXPECT_TRUE(defaults().objectForKey(AdvScriptBridge::dontShowMirvaneAdvKey).isAbsent());
}

} // namespace
