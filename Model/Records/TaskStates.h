#pragma once
// Task states: an index into a fixed table of localization keys.

#include <array>
#include <string>
#include <string_view>

namespace TaskState {

inline constexpr int none = 0;
inline constexpr int activating = 1;
inline constexpr int downloading = 2;
inline constexpr int suspending = 3;
inline constexpr int deleting = 4;
inline constexpr int queued = 5;
inline constexpr int suspended = 6;
inline constexpr int scheduled = 7;
inline constexpr int failed = 8;
inline constexpr int finished = 9;
inline constexpr int restarting = 10;
inline constexpr int resumableError = 11;
inline constexpr int tooManyErrors = 12;
inline constexpr int shuttingDown = 13;
inline constexpr int finalization = 14;

// The keys as stored settings and strings tables know them (misspellings included).
inline constexpr std::array<std::string_view, 15> keys = {
    "STAT_none",      "STAT_activating",  "STAT_downloading",     "STAT_suspending", "STAT_deleting",
    "STAT_q_downloading", "STAT_suspended", "STAT_schedulet",     "STAT_fail",       "STAT_finished",
    "STAT_restarting", "STAT_resumable_error", "STAT_much_error", "STAT_shotdauning", "STAT_finalization",
};

// A download that ended in an error; it starts again only when asked to.
inline constexpr bool isFailed(int state)
{
    return state == failed || state == resumableError || state == tooManyErrors;
}

// The key of a state; "" for a number outside the table.
std::string_view key(int state);

// The text a task shows for its state. A suspended task that waits for the scheduler reads as
// scheduled, a finished one whose file went missing as an error, and both error states as failed.
std::string text(int state, bool isScheduled, bool fileInvalid);

} // namespace TaskState
