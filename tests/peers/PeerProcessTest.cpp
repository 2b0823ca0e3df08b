/*
 * Checks how PeerProcess starts and stops helper programs, using small system commands in place of
 * real servers. start takes a function that builds the command, and calls it again for each
 * attempt so that a retry can choose new ports. The failure tests compare pieces of the exception
 * text, and the last test reads process ids from a file to see that nothing is left running.
 */
#include "support/FreePort.h"
#include "support/PeerProcess.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace TestSupport;

namespace {

// Gone, or a zombie left to an init that does not reap.
bool Ended(pid_t pid)
{
    // The file begins with the pid, the program name in brackets and the state, so the third word
    // is the state as long as the name has no space, as with sh and sleep. If the file cannot be
    // read, the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    return !(stat >> skip >> skip >> state) || state == "Z";
}

// Every part must occur in the message. Exceptions not derived from std::runtime_error pass
// through and fail the test.
void ExpectThrowContaining(const std::function<void()>& call, const std::vector<std::string>& parts)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        for (const std::string& part : parts)
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
}

TEST(PeerProcess, MissingProgramFailsNamingItsPackage)
{
    TempDir dir;
    PeerProcess process;
    ExpectThrowContaining(
        [&] {
            process.start([&] {
                return PeerCommand{"ghost", "ghost-server", {"/usr/sbin/kavo-no-such-server"}, {},
                                   dir.pathOf("out"), {}};
            });
        },
        {"ghost is missing: /usr/sbin/kavo-no-such-server", "install the Debian package ghost-server"});
}

TEST(PeerProcess, ProgramExitingAtStartIsRetriedOnFreshPortsThenReported)
{
    TempDir dir;
    PeerProcess process;
    std::vector<std::uint16_t> ports;
    ExpectThrowContaining(
        [&] {
            process.start([&] {
                // Records the port of each attempt, so the vector also counts how often the
                // command was built.
                ports.push_back(FreePort());
                return PeerCommand{"printer", "coreutils", {"/usr/bin/printf", "boom"}, {ports.back()},
                                   dir.pathOf("out"), {}};
            });
        },
        {"printer exited during start-up 3 times", "boom"});
    // Must be fatal, because three entries are indexed below.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_NE(ports[1], ports[2]);
}

TEST(PeerProcess, StopEndsTheProgramAndItsChildren)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> ports;  // a port nobody opens: the start times out
    };
    const RefusedPort neverOpened;
    const Case cases[] = {{"stopped", {}}, {"never ready", {neverOpened.port()}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string pids = dir.pathOf("pids");
        PeerProcess process;
        const auto start = [&] {
            process.start(
                [&] {
                    // The shell writes its own pid and that of the background sleep, then waits so
                    // that both are alive when the stop comes. The 30 seconds outlast the checks,
                    // so a child that has ended was ended by the stop.
                    return PeerCommand{"sleeper", "coreutils",
                                       {"/bin/sh", "-c", "sleep 30 & echo $$ $! > " + pids + "; wait"},
                                       c.ports, dir.pathOf("out"), {}};
                },
                // Long enough for the shell to start its child and note both pids even on a busy machine.
                Milliseconds(1000));
        };
        if (c.ports.empty()) {
            start();
            // Without ports there is no connection to wait for, so start may return before the
            // shell has written its pids.
            const std::vector<std::string> written = ReadLogLines(pids, 1, Milliseconds(2000));
            ASSERT_EQ(written.size(), 1u);
            process.stop();
        } else {
            // stop is not called here: a start that times out has to end the program and its child
            // by itself.
            ExpectThrowContaining(start, {"sleeper did not accept connections within 1000 ms"});
        }
        std::ifstream in(pids);
        pid_t shell = 0, child = 0;
        ASSERT_TRUE(in >> shell >> child);
        EXPECT_TRUE(Ended(shell));
        // The child may take a moment longer to disappear than the shell, so it gets up to 100
        // polls of 10 ms, about a second.
        for (int i = 0; i < 100 && !Ended(child); ++i)
            std::this_thread::sleep_for(Milliseconds(10));
        EXPECT_TRUE(Ended(child));
    }
}

}  // namespace
