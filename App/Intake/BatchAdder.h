#pragma once
// Adds a list of URLs one after another, driven from a thread of its own so that the main loop keeps the progress
// window alive. Every step that touches the store, the engine or the user runs on the main thread, the entries in
// short slices; the loop waits for each slice. A batch never outlives its adder: stop() (and the destructor) ends the
// loop and joins it, and a main-thread step the loop still waits for is abandoned, not waited for.
//
// Threads: construct, start, cancel, stop and the destructor on the main thread; the steps run there too.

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
        std::function<bool(const std::string& url)> isKnown;
        std::function<KnownUrlAnswer(const std::string& url)> askKnown;
        std::function<std::optional<uint32_t>(const Platform::Dictionary& params)> add;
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
        size_t grouped = 0;
        std::vector<uint32_t> added;
        bool askForKnown = true;
        bool skipKnown = false;
        bool cancelled = false;
    };
    void run(Platform::Dictionary params);
    // On the main thread: entries from pass.next on, until the slice's time is up, the list ends or a cancel is
    // confirmed.
    void takeSlice(Pass& pass);
    void takeEntry(Pass& pass, const Platform::Value& entry);
    // Runs the work on the main thread and waits; false when the batch is being stopped.
    bool onMain(const std::function<void()>& work);

    Steps _steps;
    std::atomic<bool> _breakAdding{false};
    std::shared_ptr<MainThreadWaits> _waits;
    std::shared_ptr<std::atomic<bool>> _done = std::make_shared<std::atomic<bool>>(true);
    // The store writes of the entries being added, flushed once per group; opened and closed on the main thread.
    std::unique_ptr<StoreWriteGroup> _writeGroup;
    std::thread _thread;
};
