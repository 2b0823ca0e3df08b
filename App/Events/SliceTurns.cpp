#include "App/Events/SliceTurns.h"

#include "Platform/LoopTurns.h"

#include <algorithm>
#include <vector>

namespace {

// The turn's share of its long works, counted from the turn's beginning: with what follows them in the turn
// (painting, another question), a turn stays within about twice this, and a question that comes in one is answered
// in the next.
constexpr auto kTurnShare = std::chrono::milliseconds(12);
// A slice that begins late in its turn still does some work.
constexpr auto kLeastSlice = std::chrono::milliseconds(2);

struct Turn {
    uint64_t number = 0;
    const void* holder = nullptr;
    // The works put off, in the order they go first in the next turn: the front one only may take it.
    std::vector<const void*> owed;
    std::vector<const void*> putOff;
};

Turn& turn()
{
    static Turn state;
    return state;
}

bool holds(const std::vector<const void*>& works, const void* work)
{
    return std::ranges::find(works, work) != works.end();
}

// Those owed before that were put off again keep their place; the new ones follow; a work that did not come any
// more is not waited for.
std::vector<const void*> nextOwed(const Turn& state)
{
    std::vector<const void*> next;
    for (const void* work : state.owed)
        if (holds(state.putOff, work))
            next.push_back(work);
    for (const void* work : state.putOff)
        if (!holds(next, work))
            next.push_back(work);
    return next;
}

} // namespace

bool SliceTurns::claim(const void* work)
{
    Turn& state = turn();
    const uint64_t now = Platform::LoopTurns::current();
    if (state.number != now) {
        state.owed = nextOwed(state);
        state.putOff.clear();
        state.number = now;
        state.holder = nullptr;
    }
    if (state.holder == work)
        return true;
    if (state.holder || (!state.owed.empty() && state.owed.front() != work)) {
        if (!holds(state.putOff, work))
            state.putOff.push_back(work);
        return false;
    }
    state.holder = work;
    std::erase(state.owed, work);
    return true;
}

std::chrono::steady_clock::time_point SliceTurns::sliceEnd()
{
    return std::max(Platform::LoopTurns::began() + kTurnShare, std::chrono::steady_clock::now() + kLeastSlice);
}
