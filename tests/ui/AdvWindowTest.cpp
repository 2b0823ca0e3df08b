// The promotion window without a browser engine: where its page may go, the one method its script reaches,
// which completed download asks for it, and the probe that keeps the page out unless its address answers 200
// over a trusted connection.

#include "MainWindowFixture.h"

#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/About/AdvNavigation.h"
#include "UI/MainWindow/About/AdvScriptBridge.h"
#include "UI/MainWindow/About/AdvWindowController.h"
#include "UI/MainWindow/About/MirvanePromotion.h"
#include "support/FreePort.h"
#include "support/NginxPeer.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <string>
#include <vector>

using namespace UiTest;

namespace {

// Takes the promotion apart and checks each piece without a page being drawn: the address rules in
// AdvNavigation, the bridge the page's script calls, the gate that counts completed downloads, and
// the controller with its probe. The bridge and the gate never meet directly; they share the
// "don't show" keys in the standard user defaults, one writing what the other reads. Those
// defaults belong to the whole process, so a test must start from keys it has cleared or set
// itself. The last test runs whole controllers against a local nginx and judges them by what
// reaches its log and by whether they go away.
Platform::UserDefaults& standardDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

class AdvWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Removed rather than set to 0, so that a test can tell a key nobody wrote from one that
        // was written; the untouched key's isAbsent check depends on that.
        for (const char* key : {AdvScriptBridge::dontShowMirvaneAdvKey, AdvScriptBridge::dontShowAdvKey})
            standardDefaults().removeObjectForKey(key);
    }
};

TEST_F(AdvWindowTest, ThePageStaysOnItsOwnLanguageVersionsAndOnlyWebAddressesLeaveForTheBrowser)
{
    using AdvNavigation::Decision;
    const QString format = QStringLiteral("https://www.example.com/promo/%@.html");
    const struct {
        const char* target;
        const char* language;
        Decision expected;
    } cases[] = {
        {"https://www.example.com/promo/de.html", "de", Decision::Stay},
        {"https://www.example.com/promo/en.html", "de", Decision::Stay},
        {"https://www.example.com/promo/fr.html", "de", Decision::OpenInBrowser},
        {"https://www.example.com/promo/de.html#buy", "de", Decision::OpenInBrowser},
        {"http://www.example.com/promo/de.html", "de", Decision::OpenInBrowser},
        {"https://www.example.com/buy", "en", Decision::OpenInBrowser},
        {"HTTP://shop.example.com/", "en", Decision::OpenInBrowser},
        {"file:///etc/passwd", "en", Decision::Drop},
        {"openinkavo3://add?url=http://example.com/x.zip", "en", Decision::Drop},
        {"javascript:alert(1)", "en", Decision::Drop},
        {"mailto:someone@example.com", "en", Decision::Drop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " in " + c.language);
        EXPECT_EQ(AdvNavigation::decide(QUrl(QString::fromUtf8(c.target)), format, QString::fromUtf8(c.language)),
                  c.expected);
    }
    // Without a page format nothing is the page.
    EXPECT_EQ(AdvNavigation::decide(QUrl("https://www.example.com/promo/en.html"), QString(), "en"),
              Decision::OpenInBrowser);
    // An empty address means there is no page. A file address is turned down although its format
    // has a place for the language.
    EXPECT_TRUE(AdvNavigation::pageAddress(QString(), "en").isEmpty());
    EXPECT_TRUE(AdvNavigation::pageAddress("file:///tmp/%@.html", "en").isEmpty());
}

TEST_F(AdvWindowTest, TheCompiledInPageFormatsNameALanguageVersionOnTheMakersSite)
{
    const AdvWindowController::Seams seams = AdvWindowController::defaultSeams();
    for (const QString& format : {seams.mirvanePageFormat, seams.ownPageFormat}) {
        SCOPED_TRACE(format.toStdString());
        // A language other than English shows that the placeholder is really filled in; a format
        // with a fixed en.html would fail the path check below.
        const QUrl page = AdvNavigation::pageAddress(format, "ja");
        EXPECT_EQ(page.scheme(), "https");
        EXPECT_TRUE(page.path().endsWith("/ja.html")) << page.toString().toStdString();
    }
    // Two equal formats would pass every check in the loop and still show one page for both
    // products.
    EXPECT_NE(seams.mirvanePageFormat, seams.ownPageFormat);
}

TEST_F(AdvWindowTest, TheScriptsAnswerIsStoredUnderTheKeyOfThePageShown)
{
    for (const bool isMirvane : {true, false}) {
        SCOPED_TRACE(isMirvane ? "the other product's page" : "the own page");
        // The first round leaves a 1 under the other product's key. In the second round that key
        // is the untouched one, and its check would fail without this.
        for (const char* key : {AdvScriptBridge::dontShowMirvaneAdvKey, AdvScriptBridge::dontShowAdvKey})
            standardDefaults().removeObjectForKey(key);
        // The bridge is not told the page as a value; it gets a function to ask which of the two
        // is shown, and picks the key by the answer.
        AdvScriptBridge bridge([isMirvane] { return isMirvane; });
        // Called by name through the meta-object, so the test fails if the method stops being
        // invokable. A plain C++ call would not notice.
        QMetaObject::invokeMethod(&bridge, "checkedDontShowAgain", Q_ARG(int, 1));
        const char* written = isMirvane ? AdvScriptBridge::dontShowMirvaneAdvKey : AdvScriptBridge::dontShowAdvKey;
        const char* untouched = isMirvane ? AdvScriptBridge::dontShowAdvKey : AdvScriptBridge::dontShowMirvaneAdvKey;
        EXPECT_EQ(standardDefaults().integerForKey(written), 1);
        EXPECT_TRUE(standardDefaults().objectForKey(untouched).isAbsent());
        // Stored on disk at once: the program may end by a signal.
        Platform::UserDefaults reread(standardDefaults().file());
        EXPECT_EQ(reread.integerForKey(written), 1);
    }
}

TEST_F(AdvWindowTest, TheScriptReachesOneMethodOnly)
{
    AdvScriptBridge bridge([] { return true; });
    const QMetaObject* meta = bridge.metaObject();
    std::vector<std::string> callable;
    // Starts past the methods inherited from QObject, such as deleteLater. Signals count as public
    // in the meta-object, so a signal added to the bridge would show up in this list as well.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).access() == QMetaMethod::Public)
            callable.push_back(meta->method(i).methodSignature().toStdString());
    EXPECT_EQ(callable, std::vector<std::string>{"checkedDontShowAgain(int)"});
    // The offset is the number of inherited properties. A count equal to it means that the bridge
    // adds none of its own.
    EXPECT_EQ(meta->propertyCount(), meta->propertyOffset());
}

class PromotionTest : public AdvWindowTest {
protected:
    void SetUp() override
    {
        AdvWindowTest::SetUp();
        store = TestSupport::openTaskStore(dir);
        // A fatal failure in SetUp keeps googletest from running the test's body, so completedTask
        // can use the store without checking it.
        ASSERT_TRUE(store);
    }

    // Every task is an RVUrl record whatever its type says; the type is only a value set on it.
    // The uids count up from 1, so no two tasks of a test share one.
    RVTask::Ptr completedTask(int type, const std::string& name)
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uint32_t(++uids));
        task->setTypeValue(type);
        task->setStateValue(9);
        // No file is created at this path: the cases differ by the name alone, not by any content.
        task->setTargetFilePath(dir.pathOf(name));
        return task;
    }

    TestSupport::TempDir dir{"kavo-promotion"};
    // Declared after the folder and so destroyed before it: the store lets go of its file while
    // the folder still exists.
    std::shared_ptr<Platform::ObjectContext> store;
    int uids = 0;
};

TEST_F(PromotionTest, OnlyTheRunsFirstCompletionCountsAndOnlyAVideoUrlTaskOpensThePage)
{
    // The first completion uses up the run's one chance whether or not it fits. With notes.zip
    // first, the clip.mp4 after it opens nothing, and with two videos only the first counts, which
    // gives 1 and not 2. The name "mp4" has no dot and so no extension.
    const struct {
        const char* name;
        std::vector<std::pair<int, const char*>> completions; // task type, file name
        int dontShow;
        bool launched;
        int expectedOpenings;
    } cases[] = {
        {"a video first", {{0, "clip.mp4"}, {0, "next.mkv"}}, 0, false, 1},
        {"another file first", {{0, "notes.zip"}, {0, "clip.mp4"}}, 0, false, 0},
        {"a torrent's video first", {{1, "clip.mp4"}, {0, "clip.avi"}}, 0, false, 0},
        {"a file without an extension", {{0, "mp4"}}, 0, false, 0},
        {"asked not to show", {{0, "clip.mp4"}}, 1, false, 0},
        {"after launch", {{0, "clip.mp4"}}, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in each round: the 1 of "asked not to show", if left in place, would keep "after
        // launch" at 0 openings for the wrong reason.
        standardDefaults().setObject(Platform::Value(int64_t(c.dontShow)), AdvScriptBridge::dontShowMirvaneAdvKey);
        int openings = 0;
        // A new object for each case stands for a new run, since whether the promotion was
        // considered is remembered in the object.
        MirvanePromotion promotion([&openings] { ++openings; });
        if (c.launched)
            promotion.setMirvaneAdvConsidered();
        for (const auto& [type, name] : c.completions)
            promotion.showMirvaneAdv(*completedTask(type, name));
        EXPECT_EQ(openings, c.expectedOpenings);
    }
}

TEST_F(PromotionTest, AnAnswerOfDontShowLeavesTheRunsFirstVideoForLater)
{
    standardDefaults().setObject(Platform::Value(int64_t(1)), AdvScriptBridge::dontShowMirvaneAdvKey);
    int openings = 0;
    MirvanePromotion promotion([&openings] { ++openings; });
    promotion.showMirvaneAdv(*completedTask(0, "clip.mp4"));
    // The stored answer keeps the page away without using up the chance, unlike a file that is no
    // video. So the clip.mov below, completed after the answer went back to 0, still opens the
    // page.
    EXPECT_FALSE(promotion.isMirvaneAdvConsidered());
    standardDefaults().setObject(Platform::Value(int64_t(0)), AdvScriptBridge::dontShowMirvaneAdvKey);
    promotion.showMirvaneAdv(*completedTask(0, "clip.mov"));
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(promotion.isMirvaneAdvConsidered());
}

using PromotionAfterLaunchTest = MainWindowTests::MainWindowFixture;

TEST_F(PromotionAfterLaunchTest, NoDownloadOfARunBringsUpThePromotion)
{
    launchWithWindow();
    // With 0 stored, the user's answer cannot be what keeps the page away, which leaves the launch
    // as the reason.
    standardDefaults().setObject(Platform::Value(int64_t(0)), AdvScriptBridge::dontShowMirvaneAdvKey);
    const std::optional<uint32_t> uid = addTask({{"url", "http://127.0.0.1/clip.mp4"}});
    ASSERT_TRUE(uid);
    const RVTask::Ptr task = face().tasker()->taskWithUID(*uid);
    ASSERT_TRUE(task);
    // The name has to be a video's, or the promotion would stay away for that reason and the test
    // would prove nothing.
    ASSERT_EQ(task->targetFileName(), "clip.mp4");
    const qsizetype windows = QApplication::topLevelWidgets().size();
    controller->showMirvaneAdv(task);
    // Gives calls queued by showMirvaneAdv their turn, so that a window opened late is counted
    // too.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

// Each controller is left to go on its own; none may show its window or ask for the page.
TEST_F(AdvWindowTest, NoPageWithoutAnAddressAnAnswerOf200OrATrustedCertificate)
{
    TestSupport::NginxOptions options;
    options.https = true;
    options.certificate = TestSupport::ServerCertificate::UntrustedIssuer;
    TestSupport::NginxPeer nginx(options);
    // The page exists, so the certificate case cannot end in a 404 instead.
    nginx.putFile("promo-de.html", "<title>Promotion</title>");
    const TestSupport::RefusedPort closed;
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed.port()) + "/promo-%@.html";
    const QLocale before;
    // Makes the language "de", which turns promo-%@.html into the file put above.
    QLocale::setDefault(QLocale(QLocale::German));
    // requestsSeen is what a case adds to nginx's log. The missing page is asked for and answered,
    // which makes 1. A certificate turned down ends the connection before a request is sent, and
    // the last address does not lead to nginx at all.
    const struct {
        const char* name;
        std::string format;
        size_t requestsSeen;
    } cases[] = {
        {"no page format", "", 0},
        {"404", nginx.httpUrl("/missing-%@.html"), 1},
        {"untrusted certificate", nginx.httpsUrl("/promo-%@.html"), 0},
        {"nothing listening", unreachable, 0},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdvWindowController::Seams seams;
        seams.mirvanePageFormat = QString::fromStdString(c.format);
        std::vector<QUrl> opened;
        seams.openUrl = [&opened](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        // Nothing here deletes the controller. The QPointer turns null when it deletes itself, and
        // that is the sign that the probe is over.
        QPointer<AdvWindowController> controller = new AdvWindowController(seams);
        bool shown = false;
        controller->checkMirvaneAdv();
        EXPECT_TRUE(waitUntil(
            [&] {
                // Looked at on each poll, because the window can no longer be asked once the
                // controller is gone.
                if (controller && controller->window()->isVisible())
                    shown = true;
                return controller.isNull();
            },
            10000));
        EXPECT_FALSE(shown);
        EXPECT_TRUE(opened.empty());
        requests += c.requestsSeen;
        // All cases share one nginx and its log runs on, so the sum is compared: 0 after the first
        // case and 1 after each of the others.
        EXPECT_EQ(nginx.accessLog(requests, std::chrono::milliseconds(300)).size(), requests);
    }
    // The default locale belongs to the process, and later tests would otherwise run in German.
    QLocale::setDefault(before);
}

} // namespace
