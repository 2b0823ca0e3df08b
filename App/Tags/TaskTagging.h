#pragma once
// A task's tags as the user gives them, and its file in its tags' folders: linked into them, taken out of them,
// and tagged with the tags' names. The records are read on the main thread in a later pass of its loop; the
// file-system work then runs on a background thread from plain copies and touches no record. A finished file
// moved into its tag's folder is told of (targetFileMoved) for the tasks to be saved. Main thread only.

#include "App/Events/Later.h"
#include "App/Seams/TaskTags.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KavoTagger;
class KavoTasker;

class TaskTagging : public QObject, public TaskTags {
    Q_OBJECT
public:
    // The managers are made at launch: none until then.
    TaskTagging(KavoTasker& tasker, KavoTagger& tagger);

    // An edited task's tag names (missing tags are made). A finished task's file is linked into the added tags'
    // folders and taken out of the removed ones'; a task left without a tag gets the default tag. Saves, then
    // clears our links from the removed tags' folders.
    void setTags(const std::vector<std::string>& names, const RVTask::Ptr& task) override;
    // A new task's tags: each named tag (made when missing), or the default tag when there is no name. Not saved.
    void setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names);
    // Removes our own links to the task's file from the tags' folders; the file itself and anything else
    // there (a user's file of the same name) stay.
    void clearLinksForTask(const RVTask::Ptr& task, const std::vector<RVTag::Ptr>& removedTags);
    // The task's tags as the file tags of its file and of each other name of it in its tags' folders, written
    // on a background thread from copies taken in a later pass of the main loop.
    void updateSystemTagsInBackgroundForTask(uint32_t uid);
    void updateSystemTagsForTask(const RVTask::Ptr& task) override;
    // A finished file: into its first tag's folder, then linked into the others and tagged.
    void applyTagsAfterDownloadComplete(uint32_t uid) override;
    // Whether the task's file lies directly in one of its tags' folders.
    bool isPathEqualToTags(const RVTask::Ptr& task);

signals:
    // A finished file went into its first tag's folder: its task's new path is to be saved.
    void targetFileMoved(uint32_t uid);

private:
    KavoTasker& _tasker;
    KavoTagger& _tagger;
    Later _later;
};
