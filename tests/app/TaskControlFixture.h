#pragma once
// A launched controller (or a session over a store of its own) on the fake engine whose windows have a selection and
// a folder chooser the test scripts; tasks are made in its store by EventsOver.

#include "EventsFixture.h"
#include "ScriptedWindows.h"

namespace AppTests {

// `World` gives the engine, the dialogs and the task manager.
template <class World> class TaskControlOver : public EventsOver<World> {
protected:
    TaskControlOver() { this->dialogs.folderChooser = scriptedWindows; }

    // A finished task whose file is in the Downloads folder.
    RVUrl::Ptr makeFinishedTask(const std::string& name, std::string_view bytes = "finished")
    {
        const RVUrl::Ptr task = this->makeTask(name, 9);
        // At the end of the finished ones, as a download that ends is placed.
        task->setPriorityValue(this->tasker().maxPriorityForCompleteTask());
        this->removePackage(*task);
        std::ofstream(*task->targetFilePath(), std::ios::binary) << bytes;
        task->setFileSizeValue(int64_t(bytes.size()));
        task->setLoadedSizeValue(int64_t(bytes.size()));
        task->setCompleteTime(
            std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()));
        this->saveTasks();
        return task;
    }

    // As the controller's deletions do, the task store's lists are made afresh after a task is gone.
    void dropTask(const RVUrl::Ptr& task)
    {
        EventsOver<World>::dropTask(task);
        this->tasker().setAllowCaching(false);
    }

    static std::vector<uint32_t> uidsOf(const std::vector<RVUrl::Ptr>& tasks)
    {
        std::vector<uint32_t> uids;
        for (const RVUrl::Ptr& task : tasks)
            uids.push_back(task->uidValue());
        return uids;
    }

    // The engine operations on jobs, leaving out the queries and the ids drawn for new tasks.
    std::vector<std::string> jobOps() const
    {
        std::vector<std::string> ops;
        for (const std::string& op : this->engine->opsLog())
            if (op.rfind("IsJobWaiting", 0) != 0 && op.rfind("GetJobState", 0) != 0 && op.rfind("NewJobId", 0) != 0)
                ops.push_back(op);
        return ops;
    }

    std::shared_ptr<ScriptedWindows> scriptedWindows = std::make_shared<ScriptedWindows>();
};

class TaskControlFixture : public TaskControlOver<AppFixture> {
protected:
    TaskControlFixture() { windows = scriptedWindows; }
};

class SessionTaskControlFixture : public TaskControlOver<SessionFixture> {
protected:
    void SetUp() override
    {
        TaskControlOver<SessionFixture>::SetUp();
        // As the program connects its windows.
        scriptedWindows->follow(session());
        QObject::connect(&session(), &TaskSession::deselectAllRequested, &session(),
                         [this] { scriptedWindows->deselectAll(); });
    }
};

} // namespace AppTests
