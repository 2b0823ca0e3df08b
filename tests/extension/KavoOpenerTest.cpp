// The opener's failures, in the process: a Kavo that cannot be started, and one that never takes its bus name
// while the URL waits for it.
#include "SafariExtension/KavoOpener.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
    dir.writeFile("Kavo", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n", 0755);

    struct Case {
        const char* name;
        std::string program;
        std::string url;
        const char* why;
        bool started;
    };
    const Case cases[] = {
        {"no program", dir.pathOf("missing/Kavo"), "openinkavoquon://downloadWithKavo?url=x", "cannot start", false},
        // Kavo starts but never owns its name: the host gives up after its wait instead of hanging the browser.
        {"no name", dir.pathOf("Kavo"), "openinkavoquon://downloadWithKavo?url=x", "did not take its bus name", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KavoOpener opener(c.program, 300ms);
        std::string why;
        EXPECT_FALSE(opener.open(c.url, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (c.started) {
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return std::filesystem::exists(started); }, 30s));
        }
    }
}

} // namespace
