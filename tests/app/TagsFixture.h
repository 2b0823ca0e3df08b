#pragma once
// A launched controller whose windows are a TagWindows (the tag table's requests kept, calls counted), or a session
// over a store of its own; tags made by name in folders of the test's choosing, and the background work of finished
// files waited for.

#include "App/TaskList/VisibleTasks.h"
#include "CommandedWindows.h"
#include "EventsFixture.h"
#include "Model/Tags/KavoTagger.h"
#include "TagTableRecorder.h"

#include <QtCore/QThreadPool>

#include <algorithm>

#include <sys/stat.h>

namespace AppTests {

// The window side as far as tags, filters and search go.
class TagWindows : public CommandedWindows, public TagTableRecorder {
public:
    int hideSearchFieldCalls = 0;

    void hideSearchField() override { ++hideSearchFieldCalls; }
};

// `World` gives its tag manager and its visible tasks.
template <class World> class TagsOver : public EventsOver<World> {
protected:
    // A tag of that name (made when missing) whose folder is `folder`.
    RVTag::Ptr tagIn(const std::string& name, const std::filesystem::path& folder)
    {
        const RVTag::Ptr tag = this->tagger().tagWithName(name);
        tag->setPath(folder.string());
        return tag;
    }
    // A tag of that name in a folder of its own under the home's "tags".
    std::filesystem::path tagFolder(const std::string& name) const { return this->home.pathOf("tags/" + name); }
    RVTag::Ptr tag(const std::string& name) { return tagIn(name, tagFolder(name)); }
    std::string defaultName() { return this->tagger().defaultTag()->name().value_or(""); }

    // The names of the visible tasks' files, in list order.
    std::vector<std::string> visibleNames()
    {
        std::vector<std::string> names;
        for (const RVTask::Ptr& task : this->visibleTasks().rvVisibleTasks()) {
            const auto* url = dynamic_cast<const RVUrl*>(task.get());
            names.push_back(url ? url->targetFileNameRepresentation() : task->targetFileName());
        }
        return names;
    }

    // Lets the work queued on the main loop run, then the background work it started.
    static void finishFileWork()
    {
        drainEvents();
        QThreadPool::globalInstance()->waitForDone(5000);
        drainEvents();
    }

    static std::vector<std::string> tagNames(const RVTask& task)
    {
        std::vector<std::string> names;
        for (const RVTag::Ptr& tag : task.tags())
            names.push_back(tag->name().value_or(""));
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::optional<struct stat> lstatOf(const std::filesystem::path& path)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return std::nullopt;
        return st;
    }

    static bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
    {
        struct stat sa {
        }, sb{};
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }
};

class TagsFixture : public TagsOver<AppFixture> {
protected:
    TagsFixture() { windows = tagWindows; }

    std::shared_ptr<TagWindows> tagWindows = std::make_shared<TagWindows>();
};

class SessionTagsFixture : public TagsOver<SessionFixture> {};

} // namespace AppTests
