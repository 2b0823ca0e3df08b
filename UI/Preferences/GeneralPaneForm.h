#pragma once
// The General pane's rules between stored settings and its pop-ups, free of widgets.

#include "Platform/Value.h"

#include <cstddef>
#include <cstdint>

namespace GeneralPaneForm {

// The counts the two active-download pop-ups offer, in their order.
inline constexpr int kTaskCounts[] = {1, 2, 3, 4, 5, 10, 15, 20, 25};
// The user agent chosen when the stored choice is out of range.
inline constexpr int kDefaultUserAgent = 7;
// The all-complete pop-up's items: shut down, sleep, quit, and the last one, nothing.
inline constexpr int kCompleteActionCount = 4;
inline constexpr int kNoCompleteAction = 3;

// The pop-up item showing `stored`; -1 when none does.
int taskCountIndex(int64_t stored);
// The count to store: the chosen item's, or the stored one while no item is chosen, so that an untouched
// pop-up changes nothing; above 100 it becomes 10, below 1 it becomes 1.
int64_t taskCountToStore(int chosenIndex, int64_t stored);

// Our own agent's name is shown as exactly "Kavo"; true when the first name had to be corrected.
bool correctOwnUserAgentName(Platform::Array& names);
// The item for "UserAgentType" among `count` names: a negative type or one above the count chooses the default;
// -1 when there is no item at the index.
int userAgentIndex(int64_t type, std::size_t count);

// The all-complete item for the stored action and flag: the last one while the flag is off; -1 for an action
// that has no item.
int completeActionIndex(int64_t action, bool enabled);

} // namespace GeneralPaneForm
