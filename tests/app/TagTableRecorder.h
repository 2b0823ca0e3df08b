#pragma once
// Test windows that keep what the tag table was asked to follow: its reloads and the senders of its deselections,
// in order. AppFixture makes windows of this kind follow the visible tasks of each controller it makes.

#include "App/TaskList/VisibleTasks.h"

#include <vector>

namespace AppTests {

class TagTableRecorder {
public:
    virtual ~TagTableRecorder() = default;

    int tagTableReloads = 0;
    std::vector<const void*> deselectSenders;

    void follow(VisibleTasks& visible)
    {
        QObject::connect(&visible, &VisibleTasks::tagsTableReloadRequested, &visible, [this] {
            ++tagTableReloads;
            tagTableReloaded();
        });
        QObject::connect(&visible, &VisibleTasks::deselectTagsRequested, &visible,
                         [this](const void* sender) { deselectSenders.push_back(sender); });
    }

protected:
    // For windows that keep one record of everything asked of them.
    virtual void tagTableReloaded() {}
};

} // namespace AppTests
