// Every route that adds links in slices takes turns of the main loop with the other long works: a slice of adds
// never runs in a turn another work's slice took, and the links still all arrive. Told by the browsers' cookies,
// which each add asks for its link, and by the turn each slice of the other work ran in.
#include "ArrivalFixture.h"
#include "EveryTurn.h"

#include "Platform/LoopTurns.h"
#include "support/QtEventLoop.h"

#include <functional>
#include <set>

namespace AppTests {
namespace {

using Platform::Array;
using TestSupport::runLoopUntil;

// The browsers' side notes the turn of every add's question.
class TurnRecordingDialogs : public RecordingDialogs {
public:
    std::set<uint64_t> asked;
    std::optional<std::string> getCookiesWithUrl(const std::string&) override
    {
        asked.insert(Platform::LoopTurns::current());
        return std::nullopt;
    }
};

class IntakeSliceTurnsTest : public ArrivalFixture {
protected:
    IntakeSliceTurnsTest()
    {
        recordingDialogs = turns;
        dialogs = DialogSides::of(*turns);
    }
    std::shared_ptr<TurnRecordingDialogs> turns = std::make_shared<TurnRecordingDialogs>();
};

TEST_F(IntakeSliceTurnsTest, ASliceOfAddsNeverSharesATurnWithAnotherLongWork)
{
    launch();
    showDialog(false);
    constexpr size_t count = 1000;
    struct Route {
        const char* name;
        std::function<void(const std::vector<std::string>&)> send;
    };
    const std::vector<Route> routes = {
        {"Kavo URL (the bus's Open) with many links", [this](const auto& urls) { openUris(urls); }},
        {"Scripting.AddURLs, every link ticked in the URL-list window",
         [this](const auto& urls) {
             turns->ticks = std::vector<bool>(urls.size(), true);
             scripting().sendNotifAddUrls({{"urls", Array(urls.begin(), urls.end())}});
         }},
        {"Scripting.AddURL calls in a burst",
         [this](const auto& urls) {
             for (const std::string& url : urls)
                 scripting().sendNotifAddUrl({{"url", url}});
         }},
    };
    for (size_t r = 0; r < routes.size(); ++r) {
        SCOPED_TRACE(routes[r].name);
        std::vector<std::string> urls;
        for (size_t i = 0; i < count; ++i)
            urls.push_back("http://127.0.0.1/turns/" + std::to_string(r) + "/" + std::to_string(i) + ".bin");
        const size_t before = taskCount();
        turns->asked.clear();
        EveryTurn other;
        routes[r].send(urls);
        ASSERT_TRUE(runLoopUntil([&] { return taskCount() == before + count; }, std::chrono::seconds(60)))
            << taskCount() - before;
        other.stop();
        EXPECT_GT(turns->asked.size(), 1u);
        EXPECT_FALSE(other.ran.empty());
        for (const uint64_t turn : turns->asked)
            EXPECT_FALSE(other.ran.contains(turn)) << "turn " << turn;
    }
}

} // namespace
} // namespace AppTests
