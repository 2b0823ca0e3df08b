#pragma once
// Test windows that count the tag table's reloads they were asked for. AppFixture makes windows of this kind
// follow the visible tasks of each controller it makes.

#include "App/TaskList/VisibleTasks.h"

namespace AppTests {

class TagTableRecorder {
public:
    virtual ~TagTableRecorder() = default;

    int tagTableReloads = 0;

    void follow(VisibleTasks& visible)
    {
        QObject::connect(&visible, &VisibleTasks::tagsTableReloadRequested, &visible, [this] {
            ++tagTableReloads;
            tagTableReloaded();
        });
    }

protected:
    // For windows that keep one record of everything asked of them.
    virtual void tagTableReloaded() {}
};

} // namespace AppTests
