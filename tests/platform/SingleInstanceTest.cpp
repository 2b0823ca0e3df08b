// One Kavo per session on a private bus: the first owns the name, a later one hands its URIs over exactly as they
// were written, calls that come before the owner serves them wait, callers of another user are refused, and an
// owner that does not answer is reported in time.
#include "Platform/SingleInstance.h"

#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Platform::SingleInstance;
using TestSupport::runLoopUntil;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() { TestSupport::application(); }

    // Claims the name on `bus` for `user`, recording what the handlers get.
    std::unique_ptr<SingleInstance> owner(const TestSupport::PrivateBus& bus, uid_t user = ::getuid())
    {
        auto instance = std::make_unique<SingleInstance>(bus.address(), user);
        std::string why;
        const SingleInstance::Handlers handlers{
            [this] { ++activations; }, [this](const std::vector<std::string>& uris) { opened.push_back(uris); }};
        EXPECT_EQ(instance->claim(handlers, &why), SingleInstance::Claim::Owned) << why;
        return instance;
    }

    // A later Kavo's hand-over, made on a thread of its own so that the owner on this thread can answer.
    bool handOverFromAnotherThread(const TestSupport::PrivateBus& bus, const std::vector<std::string>& uris,
                                   std::string* why)
    {
        std::atomic<int> result{-1};
        std::thread caller([&] {
            SingleInstance later(bus.address());
            result = later.handOver(uris, 10s, why) ? 1 : 0;
        });
        runLoopUntil([&] { return result >= 0; }, 15s);
        caller.join();
        return result == 1;
    }

    // gdbus calls Open on the bus, as `uid` when one is given (root only); its exit code and error text.
    static std::pair<int, QString> openWithGdbus(const TestSupport::PrivateBus& bus, std::optional<uid_t> uid)
    {
        QStringList words;
        if (uid)
            words << "setpriv" << QString("--reuid=%1").arg(*uid) << QString("--regid=%1").arg(*uid)
                  << "--clear-groups";
        words << "gdbus"
              << "call"
              << "--address" << QString::fromStdString(bus.address()) << "--dest" << SingleInstance::serviceName
              << "--object-path" << SingleInstance::objectPath << "--method"
              << "org.freedesktop.Application.Open"
              << "['http://127.0.0.1/from-gdbus.bin']"
              << "{}";
        QProcess gdbus;
        gdbus.start(words.takeFirst(), words);
        EXPECT_TRUE(runLoopUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 15s));
        return {gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1,
                QString::fromUtf8(gdbus.readAllStandardError())};
    }

    int activations = 0;
    std::vector<std::vector<std::string>> opened;
};

TEST_F(SingleInstanceTest, TheFirstOwnsTheNameALaterOneHandsOverItsUrisExactlyAsWrittenOrActivates)
{
    TestSupport::PrivateBus bus;
    const auto first = owner(bus);
    SingleInstance second(bus.address());
    std::string why;
    EXPECT_EQ(second.claim({}, &why), SingleInstance::Claim::Taken);

    // Escapes, "+", "=" inside a value and non-ASCII text arrive untouched: nothing on the way re-encodes them.
    const std::vector<std::string> uris = {
        "http://127.0.0.1/a%20b?q=%41%2b&x=a+b#frag",
        "openinkavo3://downloadWithKavo?url=http%3A%2F%2F127.0.0.1%2Ff.bin&cookie=a=b%3Dc&filename=%E2%82%AC",
        "/tmp/dépôt/x y.kavo",
        "no scheme at all",
    };
    ASSERT_TRUE(handOverFromAnotherThread(bus, uris, &why)) << why;
    ASSERT_TRUE(runLoopUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::vector<std::string>>{uris});
    EXPECT_EQ(activations, 0);

    ASSERT_TRUE(handOverFromAnotherThread(bus, {}, &why)) << why;
    ASSERT_TRUE(runLoopUntil([&] { return activations == 1; }));
    EXPECT_EQ(opened.size(), 1u);
}

// Start-up claims the name before the parts that answer exist: calls accepted meanwhile get their reply at once
// and are done when the handlers are served, in the order they came, before any later call.
TEST_F(SingleInstanceTest, CallsAcceptedBeforeTheHandlersAreServedAreAnsweredAndDoneOnceServedInOrder)
{
    TestSupport::PrivateBus bus;
    SingleInstance instance(bus.address());
    std::string why;
    ASSERT_EQ(instance.claim(&why), SingleInstance::Claim::Owned) << why;
    instance.accept();
    std::vector<std::string> done;
    const SingleInstance::Handlers handlers{[&] { done.push_back("activate"); },
                                            [&](const std::vector<std::string>& uris) {
                                                for (const std::string& uri : uris)
                                                    done.push_back(uri);
                                            }};

    ASSERT_TRUE(handOverFromAnotherThread(bus, {"http://127.0.0.1/first.bin"}, &why)) << why;
    ASSERT_TRUE(handOverFromAnotherThread(bus, {}, &why)) << why;
    ASSERT_TRUE(handOverFromAnotherThread(bus, {"http://127.0.0.1/second.bin"}, &why)) << why;
    EXPECT_TRUE(done.empty());

    instance.serve(handlers);
    EXPECT_EQ(done,
              (std::vector<std::string>{"http://127.0.0.1/first.bin", "activate", "http://127.0.0.1/second.bin"}));
    ASSERT_TRUE(handOverFromAnotherThread(bus, {"http://127.0.0.1/third.bin"}, &why)) << why;
    ASSERT_TRUE(runLoopUntil([&] { return done.size() == 4; }));
    EXPECT_EQ(done.back(), "http://127.0.0.1/third.bin");
}

TEST_F(SingleInstanceTest, CallsOfAnotherUserAreRefusedBeforeTheyReachTheHandlers)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "calling as another user needs root";
    TestSupport::PrivateBus bus("kavo-bus", /*anyUser=*/true);
    const auto first = owner(bus);

    // The same call as this user is the control: it shows the command itself works.
    const auto [ownCode, ownError] = openWithGdbus(bus, std::nullopt);
    EXPECT_EQ(ownCode, 0) << ownError.toStdString();
    ASSERT_TRUE(runLoopUntil([&] { return opened.size() == 1; }));

    const auto [otherCode, otherError] = openWithGdbus(bus, 65534);
    EXPECT_NE(otherCode, 0);
    EXPECT_TRUE(otherError.contains("AccessDenied")) << otherError.toStdString();
    TestSupport::runLoopFor(200ms);
    EXPECT_EQ(opened.size(), 1u);
}

// As any user: an owner that serves another user takes this one's calls as a stranger's. Both ways in, a later
// Kavo's hand-over and a desktop's call, are refused and reach no handler.
TEST_F(SingleInstanceTest, AnOwnerRefusesCallsOfAUserOtherThanItsOwn)
{
    TestSupport::PrivateBus bus("kavo-bus");
    const auto first = owner(bus, ::getuid() + 1);

    std::string why;
    EXPECT_FALSE(handOverFromAnotherThread(bus, {"http://127.0.0.1/a.bin"}, &why));
    EXPECT_NE(why.find("own user"), std::string::npos) << why;
    EXPECT_FALSE(handOverFromAnotherThread(bus, {}, &why));
    const auto [code, error] = openWithGdbus(bus, std::nullopt);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(error.contains("AccessDenied")) << error.toStdString();
    // Each refusal is made before any handler could run, in the same pass of the loop.
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SingleInstanceTest, AHandOverThatGetsNoAnswerFailsWithinItsLimit)
{
    TestSupport::PrivateBus bus;
    struct Case {
        const char* name;
        bool owned;
    };
    for (const Case& c : {Case{"no owner", false}, Case{"an owner whose loop is busy", true}}) {
        SCOPED_TRACE(c.name);
        // The owner lives on this thread, which the blocking call keeps busy.
        const auto first = c.owned ? owner(bus) : nullptr;
        SingleInstance later(bus.address());
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(later.handOver({"http://127.0.0.1/x.bin"}, 500ms, &why));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(SingleInstanceTest, WithoutABusNothingIsClaimedAndTheReasonIsGiven)
{
    SingleInstance alone("unix:path=/nonexistent/kavo-bus");
    std::string why;
    EXPECT_FALSE(alone.isConnected(&why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(alone.claim({}, &why), SingleInstance::Claim::Failed);
    EXPECT_FALSE(alone.handOver({}, 1s, &why));
}

} // namespace
