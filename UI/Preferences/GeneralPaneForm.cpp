/*
 * Pure conversions in both directions: stored numbers become pop-up indexes, with -1 for no
 * selection, and a chosen index becomes the number to store.
 */
#include "UI/Preferences/GeneralPaneForm.h"

#include <iterator>
#include <string>
#include <string_view>

namespace GeneralPaneForm {

int taskCountIndex(int64_t stored)
{
    for (int i = 0; i < int(std::size(kTaskCounts)); ++i) {
        if (kTaskCounts[i] == stored)
            return i;
    }
    return -1;
}

int64_t taskCountToStore(int chosenIndex, int64_t stored)
{
    const int64_t count =
        chosenIndex >= 0 && chosenIndex < int(std::size(kTaskCounts)) ? kTaskCounts[chosenIndex] : stored;
    // With no item chosen, a stored 250 becomes 10, 0 becomes 1, and 50 stays 50 although no item
    // offers it.
    if (count > 100)
        return 10;
    if (count < 1)
        return 1;
    return count;
}

bool correctOwnUserAgentName(Platform::Array& names)
{
    constexpr std::string_view own = "Kavo";
    if (names.empty())
        return false;
    const std::string* first = names.front().asString();
    if (!first || !first->starts_with(own) || *first == own)
        return false;
    names.front() = own;
    return true;
}

int userAgentIndex(int64_t type, std::size_t count)
{
    // A type equal to the count passes this test and ends as -1: with 9 names, 10 becomes 7 but 9
    // gives -1.
    if (type < 0 || uint64_t(type) > count)
        type = kDefaultUserAgent;
    return uint64_t(type) < count ? int(type) : -1;
}

int completeActionIndex(int64_t action, bool enabled)
{
    if (!enabled)
        return kNoCompleteAction;
    return action >= 0 && action < kCompleteActionCount ? int(action) : -1;
}

} // namespace GeneralPaneForm
