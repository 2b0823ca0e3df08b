/*
 * Maps a state number to its localization key and text, swapping some states for display only.
 */
#include "Model/Records/TaskStates.h"

#include "Platform/LocalizedStrings.h"

namespace TaskState {

std::string_view key(int state)
{
    if (state < 0 || state >= int(keys.size()))
        return {};
    return keys[size_t(state)];
}

std::string text(int state, bool isScheduled, bool fileInvalid)
{
    // At most one swap: a finished task with a missing file keeps the text of tooManyErrors (12),
    // while a task in state 12 shows failed (8).
    int shown = state;
    if (state == suspended && isScheduled)
        shown = scheduled;
    else if (state == finished && fileInvalid)
        shown = tooManyErrors;
    else if (state == resumableError || state == tooManyErrors)
        shown = failed;
    const std::string_view stateKey = key(shown);
    if (stateKey.empty())
        return {};
    return Platform::localizedStringForKey(stateKey);
}

} // namespace TaskState
