#pragma once
// Folder downloads: an FTP folder's listing makes the folder, and every file the user wants becomes a task of its
// own, a slice of the names in each pass of the main loop, within the bounds of one folder download. Part of the
// session, which owns it; the tasks it makes go through the session's door. Main thread only.

#include "App/Events/Later.h"
#include "App/Seams/EngineOps.h"
#include "Model/Records/RVUrl.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DeferredJobs;
class FtpListSide;
class KavoTagger;
class KavoTasker;
class TargetFolders;
class TaskSession;
class VisibleTasks;

class FolderListings {
public:
    FolderListings(TaskSession& session, KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine,
                   TargetFolders& targetFolders, VisibleTasks& visibleTasks, FtpListSide& ftpList);
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // An FTP folder's listing: the folder is made and every file the user wants becomes a task of its own, a
    // slice of the names in each pass of the main loop. A listing that comes while one is added waits for it.
    void updateFtpFolderListHandler(const EventsHandling::EngineEvent& event);
    // Whether a listing's files are still being added, or a listing waits.
    bool addsListedFiles() const;
    // With the program: a listing's tasks so far are flushed, the rest is not made.
    void dropListings();
    // Reloads the task list on the first call and then on every fifth, while a listing adds its tasks.
    void reloadUI();
    // How far one folder download goes: folders below the one asked for are followed `depth` levels deep, and
    // at most `entries` of the names listed in them become tasks. Far beyond a real folder; tests choose less.
    struct FolderDownloadBounds {
        static constexpr size_t maxDepth = 32;
        static constexpr size_t maxEntries = 100'000;
        size_t depth = maxDepth;
        size_t entries = maxEntries;
    };
    void setFolderDownloadBounds(FolderDownloadBounds bounds) { _folderBounds = bounds; }

private:
    // The names of the listing the user wants; none when nothing is to be made (the user cancelled).
    std::optional<std::vector<std::string>> chooseListedNames(const RVUrl::Ptr& listing, std::vector<std::string> names,
                                                              const EventsHandling::EngineArray& list);
    // One task for a file of the listing, at `target`, handed to the engine.
    void addFolderFileTask(const RVUrl::Ptr& listing, const std::string& name, const std::filesystem::path& target);
    struct ListingPass;
    // The listing's names the user wants and what its bounds allow; none when nothing is to be made.
    std::shared_ptr<ListingPass> beginListing(const EventsHandling::EngineEvent& event);
    // Whether the folder download was deleted meanwhile.
    bool listingGone(const ListingPass& pass);
    // Gathers the targets of a slice of the store's tasks, and the next slice in a later pass; then checks the
    // folder download's bounds and starts adding the names.
    void gatherTargets();
    // Adds a slice of the listing's names, and the next slice in a later pass, until none is left.
    void addListedSlice();
    void addListedName(ListingPass& pass, const std::string& name);
    // A free name for a listed file whose cleaned name this listing already gave out.
    std::optional<std::filesystem::path> numberedTarget(const ListingPass& pass, const std::filesystem::path& target);
    // Flushes and saves what the listing added, and takes up the next listing waiting.
    void endListing();

    TaskSession& _session;
    KavoTasker& _tasker;
    KavoTagger& _tagger;
    DeferredJobs& _engine;
    TargetFolders& _targetFolders;
    VisibleTasks& _visibleTasks;
    FtpListSide& _ftpList;
    std::shared_ptr<ListingPass> _listingPass;
    std::deque<EventsHandling::EngineEvent> _waitingListings;
    bool _listingBusy = false;
    int _reloadCount = 0;
    FolderDownloadBounds _folderBounds;
    Later _later;
};
