#pragma once
// What the controller asks of the media library. Until it exists nothing joins a playlist.

#include "Model/Records/RVTask.h"

// Main thread only.
class MediaLibrarySide {
public:
    virtual ~MediaLibrarySide() = default;

    // A finished task with a media-library tag joins that tag's playlist.
    virtual void addTaskToMediaLibrary(const RVTask::Ptr& task) { (void)task; }
};
