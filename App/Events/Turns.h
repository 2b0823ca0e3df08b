#pragma once
// Deferred work of several kinds that goes on in steps: one step a pass of the main loop, the works taking turns in
// the order they came, so that no two of them land in the same pass, nor one beside another long work's slice
// (SliceTurns): a step ends at SliceTurns::sliceEnd(). A step answers whether its work has more to do; one that answers
// false leaves the turns. A work added meanwhile (by a step too) takes its turn after those waiting. Main thread only.

#include "App/Events/Later.h"

#include <deque>
#include <functional>

class Turns {
public:
    void add(std::function<bool()> step);

private:
    void takeTurn();

    std::deque<std::function<bool()>> _works;
    bool _turnScheduled = false;
    // Last: its end drops the turn still waiting, before the works go.
    Later _later;
};
