#pragma once
// Adds a list of URLs one after another, driven from a thread of its own so that the main loop keeps the progress
// window alive. Every step that touches the store, the engine or the user runs on the main thread, the entries in
// short slices; the loop waits for each slice. Each slice's entries are planned there first, then their packages are
// made on the loop's thread, and then their tasks are added on the main thread: the main thread never waits for the
// downloads folder. A batch never outlives its adder: stop() (and the destructor) ends the loop and joins it, and a
// main-thread step the loop still waits for is abandoned, not waited for; packages made for entries not added are
// dropped.
//
// Threads: construct, start, cancel, stop and the destructor on the main thread; the steps run there too, but for
// makePackage and dropPackage, which run on the loop's thread.

#include "App/Intake/NewTaskPlan.h"
#include "Platform/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LoginRound;
class StoreWriteGroup;

class BatchAdder {
public:
    struct KnownUrlAnswer {
        bool add = false; // OK: the known URL is added again
        bool forAllLinks = false; // the check box: later known URLs get the same answer without asking
    };
    // The outside world of the loop; each runs on the main thread.
    struct Steps {
        std::function<void(size_t count)> setCount;
        std::function<void(size_t taken)> updateProgress;
        // The cancel question: true when the user confirms, ending the batch.
        std::function<bool()> confirmCancel;
        std::function<void(const std::vector<uint32_t>& uids)> deleteAdded;
        // Whether a task, or an entry of the slice not added yet, already downloads the URL.
        std::function<bool(const std::string& url, const std::vector<NewTaskPlan>& pending)> isKnown;
        std::function<KnownUrlAnswer(const std::string& url)> askKnown;
        // An entry's add: planned without the disk, its name free of the slice's plans not added yet (none: nothing
        // to add); its package made; its task added.
        std::function<std::optional<NewTaskPlan>(const Platform::Dictionary& params,
                                                 const std::vector<NewTaskPlan>& pending)>
            plan;
        std::function<void(NewTaskPlan& plan)> makePackage;
        std::function<std::optional<uint32_t>(NewTaskPlan&& plan)> addPlanned;
        // A task just added stopped, to start with the others once all are in (startAndGoOn).
        std::function<void(uint32_t uid)> startsOnceAllAreIn;
        // The package of a plan whose task is not added after all.
        std::function<void(const NewTaskPlan& plan)> dropPackage;
        // After the last entry: the progress window closes, the list is refreshed.
        std::function<void()> finish;
        // Then, without waiting: the tasks to start, in the order added (none unless the batch asked for it).
        std::function<void(const std::vector<uint32_t>& uids)> startAndGoOn;
    };

    explicit BatchAdder(Steps steps);
    ~BatchAdder();
    BatchAdder(const BatchAdder&) = delete;
    BatchAdder& operator=(const BatchAdder&) = delete;

    // Starts a batch of the parameters' "urls" (texts, or dictionaries with "url"); false while one runs, leaving the
    // parameters as they were.
    bool start(Platform::Dictionary&& params);
    // The progress window's cancel button: the loop asks the user before its next entry.
    void cancel() { _breakAdding = true; }
    // Whether the loop thread still runs.
    bool isRunning() const { return !_done->load(); }
    // Ends a running batch without its remaining steps and joins its thread.
    void stop();

private:
    class MainThreadWaits;
    // One batch as its main-thread steps see it.
    struct Pass {
        Platform::Array urls;
        Platform::Dictionary batch;
        // Each link's own cookies, when the list came with them.
        std::optional<Platform::Dictionary> linkCookies;
        size_t next = 0;
        size_t taken = 0;
        // The slice's entries planned, and how many of them are added.
        std::vector<NewTaskPlan> planned;
        size_t plannedAdded = 0;
        size_t grouped = 0;
        std::vector<uint32_t> added;
        // The batch asked to start at once: its tasks are added stopped and started once all are in.
        bool startAfterwards = false;
        bool askForKnown = true;
        bool skipKnown = false;
        bool cancelled = false;
    };
    void run(Platform::Dictionary params);
    // One slice of entries: planned, their packages made here, added, and the packages of those not added (the
    // batch cancelled or stopped) dropped; false when the batch is being stopped.
    bool addSlice(const std::shared_ptr<Pass>& pass);
    // On the main thread: plans entries from pass.next on, until the slice's time or size is up, the list ends or a
    // cancel is confirmed.
    void planSlice(Pass& pass);
    void planEntry(Pass& pass, const Platform::Value& entry);
    // The cancel question, when the button was pressed: true when the batch ends here (the user confirmed, or the
    // batch was stopped meanwhile).
    bool endsOnCancel(Pass& pass);
    // On the main thread: adds the slice's planned entries not added yet, until the slice's time is up.
    void addPlanned(Pass& pass);
    // Runs the work on the main thread and waits; false when the batch is being stopped.
    bool onMain(const std::function<void()>& work);

    Steps _steps;
    std::atomic<bool> _breakAdding{false};
    std::shared_ptr<MainThreadWaits> _waits;
    std::shared_ptr<std::atomic<bool>> _done = std::make_shared<std::atomic<bool>>(true);
    // The store writes of the entries being added, flushed once per group; opened and closed on the main thread.
    std::unique_ptr<StoreWriteGroup> _writeGroup;
    // The servers' stored logins, looked up once for the whole list; opened and closed on the main thread.
    std::unique_ptr<LoginRound> _logins;
    std::thread _thread;
};
