/*
 * Checks single log lines and the log that collects them. An item keeps a type and a message
 * together with a time, state, error code and connection number that may each be absent, and turns
 * itself into one line of text. The log keeps a limited number of the newest items, joins their
 * lines into the text that is saved or copied, and marks itself as changed when a line is added.
 * The line tests run in a fixed time zone, set before and put back after each of them.
 */
#include "Model/Records/KavoLogItem.h"
#include "Model/Records/TaskLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using namespace std::chrono;

// Log lines show local time; the cases are written for a zone two hours east of UTC.
class LogLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            _oldZone = tz;
        // In a POSIX zone text the sign counts westward, so UTC-2 is two hours ahead of UTC. The
        // tzset() call makes the C library take up the change.
        setenv("TZ", "UTC-2", 1);
        tzset();
    }
    void TearDown() override
    {
        if (_oldZone)
            setenv("TZ", _oldZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // 2024-03-05 11:05:09.042 UTC
    static Platform::Date fixedTime()
    {
        // Shown as 13:05:09.042 in the zone set above, as 11 + 2 = 13; the 042 also checks the
        // leading zero.
        return Platform::Date(milliseconds(1709636709042));
    }

private:
    std::optional<std::string> _oldZone;
};

TEST_F(LogLines, LineShowsLocalTimeConnectionAndMessage)
{
    struct Case {
        const char* what;
        std::optional<Platform::Date> time;
        std::optional<int64_t> order;
        std::string expected;
    };
    // A stamp such as [13:05:09.042] and its space take 15 characters, and blanks stand in for
    // them when there is no time. Connection -1 is shown as main, and an absent one as 0.
    const Case cases[] = {
        {"connection 3", fixedTime(), 3, "[13:05:09.042] Thread 3 : hello\r\n"},
        {"the task itself", fixedTime(), -1, "[13:05:09.042] Thread main : hello\r\n"},
        {"no time", std::nullopt, 0, "               Thread 0 : hello\r\n"},
        {"no connection", std::nullopt, std::nullopt, "               Thread 0 : hello\r\n"},
        {"a whole second", Platform::Date(milliseconds(1709636709000)), 12, "[13:05:09.000] Thread 12 : hello\r\n"},
    };
    for (const Case& c : cases) {
        KavoLogItem item("hello", 4, false);
        item.setTime(c.time);
        item.setOrder(c.order);
        EXPECT_EQ(item.textLine(), c.expected) << c.what;
    }
}

TEST_F(LogLines, ConstructorsFillWhatTheyAreGiven)
{
    const KavoLogItem plain;
    EXPECT_EQ(plain.type(), -1);
    EXPECT_EQ(plain.message(), "");
    EXPECT_FALSE(plain.time() || plain.state() || plain.errCode() || plain.order());

    const auto before = system_clock::now();
    const KavoLogItem dated("m", 7, true);
    ASSERT_TRUE(dated.time());
    // The extra millisecond leaves room for rounding of the item's time.
    EXPECT_GE(*dated.time() + milliseconds(1), time_point_cast<milliseconds>(before));
    EXPECT_EQ(dated.type(), 7);
    // The time itself varies from run to run, so only the length of the line is compared.
    EXPECT_EQ(dated.textLine().size(), std::string("[hh:mm:ss.mmm] Thread 0 : m\r\n").size());

    const KavoLogItem error("failed", 3, false, 11, 28);
    EXPECT_EQ(error.state(), 11);
    EXPECT_EQ(error.errCode(), 28);
    EXPECT_FALSE(error.time());
    EXPECT_FALSE(error.order());
}

// Each optional field tells absent from zero and from the extremes, alone and beside the others.
TEST_F(LogLines, EachFieldTellsAbsentFromAnyValue)
{
    using Field = std::optional<int64_t>;
    struct Case {
        const char* what;
        Field errCode, state, order;
        std::optional<Platform::Date> time;
    };
    const int64_t most = std::numeric_limits<int64_t>::max();
    const int64_t least = std::numeric_limits<int64_t>::min();
    // Zero, -1 and the ends of the 64-bit range must all stay distinct from absent, so none of
    // them can serve as a mark for a missing value.
    const Case cases[] = {
        {"all absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"all zero", 0, 0, 0, Platform::Date(milliseconds(0))},
        {"extremes", most, least, -1, Platform::Date(milliseconds(-1))},
        {"only the error", 28, std::nullopt, std::nullopt, std::nullopt},
        {"only the time", std::nullopt, std::nullopt, std::nullopt, fixedTime()},
        {"all but the state", 0, std::nullopt, 3, fixedTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set over a line that had every field, so that clearing one is seen to leave the others.
        KavoLogItem item("m", 5, true, 11, 111);
        // The constructor above sets time, state and error code; the order is the one optional
        // field still missing.
        item.setOrder(7);
        item.setErrCode(c.errCode);
        item.setState(c.state);
        item.setOrder(c.order);
        item.setTime(c.time);
        EXPECT_EQ(item.errCode(), c.errCode);
        EXPECT_EQ(item.state(), c.state);
        EXPECT_EQ(item.order(), c.order);
        EXPECT_EQ(item.time(), c.time);
        EXPECT_EQ(item.type(), 5);
        EXPECT_EQ(item.message(), "m");
    }
}

TEST(TaskLog, AFullLogKeepsItsNewestLinesInRoomForThemAlone)
{
    TaskLog log;
    const size_t added = 3 * TaskLog::keptLines + 1;
    for (size_t i = 0; i < added; ++i) {
        log.add(KavoLogItem("line " + std::to_string(i), 1, false));
        // Checked after every addition, since a vector growing by its own rule could reserve more
        // than the kept lines need.
        ASSERT_LE(log.items().capacity(), TaskLog::keptLines) << "after line " << i;
    }
    ASSERT_EQ(log.items().size(), TaskLog::keptLines);
    EXPECT_EQ(log.items().front().message(), "line " + std::to_string(added - TaskLog::keptLines));
    EXPECT_EQ(log.items().back().message(), "line " + std::to_string(added - 1));
}

TEST(TaskLog, TextJoinsTheLinesAndIsSavedWhole)
{
    TaskLog log;
    EXPECT_EQ(log.text(), "");
    for (int order : {-1, 0, 2}) {
        KavoLogItem item("line " + std::to_string(order), 1, false);
        item.setOrder(order);
        log.add(item);
    }
    const std::string expected = "               Thread main : line -1\r\n"
                                 "               Thread 0 : line 0\r\n"
                                 "               Thread 2 : line 2\r\n";
    EXPECT_EQ(log.text(), expected);

    TestSupport::TempDir dir("tasklog");
    const std::string file = dir.pathOf("task.log");
    EXPECT_TRUE(log.saveToFile(file));
    // Read in binary so that the line ends are compared as the bytes written.
    std::ifstream in(file, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), expected);
    // A missing folder makes saving fail instead of being created.
    EXPECT_FALSE(log.saveToFile(dir.pathOf("missing/folder/task.log")));

    std::string pasted;
    TaskLog::setPasteboardWriter([&](const std::string& text) { pasted = text; });
    log.saveToPasteboard();
    // Taken away again because the writer refers to the local string.
    TaskLog::setPasteboardWriter(nullptr);
    EXPECT_EQ(pasted, expected);
}

TEST(TaskLog, RefreshMarkStaysSetUntilCleared)
{
    TaskLog log;
    EXPECT_FALSE(log.needRefresh()) << "an empty log has nothing new";
    log.add(KavoLogItem("a", 1, false));
    EXPECT_TRUE(log.needRefresh());
    EXPECT_TRUE(log.needRefresh()) << "no new line, but the window has not reloaded yet";
    log.setNeedRefresh(false);
    EXPECT_FALSE(log.needRefresh());
    log.add(KavoLogItem("b", 1, false));
    log.add(KavoLogItem("c", 1, false));
    EXPECT_TRUE(log.needRefresh());
}

} // namespace
