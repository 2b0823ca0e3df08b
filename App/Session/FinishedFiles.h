#pragma once
// The files of finished downloads, placed off the main thread: a rename or a new folder waits for the disk (its
// journal, while other downloads are written to it), which the main loop must not. One thread of its own takes the
// placements in the order given: the finished file leaves its package for its place (a folder download's folder is
// made), then the package goes. What each came to is handed back to the main thread, up to a few placements in one
// call of the handler, in slices that take turns with the loop's other long works (SliceTurns).
//
// A placement not made yet when the object goes is left undone: its task is not finished in the store, its file is
// still whole in its package, and the engine finishes it again at the next start.
// place() and the handler: main thread. The thread touches nothing but the paths it is given.

#include <QtCore/QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PackageRemoval;

class FinishedFiles {
public:
    enum class Kind {
        // A download's file: it goes to `destination`; a regular file there is replaced.
        file,
        // One file of a folder download: only a regular file at `destination` is replaced, nothing else is tried.
        folderFile,
        // A folder download's folder: made at `destination`, with a link to it in each of `tagFolders`.
        folder,
    };
    struct Placement {
        uint32_t uid = 0;
        Kind kind = Kind::file;
        std::filesystem::path package;
        // The partial file's name inside the package; for a folder, the links' name.
        std::string fileName;
        std::filesystem::path destination;
        // A file whose destination is held by something else than a regular file comes back `taken` instead of
        // failing, for the caller to give it a free name.
        bool mayTakeOtherName = false;
        std::vector<std::filesystem::path> tagFolders;
    };
    enum class Outcome {
        placed,
        // No partial file in the package: nothing moved.
        nothingToPlace,
        // The destination holds a folder or a link, and the file may take another name.
        taken,
        failed,
    };
    struct Placed {
        uint32_t uid = 0;
        Outcome outcome = Outcome::failed;
        std::filesystem::path destination;
        // Why it failed.
        std::string reason;
        // Whether the package is still there without its file: the download's file went missing.
        bool fileMissing = false;
    };
    using Handler = std::function<void(std::vector<Placed>)>;

    // Packages go into `removalFolder` (see PackageRemoval); `placed` hears what the placements came to.
    FinishedFiles(std::filesystem::path removalFolder, Handler placed);
    ~FinishedFiles();
    FinishedFiles(const FinishedFiles&) = delete;
    FinishedFiles& operator=(const FinishedFiles&) = delete;

    void place(Placement placement);
    // Waits until every placement given (also by the handler meanwhile) is made and the packages are removed,
    // handing what is ready to the handler at once: for the tests.
    void finish();
    // Hands the handler every placement made, the one under way included; the thread begins no other until the main
    // loop turns again. At quit, before the store is saved: a file in its place is a finished task in the store.
    void handOverMade();

private:
    void run();
    Placed make(const Placement& placement);
    void removePackage(const std::filesystem::path& package);
    bool readyIsEmpty();
    // Hands the handler what is ready, a slice of the loop's turn at a time.
    void deliver();
    void deliverLater();
    // Hands the handler the next few ready.
    void handOver();

    const Handler _placed;
    std::unique_ptr<PackageRemoval> _packages;
    // Hears the thread's word that results are ready, on the main thread; goes after the thread has stopped.
    QObject _receiver;
    std::mutex _mutex;
    std::condition_variable _changed;
    // Guarded by _mutex.
    std::deque<Placement> _waiting;
    std::vector<Placed> _ready;
    bool _busy = false;
    // Set by handOverMade until the main loop turns.
    bool _held = false;
    bool _stopping = false;
    // Started at the first placement.
    std::thread _thread;
};
