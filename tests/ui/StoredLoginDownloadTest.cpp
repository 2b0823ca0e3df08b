// A site password stored in the keyring reaches the engine: a download added without a window takes it for its
// server and arrives whole from behind Basic auth, and so does one the new-download dialog sent with a typed
// address. It goes nowhere else on the host, and a server that refuses it is not asked again by itself.

#include "FakeSecretStore.h"
#include "MainWindowFixture.h"

#include "App/Intake/IntakeKeys.h"
#include "App/Log/TaskLogTexts.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "RavlinCore/Exceptions.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/StoredCredentials.h"
#include "support/FtpPeer.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <QtCore/QUrl>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

class StoredLoginDownloadTest : public MainWindowTests::MainWindowFixture {
protected:
    StoredLoginDownloadTest()
    {
        IntakeCredentials::Seams seams;
        seams.keyring = secrets;
        credentials = std::make_shared<IntakeCredentials>(std::move(seams));
        dialogs.credentials = credentials.get();
    }
    ~StoredLoginDownloadTest() override { quit(); }

    static TestSupport::NginxOptions protectedFiles()
    {
        TestSupport::NginxOptions options;
        options.basicAuth = {{"/private/", "alice", "wonder land"}};
        options.logUsers = true;
        return options;
    }

    static TestSupport::FtpOptions alicesFtp()
    {
        TestSupport::FtpOptions options;
        options.user = "alice";
        options.password = "wonder land";
        return options;
    }

    RVUrl::Ptr urlTask(uint32_t uid) { return std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(uid)); }

    // Adds the address without a window and runs until its download has finished or failed.
    RVUrl::Ptr downloaded(const std::string& url, Platform::Dictionary params = {})
    {
        params["url"] = url;
        const std::optional<uint32_t> uid = addTask(params);
        EXPECT_TRUE(uid) << url;
        if (!uid)
            return nullptr;
        const RVUrl::Ptr task = urlTask(*uid);
        EXPECT_TRUE(AppTests::runLoopUntil(
            [&] { return task->stateValue() == TaskState::finished || TaskState::isFailed(task->stateValue()); }, 60s))
            << url << " " << task->stateValue();
        return task;
    }

    // Whether the web server's log has a request for the path that carried the user's Basic login.
    static bool sentTo(const TestSupport::NginxPeer& server, const std::string& path)
    {
        const std::vector<std::string> log = server.accessLog(1);
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(" " + path + " ") != std::string::npos && line.ends_with("user=\"alice\"");
        });
    }
    static size_t loginsOf(const TestSupport::FtpPeer& server)
    {
        const std::vector<std::string> log = server.commandLog();
        return size_t(std::count_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.starts_with("USER alice "); }));
    }

    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    TestSupport::NginxPeer nginx{protectedFiles()};
    std::shared_ptr<IntakeCredentials> credentials;
};

TEST_F(StoredLoginDownloadTest, ASilentAddAndATypedAddressBothTakeTheHostsStoredLogin)
{
    const std::string bytes = TestSupport::ReadFileBytes(nginx.putRandomFile("a.bin", 300'000, 7));
    const std::string typedBytes = TestSupport::ReadFileBytes(nginx.putRandomFile("b.bin", 1000, 8));
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("wonder land", nginx.httpUrl("/"), "alice"));
    launchWithWindowOnTheEngine();

    const std::optional<uint32_t> silent = addTask({{"url", nginx.httpUrl("/private/a.bin")}});
    ASSERT_TRUE(silent);
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return urlTask(*silent)->stateValue() == TaskState::finished; }, 60s))
        << urlTask(*silent)->stateValue();
    EXPECT_EQ(urlTask(*silent)->userName(), "alice");
    EXPECT_EQ(TestSupport::ReadFileBytes(*urlTask(*silent)->targetFilePath()), bytes);

    const std::optional<uint32_t> fromDialog = addTask({{"url", nginx.httpUrl("/private/b.bin")}, {"sender", "new"}});
    ASSERT_TRUE(fromDialog);
    EXPECT_TRUE(urlTask(*fromDialog)->useAuthorizationValue());
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return urlTask(*fromDialog)->stateValue() == TaskState::finished; }, 60s))
        << urlTask(*fromDialog)->stateValue();
    EXPECT_EQ(TestSupport::ReadFileBytes(*urlTask(*fromDialog)->targetFilePath()), typedBytes);
}

// Each form a login may be saved in, against a download from the same web server, from a web server on another
// port of the host and from the host's FTP server: the login goes exactly where it was saved for, as the servers'
// own logs tell. A host alone serves the web on its default ports, which none of these servers listens on.
TEST_F(StoredLoginDownloadTest, AStoredLoginIsSentOnlyToTheFamilyHostAndPortItWasSavedFor)
{
    TestSupport::NginxPeer other({.logUsers = true});
    const TestSupport::FtpPeer ftp(alicesFtp());
    const std::string webPort = std::to_string(nginx.httpPort());
    const std::string ftpPort = std::to_string(ftp.port());
    const struct {
        std::string saved;
        bool toTheServer, toAnotherPort, toFtp;
    } cases[] = {
        {"127.0.0.1", false, false, false},
        {"127.0.0.1:" + webPort, true, false, false},
        {"http://127.0.0.1:" + webPort + "/", true, false, false},
        {"ftp://127.0.0.1:" + ftpPort, false, false, true},
    };
    launchWithWindowOnTheEngine();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        secrets->items_.clear();
        ASSERT_TRUE(KavoKeychain(*secrets).setPassword("wonder land", c.saved, "alice"));
        const std::string name = "f" + std::to_string(++n) + ".bin";
        nginx.putRandomFile(name, 1000, n);
        other.putRandomFile(name, 1000, n);
        ftp.putRandomFile(name, 1000, n);
        const size_t ftpLoginsBefore = loginsOf(ftp);

        const RVUrl::Ptr fromTheServer = downloaded(nginx.httpUrl("/private/" + name));
        const RVUrl::Ptr fromAnotherPort = downloaded(other.httpUrl("/" + name));
        const RVUrl::Ptr fromFtp = downloaded(ftp.url("/" + name));

        EXPECT_EQ(sentTo(nginx, "/private/" + name), c.toTheServer);
        EXPECT_EQ(sentTo(other, "/" + name), c.toAnotherPort);
        EXPECT_EQ(loginsOf(ftp) > ftpLoginsBefore, c.toFtp);
        ASSERT_TRUE(fromTheServer && fromAnotherPort && fromFtp);
        EXPECT_EQ(fromTheServer->stateValue() == TaskState::finished, c.toTheServer);
        EXPECT_EQ(fromAnotherPort->stateValue(), TaskState::finished);
    }
}

// The new-download dialog hands its stored login over with every link of a list, and with an address edited
// after the login was looked up: it goes only to the links its server serves, the others take their own.
TEST_F(StoredLoginDownloadTest, ALoginTheDialogOfferedGoesOnlyToTheLinksItsServerServes)
{
    TestSupport::NginxPeer other({.logUsers = true});
    const TestSupport::FtpPeer ftp(alicesFtp());
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        nginx.putRandomFile(name, 1000, 1);
        other.putRandomFile(name, 1000, 2);
        ftp.putRandomFile(name, 1000, 3);
    }
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("wonder land", nginx.httpUrl("/"), "alice"));
    launchWithWindowOnTheEngine();

    // As the dialog offered it for the list's first link, and the person pressed OK.
    StoredCredentials offered;
    offered.takePicked(KavoKeychain(*secrets).getAccountForAddress(QUrl(QString::fromStdString(nginx.httpUrl("/")))));
    Platform::Dictionary handOff{{"useAuthorization", true}, {std::string(IntakeKeys::loginChosen), true}};
    offered.addToAddParams(handOff);
    ASSERT_EQ(Platform::lookup(handOff, "userName").toString(), "alice");

    const RVUrl::Ptr fromTheServer = downloaded(nginx.httpUrl("/private/a.bin"), handOff);
    const RVUrl::Ptr fromAnotherPort = downloaded(other.httpUrl("/b.bin"), handOff);
    const RVUrl::Ptr fromFtp = downloaded(ftp.url("/c.bin"), handOff);
    ASSERT_TRUE(fromTheServer && fromAnotherPort && fromFtp);
    EXPECT_TRUE(sentTo(nginx, "/private/a.bin"));
    EXPECT_EQ(fromTheServer->stateValue(), TaskState::finished);
    EXPECT_FALSE(sentTo(other, "/b.bin"));
    EXPECT_FALSE(fromAnotherPort->useAuthorizationValue());
    EXPECT_EQ(loginsOf(ftp), 0u);
    EXPECT_FALSE(fromFtp->useAuthorizationValue());
}

// A server that refuses the stored login fails the download with its reason at once, and is asked again only
// when the person starts the download again.
TEST_F(StoredLoginDownloadTest, AServerThatRefusesTheStoredLoginFailsTheDownloadOncePerStart)
{
    const TestSupport::FtpPeer ftp(alicesFtp());
    ftp.putRandomFile("a.bin", 1000, 1);
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("not it", ftp.url("/"), "alice"));
    launchWithWindowOnTheEngine();
    const TaskLogTexts texts;
    const std::string refused = texts.criticalErrorMessage(Exceptions::STATUS_FTP_LOGIN_REFUSED, 530);
    const std::string retriedToTheEnd = texts.criticalErrorMessage(Exceptions::STATUS_FTP_LOGIN_DENIDED, 530);
    const auto failed = [&](const RVUrl::Ptr& task) {
        return AppTests::runLoopUntil(
            [&] { return task->errorLine() == refused || task->errorLine() == retriedToTheEnd; }, 60s);
    };

    const std::optional<uint32_t> uid = addTask({{"url", ftp.url("/a.bin")}});
    ASSERT_TRUE(uid);
    const RVUrl::Ptr task = urlTask(*uid);
    ASSERT_TRUE(failed(task)) << task->errorLine().value_or("");
    EXPECT_EQ(task->errorLine(), refused);
    EXPECT_TRUE(TaskState::isFailed(task->stateValue())) << task->stateValue();
    EXPECT_EQ(loginsOf(ftp), 1u);

    task->setErrorLine(std::nullopt);
    face().singleTaskStart(task);
    ASSERT_TRUE(failed(task)) << task->errorLine().value_or("");
    EXPECT_EQ(task->errorLine(), refused);
    EXPECT_EQ(loginsOf(ftp), 2u);
}

} // namespace
