// The controller on the real engine, started the one way the program starts, in a scratch home, downloading
// from loopback peers: a URL becomes a finished file in Downloads; a refused connection is retried and logged, a
// run that repeats the one before it on one line; a certificate nobody trusts, or a login or cookie holding a line
// break, fails the task once, with its own text.
#include "RealEngineFixture.h"

#include "App/Log/TaskLogTexts.h"
#include "Model/Records/TaskLog.h"
#include "Model/Records/TaskWrapper.h"
#include "Platform/LocalizedStrings.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "support/FreePort.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <algorithm>
#include <cerrno>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `expected` appears in `types` in this order, other types between them allowed.
bool inOrder(const std::vector<int>& types, const std::vector<int>& expected)
{
    auto at = types.begin();
    for (int type : expected) {
        at = std::find(at, types.end(), type);
        if (at == types.end())
            return false;
        ++at;
    }
    return true;
}

using EndToEndTest = RealEngineFixture;

TEST_F(EndToEndTest, AUrlBecomesAFinishedFileInDownloads)
{
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("a.bin", 3 * 1024 * 1024 + 17, 7);
    launchOnTheEngine();
    const RVUrl::Ptr task = add(nginx.httpUrl("/a.bin"));
    ASSERT_TRUE(task);

    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == 9 || task->stateValue() == 11; }, 60s))
        << allMessages(*task);
    EXPECT_EQ(task->stateValue(), 9) << allMessages(*task);
    const fs::path file = downloads() / "a.bin";
    EXPECT_EQ(task->targetFilePath(), file.string());
    EXPECT_EQ(TestSupport::FileSha256Hex(file), TestSupport::FileSha256Hex(source));
    EXPECT_FALSE(fs::exists(TaskWrapper::pathForTarget(file)));
    EXPECT_GE(task->priorityValue(), 10000u);
    // Started, a connection that sent its request, had its answer, opened the file and ended, then complete. The
    // log keeps its last lines: a download that took many connections no longer holds its start, nor the file's
    // opening, written once at the first connection's answer.
    const std::vector<int> types = logTypes(*task);
    std::vector<int> expected = {TaskLogTexts::ThreadStart, 10, 11, TaskLogTexts::ThreadCompleted,
                                 TaskLogTexts::TaskCompleted};
    if (types.size() < TaskLog::keptLines) {
        expected.insert(expected.begin() + 3, 6);
        expected.insert(expected.begin(), TaskLogTexts::TaskStart);
    }
    EXPECT_TRUE(inOrder(types, expected)) << allMessages(*task);
    EXPECT_EQ(types.back(), TaskLogTexts::TaskCompleted);
    EXPECT_TRUE(itemsOfType(*task, TaskLogTexts::CriticalError).empty()) << allMessages(*task);
    EXPECT_TRUE(itemsOfType(*task, TaskLogTexts::ResumableError).empty()) << allMessages(*task);
    EXPECT_TRUE(prompt->asked.empty());
}

TEST_F(EndToEndTest, ARefusedConnectionIsLoggedAndRetriedUntilTheRetriesRunOut)
{
    constexpr int retries = 3;
    launchOnTheEngine(retries);
    const TestSupport::RefusedPort closed;
    const RVUrl::Ptr task = add("http://127.0.0.1:" + std::to_string(closed.port()) + "/a.bin");
    ASSERT_TRUE(task);

    ASSERT_TRUE(runLoopUntil([&] { return !itemsOfType(*task, TaskLogTexts::CriticalError).empty(); }, 60s))
        << allMessages(*task);
    const std::string refused = Platform::localizedStringForKey("STATUS_CONNECT_ERROR");
    const auto resumable = itemsOfType(*task, TaskLogTexts::ResumableError);
    EXPECT_EQ(resumable.size(), size_t(retries - 1)) << allMessages(*task);
    for (const KavoLogItem* item : resumable)
        EXPECT_NE(item->message().find(refused), std::string::npos) << item->message();
    const auto critical = itemsOfType(*task, TaskLogTexts::CriticalError);
    ASSERT_EQ(critical.size(), 1u) << allMessages(*task);
    EXPECT_EQ(critical[0]->message(),
              TaskLogTexts().criticalErrorMessage(Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED));
    EXPECT_EQ(critical[0]->errCode(), ECONNREFUSED);
    EXPECT_EQ(task->stateValue(), 11);
    // Every run counts; the second repeats the first and is one line under it, the last fails otherwise and is
    // in full.
    EXPECT_EQ(task->errCount(), retries);
    EXPECT_EQ(itemsOfType(*task, TaskLogTexts::TaskStart).size(), 2u) << allMessages(*task);
    EXPECT_EQ(resumable.back()->message(),
              TaskLogTexts().resumableErrorMessage(Exceptions::STATUS_CONNECT_ERROR) + " (again)");
}

TEST_F(EndToEndTest, ACertificateNobodyTrustsFailsTheTaskOnceWithItsOwnText)
{
    TestSupport::NginxOptions options;
    options.https = true;
    options.certificate = TestSupport::ServerCertificate::UntrustedIssuer;
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("a.bin", 64 * 1024, 3);
    launchOnTheEngine();
    // The engine trusts the peers' own authority: only the issuer of this certificate is unknown.
    realEngine->Settings().Update(
        [&](EngineSettingsValues& values) { values.tlsCaFile = nginx.certificates().caFile(); });
    const RVUrl::Ptr task = add(nginx.httpsUrl("/a.bin"));
    ASSERT_TRUE(task);

    ASSERT_TRUE(runLoopUntil([&] { return !itemsOfType(*task, TaskLogTexts::CriticalError).empty(); }, 60s))
        << allMessages(*task);
    drainEvents();
    const auto critical = itemsOfType(*task, TaskLogTexts::CriticalError);
    ASSERT_EQ(critical.size(), 1u) << allMessages(*task);
    EXPECT_EQ(critical[0]->state(), Exceptions::STATUS_TLS_VERIFY_FAILED);
    EXPECT_NE(critical[0]->message().find(Platform::localizedStringForKey("STATUS_TLS_VERIFY_FAILED")),
              std::string::npos)
        << critical[0]->message();
    EXPECT_EQ(critical[0]->message().find(Platform::localizedStringForKey("STATUS_UNKNOWN_ERROR")), std::string::npos);
    EXPECT_TRUE(itemsOfType(*task, TaskLogTexts::ResumableError).empty()) << allMessages(*task);
    EXPECT_EQ(task->stateValue(), 11);
    EXPECT_FALSE(fs::exists(downloads() / "a.bin"));
}

// Nothing is sent and nothing retried: the row names the value to mend.
TEST_F(EndToEndTest, ALineBreakInALoginOrACookieFailsTheTaskOnceAndNamesTheValue)
{
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("a.bin", 1024, 3);
    launchOnTheEngine();
    struct Case {
        const char* name;
        Platform::Dictionary params;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"user name",
         {{"useAuthorization", true}, {"userName", "kavo\r\nX-Injected: 1"}, {"userPassword", "pw"}},
         Exceptions::STATUS_LINE_BREAK_IN_USER_NAME,
         "Download failed: The user name holds a line break; nothing was sent"},
        {"cookie",
         {{"cookie", "a=1\nX-Injected: 1"}},
         Exceptions::STATUS_LINE_BREAK_IN_COOKIE,
         "Download failed: A cookie holds a line break; nothing was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::Dictionary params = c.params;
        params["url"] = nginx.httpUrl("/a.bin");
        const std::optional<uint32_t> uid = addTask(params);
        ASSERT_TRUE(uid);
        const RVUrl::Ptr task = taskWithUid(*uid);
        ASSERT_TRUE(task);

        ASSERT_TRUE(runLoopUntil([&] { return !itemsOfType(*task, TaskLogTexts::CriticalError).empty(); }, 60s))
            << allMessages(*task);
        drainEvents();
        const auto critical = itemsOfType(*task, TaskLogTexts::CriticalError);
        ASSERT_EQ(critical.size(), 1u) << allMessages(*task);
        EXPECT_EQ(critical[0]->state(), c.status);
        EXPECT_EQ(critical[0]->message(), c.text);
        EXPECT_TRUE(itemsOfType(*task, TaskLogTexts::ResumableError).empty()) << allMessages(*task);
        EXPECT_EQ(itemsOfType(*task, TaskLogTexts::TaskStart).size(), 1u) << allMessages(*task);
        EXPECT_EQ(task->stateValue(), 11);
    }
    EXPECT_EQ(nginx.accessLog(), std::vector<std::string>{});
}

} // namespace
} // namespace AppTests
