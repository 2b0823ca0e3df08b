#pragma once
// Another long work of the main thread that wants a slice in every turn of the loop until it is stopped, and notes
// the turns it had.

#include "App/Events/SliceTurns.h"
#include "Platform/LoopTurns.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <set>

namespace AppTests {

class EveryTurn {
public:
    EveryTurn() { later(); }
    void stop() { _stopped = true; }
    std::set<uint64_t> ran;

private:
    void later()
    {
        QTimer::singleShot(0, &_context, [this] {
            if (_stopped)
                return;
            if (SliceTurns::claim(this))
                ran.insert(Platform::LoopTurns::current());
            later();
        });
    }
    bool _stopped = false;
    QObject _context;
};

} // namespace AppTests
