// The opener's failures, in the process: a Kavo that cannot be started, one that ends without taking its bus name,
// and one that runs on without it while the URL waits for it.
#include "SafariExtension/KavoOpener.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

TEST(KavoOpener, TellsWhyKavoDidNotTakeTheUrl)
{
    TestSupport::application();
    TestSupport::PrivateBus bus;
    // This process's session bus, before anything here connects to one: nobody owns Kavo's name on it.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    TestSupport::TempDir dir{"kavo-opener"};
    const std::string started = dir.pathOf("started");
    dir.writeFile("Ends", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n", 0755);
    // Runs on, its pid where the test can end it, until the test does.
    dir.writeFile("RunsOn",
                  "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/started.part\"\n"
                  "mv \"$(dirname \"$0\")/started.part\" \"$(dirname \"$0\")/started\"\nexec sleep 600\n",
                  0755);

    struct Case {
        const char* name;
        std::string program;
        std::chrono::milliseconds limit;
        const char* why;
        bool started;
    };
    const Case cases[] = {
        {"no program", dir.pathOf("missing/Kavo"), 60s, "cannot start", false},
        // Its end is seen at once: the limit would make the test fail by its text.
        {"ends without the name", dir.pathOf("Ends"), 60s, "ended without taking its bus name", true},
        // Kavo runs but never owns its name: the host gives up after its limit instead of hanging the browser.
        {"runs on without the name", dir.pathOf("RunsOn"), 300ms, "did not take its bus name in time", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(started);
        KavoOpener opener(c.program, c.limit);
        std::string why;
        EXPECT_FALSE(opener.open("openinkavoquon://downloadWithKavo?url=x", why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (c.started) {
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return std::filesystem::exists(started); }, 30s));
            pid_t pid = 0;
            if (std::ifstream(started) >> pid)
                ::kill(pid, SIGTERM);
        }
    }
}

} // namespace
