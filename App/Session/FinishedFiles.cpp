#include "App/Session/FinishedFiles.h"

#include "App/Events/SliceTurns.h"
#include "App/Session/PackageRemoval.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/Records/PackageFilesAside.h"
#include "Model/Records/TaskWrapper.h"
#include "Platform/BurstScope.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::file_type typeAt(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

// Whether nothing but a regular file (or nothing at all) is at the path: only such a place is written over.
bool mayReplace(const fs::path& path)
{
    const fs::file_type type = typeAt(path);
    return type == fs::file_type::not_found || type == fs::file_type::regular;
}

// The file the engine wrote, inside the package; empty when its name would lead out of it or it is not there.
fs::path partialFile(const fs::path& package, const std::string& name)
{
    const fs::path file = TaskWrapper(package).entry(name).value_or(fs::path());
    return !file.empty() && typeAt(file) == fs::file_type::regular ? file : fs::path();
}

// A link to the folder in each tag's folder; none where the folder itself is, nothing there already is replaced.
void linkIntoTagFolders(const fs::path& folder, const std::string& name, const std::vector<fs::path>& tagFolders)
{
    std::error_code error;
    const fs::path resolvedFolder = fs::weakly_canonical(folder, error);
    for (const fs::path& tagFolder : tagFolders) {
        const fs::path resolvedTagFolder = fs::weakly_canonical(tagFolder, error);
        const std::optional<fs::path> link = TagFolders::entryPath(resolvedTagFolder.string(), name);
        if (!link || fs::weakly_canonical(*link, error) == resolvedFolder)
            continue;
        fs::create_symlink(folder, *link, error);
    }
}

} // namespace

FinishedFiles::FinishedFiles(fs::path removalFolder, Handler placed)
    : _placed(std::move(placed)), _packages(std::make_unique<PackageRemoval>(std::move(removalFolder)))
{
}

FinishedFiles::~FinishedFiles()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void FinishedFiles::place(Placement placement)
{
    {
        std::lock_guard lock(_mutex);
        _waiting.push_back(std::move(placement));
        if (!_thread.joinable())
            _thread = std::thread([this] { run(); });
    }
    _changed.notify_all();
}

void FinishedFiles::finish()
{
    const auto idle = [this] { return _waiting.empty() && !_busy; };
    // The handler may place a file again (under another name): that placement is waited for too.
    while (true) {
        {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, idle);
        }
        _packages->finish();
        while (!readyIsEmpty())
            handOver();
        std::lock_guard lock(_mutex);
        if (idle())
            return;
    }
}

void FinishedFiles::handOverMade()
{
    {
        std::unique_lock lock(_mutex);
        _held = true;
        _changed.wait(lock, [this] { return !_busy; });
    }
    while (!readyIsEmpty())
        handOver();
    QMetaObject::invokeMethod(
        &_receiver,
        [this] {
            {
                std::lock_guard lock(_mutex);
                _held = false;
            }
            _changed.notify_all();
        },
        Qt::QueuedConnection);
}

bool FinishedFiles::readyIsEmpty()
{
    std::lock_guard lock(_mutex);
    return _ready.empty();
}

void FinishedFiles::run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return (!_waiting.empty() && !_held) || _stopping; });
        if (_stopping)
            return;
        const Placement placement = std::move(_waiting.front());
        _waiting.pop_front();
        _busy = true;
        lock.unlock();
        Placed placed = make(placement);
        lock.lock();
        _busy = false;
        _ready.push_back(std::move(placed));
        if (_ready.size() == 1)
            deliverLater();
        _changed.notify_all();
    }
}

FinishedFiles::Placed FinishedFiles::make(const Placement& placement)
{
    Placed placed{placement.uid, Outcome::placed, placement.destination, {}, false};

    const fs::path partial = partialFile(placement.package, placement.fileName);
    std::error_code error;
    switch (placement.kind) {
    case Kind::file:
        // Nothing to move: the task keeps its target, and the file is found missing.
        if (partial.empty()) {
            placed.outcome = Outcome::nothingToPlace;
            break;
        }
        // A regular file there is replaced; anything else (a folder, a link) stays.
        if (!mayReplace(placement.destination)) {
            placed.outcome = placement.mayTakeOtherName ? Outcome::taken : Outcome::failed;
            error = std::make_error_code(std::errc::file_exists);
        } else {
            fs::rename(partial, placement.destination, error);
        }
        break;
    case Kind::folderFile:
        // A regular file there is replaced; anything else stays, and the file stays in its package.
        if (partial.empty())
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        else if (placement.destination.empty() || !mayReplace(placement.destination))
            error = std::make_error_code(std::errc::file_exists);
        else
            fs::rename(partial, placement.destination, error);
        break;
    case Kind::folder:
        // A folder download without a target keeps its package.
        if (placement.destination.empty())
            break;
        fs::create_directories(placement.destination, error);
        error.clear();
        removePackage(placement.package);
        linkIntoTagFolders(placement.destination, placement.fileName, placement.tagFolders);
        break;
    }
    if (error) {
        if (placed.outcome == Outcome::placed)
            placed.outcome = Outcome::failed;
        placed.reason = error.message();
    } else if (placed.outcome == Outcome::placed && placement.kind != Kind::folder) {
        removePackage(placement.package);
    }
    if (typeAt(placement.package) != fs::file_type::directory)
        return placed;
    // A package kept gets what was put aside for it.
    PackageFilesAside::writeNow(placement.package);
    placed.fileMissing = partialFile(placement.package, placement.fileName).empty();
    return placed;
}

void FinishedFiles::removePackage(const fs::path& package)
{
    // Nothing put aside for it lands there once it is gone.
    PackageFilesAside::settle(package);
    _packages->remove(package);
}

void FinishedFiles::deliverLater()
{
    QMetaObject::invokeMethod(
        &_receiver, [this] { deliver(); }, Qt::QueuedConnection);
}

void FinishedFiles::deliver()
{
    // A disk that held the thread back may leave many at once: they go in slices, taking turns of the main loop with
    // its other long works (the engine events' pump, the adds).
    if (!SliceTurns::claim(this)) {
        deliverLater();
        return;
    }
    const auto sliceEnd = SliceTurns::sliceEnd();
    {
        // The slice's finishes look at their folders once (where each leads, which volume holds it).
        const Platform::BurstScope burst;
        do
            handOver();
        while (!readyIsEmpty() && std::chrono::steady_clock::now() < sliceEnd);
    }
    if (!readyIsEmpty())
        deliverLater();
}

void FinishedFiles::handOver()
{
    // A few in one call of the handler: one finish takes a millisecond or so.
    constexpr size_t perCall = 4;
    std::vector<Placed> ready;
    {
        std::lock_guard lock(_mutex);
        const auto end = _ready.begin() + std::ptrdiff_t(std::min(perCall, _ready.size()));
        ready.assign(std::make_move_iterator(_ready.begin()), std::make_move_iterator(end));
        _ready.erase(_ready.begin(), end);
    }
    if (!ready.empty())
        _placed(std::move(ready));
}
