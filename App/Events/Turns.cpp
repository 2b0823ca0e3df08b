/*
 * Runs the queued steps in rotation, with _turnScheduled keeping at most one takeTurn waiting
 * however many works are added.
 */
#include "App/Events/Turns.h"

#include "App/Events/SliceTurns.h"

#include <utility>

void Turns::add(std::function<bool()> step)
{
    _works.push_back(std::move(step));
    if (_turnScheduled)
        return;
    _turnScheduled = true;
    _later([this] { takeTurn(); });
}

void Turns::takeTurn()
{
    if (!SliceTurns::claim(this)) {
        _later([this] { takeTurn(); });
        return;
    }
    // Taken out before it runs, because the step may itself call add and change the deque.
    std::function<bool()> step = std::move(_works.front());
    _works.pop_front();
    if (step())
        _works.push_back(std::move(step));
    _turnScheduled = !_works.empty();
    if (_turnScheduled)
        _later([this] { takeTurn(); });
}
