#pragma once
// A launched controller (or a session over a store of its own) on the fake engine, URL tasks made in its store, and
// engine events handed to its sink as an engine thread would, then the main loop run until they are handled.

#include "AppFixture.h"
#include "Model/Records/PackageFilesAside.h"
#include "Model/Records/TaskWrapper.h"
#include "RavlinCore/EngineEventNames.h"
#include "SessionFixture.h"

#include <fstream>
#include <string_view>

namespace AppTests {

// `World` launches, saves the tasks, and gives its task manager and its engine.
template <class World> class EventsOver : public World {
protected:
    using EngineEvent = EventsHandling::EngineEvent;
    using EngineEntry = EventsHandling::EngineEntry;

    void SetUp() override
    {
        std::filesystem::create_directories(this->downloads());
        this->launch();
        this->engine->calls.clear();
    }

    // A URL task in the Downloads folder with its package, in `state`; its uid comes from the engine.
    RVUrl::Ptr makeTask(const std::string& name, int state)
    {
        const RVUrl::Ptr task = this->tasker().newEmptyTaskWithType(0);
        EXPECT_TRUE(task);
        task->setUrl("http://127.0.0.1/" + name);
        task->parseURL(QUrl(QString::fromStdString(task->urlValue())));
        task->setDecodedTargetFilePath((this->downloads() / name).string());
        task->setStateValue(state);
        EXPECT_TRUE(task->createWrapper());
        this->saveTasks();
        return task;
    }

    // Takes the task and its package away, so that the next one starts afresh.
    void dropTask(const RVUrl::Ptr& task)
    {
        removePackage(*task);
        this->tasker().deleteTask(task->uidValue());
        this->saveTasks();
    }

    // Takes the task's package away, as a deleting session does: nothing put aside for it lands there meanwhile.
    static void removePackage(const RVUrl& task)
    {
        PackageFilesAside::settle(task.wrapperPath());
        std::filesystem::remove_all(task.wrapperPath());
    }

    // Writes the partial file inside the task's package.
    static std::filesystem::path writePartial(const RVUrl& task, std::string_view bytes)
    {
        const std::filesystem::path file = *TaskWrapper(task.wrapperPath()).entry(task.targetFileName());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    static EngineEvent event(std::string_view name, uint32_t uid, std::vector<EngineEntry> more = {})
    {
        EngineEvent e{std::string(name), {EngineEntry{"uuid", uid}}};
        for (EngineEntry& entry : more)
            e.info.push_back(std::move(entry));
        return e;
    }

    // Hands the events over from another thread, as the engine does, and lets the controller handle them, finished
    // jobs' files placed.
    void send(std::vector<EngineEvent> events)
    {
        std::thread([&] {
            for (EngineEvent& e : events)
                EXPECT_TRUE(this->engine->sendEvent(std::move(e)));
        }).join();
        drainEvents();
        this->session().finishPlacingFiles();
        drainEvents();
    }
    void send(EngineEvent e) { send(std::vector<EngineEvent>{std::move(e)}); }

    static std::vector<int> logTypes(const RVTask& task)
    {
        std::vector<int> types;
        for (const KavoLogItem& item : task.downloadLog())
            types.push_back(item.type());
        return types;
    }
};

class EventsFixture : public EventsOver<AppFixture> {};
class SessionEventsFixture : public EventsOver<SessionFixture> {};

} // namespace AppTests
