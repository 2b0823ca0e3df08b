/*
 * Pins how a numeric task state turns into a key and into the localized text shown for it. The
 * first test fixes the key of each state, and the second runs states through scheduling and file
 * checks and compares the text with the localized string of the expected key.
 */
#include "Model/Records/TaskStates.h"
#include "Platform/LocalizedStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskStates, KeysAreTheStoredTable)
{
    // Stored tasks and the strings tables use these exact keys, misspellings included.
    const char* expected[] = {
        "STAT_none",      "STAT_activating",    "STAT_downloading",     "STAT_suspending", "STAT_deleting",
        "STAT_q_downloading", "STAT_suspended", "STAT_schedulet",       "STAT_fail",       "STAT_finished",
        "STAT_restarting", "STAT_resumable_error", "STAT_much_error",   "STAT_shotdauning", "STAT_finalization",
    };
    for (int state = 0; state < 15; ++state)
        EXPECT_EQ(TaskState::key(state), expected[state]) << state;
    // Keys cover 0 to 14; one step outside either end gives an empty string.
    EXPECT_EQ(TaskState::key(-1), "");
    EXPECT_EQ(TaskState::key(15), "");
}

TEST(TaskStates, TextFollowsSchedulingAndFileChecks)
{
    // The text of the key the state shows; the texts of these keys all differ.
    struct Case {
        int state;
        bool scheduled;
        bool fileInvalid;
        std::string key;
    };
    // Scheduling changes state 6 and an invalid file changes state 9, while state 2 ignores both
    // flags. States 11 and 12 show the text of STAT_fail, not of their own keys.
    const Case cases[] = {
        {6, false, false, "STAT_suspended"},
        {6, true, false, "STAT_schedulet"},
        {9, false, false, "STAT_finished"},
        {9, false, true, "STAT_much_error"},
        {9, true, false, "STAT_finished"},
        {11, false, false, "STAT_fail"},
        {12, false, false, "STAT_fail"},
        {12, true, true, "STAT_fail"},
        {2, true, true, "STAT_downloading"},
        {8, false, false, "STAT_fail"},
        {14, false, false, "STAT_finalization"},
        {15, false, false, ""},
        {-3, false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string expected = c.key.empty() ? "" : Platform::localizedStringForKey(c.key);
        EXPECT_EQ(TaskState::text(c.state, c.scheduled, c.fileInvalid), expected)
            << c.state << " scheduled " << c.scheduled << " invalid " << c.fileInvalid;
    }
}

} // namespace
