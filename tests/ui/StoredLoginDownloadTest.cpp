// A site password stored in the keyring reaches the engine: a download added without a window takes it for its
// host and arrives whole from behind Basic auth, and so does one the new-download dialog sent with a typed address.

#include "FakeSecretStore.h"
#include "MainWindowFixture.h"

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoKeychain.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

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
        return options;
    }

    RVUrl::Ptr urlTask(uint32_t uid) { return std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(uid)); }

    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    TestSupport::NginxPeer nginx{protectedFiles()};
    std::shared_ptr<IntakeCredentials> credentials;
};

TEST_F(StoredLoginDownloadTest, ASilentAddAndATypedAddressBothTakeTheHostsStoredLogin)
{
    const std::string bytes = TestSupport::ReadFileBytes(nginx.putRandomFile("a.bin", 300'000, 7));
    const std::string typedBytes = TestSupport::ReadFileBytes(nginx.putRandomFile("b.bin", 1000, 8));
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("wonder land", "http://127.0.0.1/", "alice"));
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

} // namespace
