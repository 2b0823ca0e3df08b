// An FTP folder's listing: the folder task's folder is made, and each file the user wants becomes a task of its
// own that downloads into it.
#include "App/Session/FolderListings.h"

#include "App/Events/EngineEventValues.h"
#include "App/Events/SliceTurns.h"
#include "App/Folders/TargetFolders.h"
#include "App/Intake/TaskUrl.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/ShownUrl.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Seams/FtpListSide.h"
#include "App/Seams/Prompt.h"
#include "App/Session/PathTable.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/FreeInSlices.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/SafeFileName.h"
#include "Model/Helpers/StringFormSize.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/UrlParts.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Folders.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;
namespace Key = EventsHandling::Key;
using EventsHandling::EngineArray;

namespace {

// The confirmation of downloading a whole FTP folder (KavoSettingsSingleton::showsMessageForAction).
constexpr int kDownloadAllAction = 2;
// The list is reloaded at the first of these calls and then at every fifth.
constexpr int kReloadEvery = 5;

const std::string* entryText(const EventsHandling::EngineDictionary& entry, std::string_view key)
{
    const EventsHandling::EngineValue* value = EngineEventValues::find(entry, key);
    return value ? std::get_if<std::string>(value) : nullptr;
}

// The names in list order; "" for an entry without one, so that they line up with the file list's ticks.
std::vector<std::string> listedNames(const EngineArray& list)
{
    std::vector<std::string> names;
    for (const EventsHandling::EngineDictionary& entry : list) {
        const std::string* name = entryText(entry, Key::filename);
        names.push_back(name ? *name : std::string());
    }
    return names;
}

// The listing as the file list shows it.
Platform::Array fileListEntries(const EngineArray& list)
{
    Platform::Array entries;
    for (const EventsHandling::EngineDictionary& entry : list) {
        const std::string* name = entryText(entry, Key::filename);
        Platform::Dictionary row{{"filename", name ? *name : std::string()},
                                 {"size", EngineEventValues::entryNumber(entry, Key::size)}};
        if (const EventsHandling::EngineValue* folder = EngineEventValues::find(entry, Key::isFolder))
            if (const bool* isFolder = std::get_if<bool>(folder); isFolder && *isFolder)
                row.emplace("isFolder", true);
        if (const EventsHandling::EngineValue* date = EngineEventValues::find(entry, Key::date))
            if (const auto* when = std::get_if<EventsHandling::EngineDate>(date))
                row.emplace("date", std::chrono::time_point_cast<std::chrono::milliseconds>(*when));
        entries.emplace_back(std::move(row));
    }
    return entries;
}

// Where a listed file goes: one name inside the folder, never a path of the server's making, and made safe as
// any name a server gives (no controls, no invisible characters that disguise its kind, a bounded length).
std::optional<fs::path> listedFilePath(const fs::path& folder, const std::string& name)
{
    if (name.empty() || name == "." || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::optional<std::string> safe = SafeFileName(name);
    if (!safe)
        return std::nullopt;
    return Platform::Folders::safeJoin(folder, *safe);
}

// The folder's address as it stands (decoded, an escaped "/" in a folder's name would split it), one "/", then the
// name, escaped as a path segment.
QUrl childUrl(const std::string& folderUrl, const std::string& name)
{
    QUrl url = UrlParts::URLWithString(folderUrl);
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    // What a path segment may hold as it is stays ("!$&'()*+,;=:@"); "/", "?", "#" and "%" are escaped.
    const QByteArray segment = QUrl::toPercentEncoding(QString::fromStdString(name), "!$&'()*+,;=:@");
    url.setPath(path + QString::fromLatin1(segment), QUrl::StrictMode);
    return url;
}

// A target as the map below holds it: "~" expanded, no separator at the end.
std::string targetKey(const fs::path& path)
{
    return RecordPaths::plainPath(path.string()).value_or(path.string());
}

// A task's target as the listing's targets hold it, with its task: a folder listed again finds the files' tasks of
// the first time, and a listed folder finds the listings above it. Several tasks downloading to one target: the
// lowest uid's answers, the first a walk through the tasks by uid meets.
void gatherTarget(PathTable& targets, const Platform::ManagedObject& object)
{
    const auto* task = dynamic_cast<const RVTask*>(&object);
    if (!task || task->isDeletedTaskValue() || task->uid().isAbsent())
        return;
    const std::optional<std::string> target = task->targetFilePath();
    if (!target)
        return;
    const auto* url = dynamic_cast<const RVUrl*>(task);
    const PathTable::Holder holder{task->uidValue(), url && url->isDirParentValue()};
    auto [held, isNew] = targets.insert(targetKey(RecordPaths::expandTilde(*target)), holder);
    if (!isNew && holder.uid < held.uid)
        held = holder;
}

// Where a listed folder stands in its folder download: how many listings lie above it, and the folder the
// download began with.
struct FolderPlace {
    size_t depth = 0;
    std::string root;
};

FolderPlace placeOf(const PathTable& targets, const fs::path& folder)
{
    FolderPlace place{0, targetKey(folder)};
    for (const PathTable::Holder* at = targets.find(place.root); at && at->fromListing;) {
        const std::string parent = fs::path(place.root).parent_path().string();
        at = targets.find(parent);
        if (!at || parent == place.root)
            break;
        place.root = parent;
        ++place.depth;
    }
    return place;
}

// The tasks a folder download has made so far: every target below its first folder.
size_t entriesBelow(const PathTable& targets, const std::string& root)
{
    return targets.countBeginningWith(root + "/");
}

// A folder download cut at its bounds says so in the listing's log and the program's.
void cutFolderDownload(RVUrl& listing, const std::string& reason)
{
    qCWarning(kavoApp).noquote() << QString::fromStdString(reason);
    listing.addLogItem(TaskLogTexts::folderCutItem(reason));
}

} // namespace

FolderListings::FolderListings(TaskSession& session, KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine,
                               TargetFolders& targetFolders, VisibleTasks& visibleTasks, FtpListSide& ftpList)
    : _session(session),
      _tasker(tasker),
      _tagger(tagger),
      _engine(engine),
      _targetFolders(targetFolders),
      _visibleTasks(visibleTasks),
      _ftpList(ftpList)
{
}

// A listing's names are added a slice at a time, its bookkeeping kept in between: the window answers while a
// listing of many thousand files is added.
struct FolderListings::ListingPass {
    RVUrl::Ptr listing;
    fs::path folder;
    std::vector<std::string> names;
    size_t next = 0;
    // The store's tasks when the listing came, their targets gathered into `existing` a slice at a time before the
    // first name is added: a task made meanwhile does not count, one deleted meanwhile still does.
    std::vector<Platform::ManagedObject::Ptr> tasks;
    size_t gathered = 0;
    PathTable existing;
    // The targets this listing gave out: a later name that cleans up to one of them is numbered.
    PathTable added;
    // How many more tasks the folder download's bound allows, and the names it left out.
    size_t room = 0;
    size_t leftOut = 0;
    // One flush for the packages and the store writes of a group of listed files, not one each.
    std::unique_ptr<StoreWriteGroup> writes;
    size_t grouped = 0;
};

FolderListings::~FolderListings() = default;

void FolderListings::updateFtpFolderListHandler(const EventsHandling::EngineEvent& event)
{
    // One listing at a time, in the order they came: each counts the tasks the ones before it made.
    if (_listingBusy) {
        _waitingListings.push_back(event);
        return;
    }
    _listingBusy = true;
    _listingPass = beginListing(event);
    if (_listingPass)
        _later([this] { gatherTargets(); });
    else
        endListing();
}

bool FolderListings::addsListedFiles() const
{
    return _listingBusy || !_waitingListings.empty();
}

std::shared_ptr<FolderListings::ListingPass> FolderListings::beginListing(const EventsHandling::EngineEvent& event)
{
    const RVUrl::Ptr listing = _session.taskWithEventUid(EngineEventValues::uid(event));
    if (!listing)
        return nullptr;
    listing->setIsDirValue(true);
    const EngineArray* list = EngineEventValues::array(event, Key::fileList);
    if (!list || list->empty())
        return nullptr;
    std::optional<std::vector<std::string>> names = chooseListedNames(listing, listedNames(*list), *list);
    if (!names)
        return nullptr;

    // The files' packages go into the folder: it is there before them.
    const fs::path folder = RecordPaths::expandTilde(listing->targetFilePath().value_or(""));
    std::error_code error;
    if (!folder.empty())
        fs::create_directories(folder, error);
    if (folder.empty() || !fs::is_directory(folder, error)) {
        qCWarning(kavoApp).noquote() << "No folder for the listed files at" << QString::fromStdString(folder.string());
        reloadUI();
        return nullptr;
    }
    auto pass = std::make_shared<ListingPass>();
    if (Platform::ObjectContext* context = _tasker.managedObjectContext())
        pass->tasks = context->fetch(RVTask::entityName);
    pass->listing = listing;
    pass->folder = folder;
    pass->names = std::move(*names);
    return pass;
}

bool FolderListings::listingGone(const ListingPass& pass)
{
    return _session.taskWithEventUid(pass.listing->uidValue()) != pass.listing;
}

void FolderListings::gatherTargets()
{
    constexpr size_t tasksPerSlice = 8192;
    constexpr size_t tasksBetweenClockReads = 256;
    constexpr auto sliceTime = std::chrono::milliseconds(10);
    if (!_listingPass)
        return;
    ListingPass& pass = *_listingPass;
    if (listingGone(pass)) {
        endListing();
        return;
    }
    const auto sliceEnd = std::chrono::steady_clock::now() + sliceTime;
    for (size_t taken = 1; pass.gathered < pass.tasks.size() && taken <= tasksPerSlice; ++taken) {
        gatherTarget(pass.existing, *std::exchange(pass.tasks[pass.gathered++], nullptr));
        if (taken % tasksBetweenClockReads == 0 && std::chrono::steady_clock::now() >= sliceEnd)
            break;
    }
    if (pass.gathered < pass.tasks.size()) {
        _later([this] { gatherTargets(); });
        return;
    }
    pass.tasks = {};
    const FolderPlace place = placeOf(pass.existing, pass.folder);
    if (place.depth >= _folderBounds.depth) {
        cutFolderDownload(*pass.listing, "The folder download follows folders " + std::to_string(_folderBounds.depth) +
                                             " levels deep: the names in " + pass.folder.string() + " are left out.");
        reloadUI();
        // As a listing that makes nothing: no flush, no save.
        _listingPass.reset();
        endListing();
        return;
    }
    const size_t made = entriesBelow(pass.existing, place.root);
    pass.room = made < _folderBounds.entries ? _folderBounds.entries - made : 0;
    _later([this] { addListedSlice(); });
}

void FolderListings::addListedSlice()
{
    constexpr size_t namesPerSlice = 256;
    if (!_listingPass)
        return;
    // Another long work's slice ran in this turn of the loop (the engine events' pump, the adds): this one follows in
    // the next.
    if (!SliceTurns::claim(this)) {
        _later([this] { addListedSlice(); });
        return;
    }
    // A folder download deleted meanwhile makes no more tasks.
    ListingPass& pass = *_listingPass;
    if (listingGone(pass)) {
        endListing();
        return;
    }
    const auto sliceEnd = SliceTurns::sliceEnd();
    // The store's indexes launch has not built yet take the slice first: the first name's test would build the rest
    // of one in this pass.
    if (!_tasker.buildIndexes(sliceEnd)) {
        _later([this] { addListedSlice(); });
        return;
    }
    for (size_t taken = 0; pass.next < pass.names.size() && taken < namesPerSlice; ++taken) {
        addListedName(pass, pass.names[pass.next++]);
        if (std::chrono::steady_clock::now() >= sliceEnd)
            break;
    }
    if (pass.next < pass.names.size()) {
        _later([this] { addListedSlice(); });
        return;
    }
    if (pass.leftOut > 0)
        cutFolderDownload(*pass.listing, "The folder download makes at most " + std::to_string(_folderBounds.entries) +
                                             " tasks; names of " + pass.folder.string() +
                                             " left out: " + std::to_string(pass.leftOut) + ".");
    endListing();
}

void FolderListings::addListedName(ListingPass& pass, const std::string& name)
{
    // A crash loses at most the tasks of one group, and the disk is not flushed for every listed file.
    constexpr size_t addsPerWriteGroup = 200;
    std::optional<fs::path> target = listedFilePath(pass.folder, name);
    if (!target) {
        qCWarning(kavoApp).noquote() << "A listed name that leads out of its folder is skipped:"
                                     << QString::fromStdString(name);
        return;
    }
    if (pass.existing.contains(targetKey(*target)))
        return;
    if (pass.added.contains(targetKey(*target)) && !(target = numberedTarget(pass, *target))) {
        qCWarning(kavoApp).noquote() << "A listed name without a free file name is skipped:"
                                     << QString::fromStdString(name);
        return;
    }
    if (pass.room == 0) {
        ++pass.leftOut;
        return;
    }
    --pass.room;
    if (!pass.writes)
        pass.writes = std::make_unique<StoreWriteGroup>();
    pass.added.insert(targetKey(*target));
    addFolderFileTask(pass.listing, name, *target);
    if (++pass.grouped == addsPerWriteGroup) {
        // Saved at the group's end: unsaved, the whole listing's tasks would be written in one pass at its end.
        _session.SaveTasks();
        pass.writes.reset();
        pass.grouped = 0;
    }
}

std::optional<fs::path> FolderListings::numberedTarget(const ListingPass& pass, const fs::path& target)
{
    const auto isTaken = [&](const std::string& candidate) {
        const std::string key = targetKey(pass.folder / candidate);
        return pass.existing.contains(key) || pass.added.contains(key);
    };
    const std::optional<std::string> name =
        _tasker.uniqueName(target.filename().string(), pass.folder.string(), isTaken);
    return name ? Platform::Folders::safeJoin(pass.folder, *name) : std::nullopt;
}

void FolderListings::endListing()
{
    if (_listingPass) {
        // The last group ends (its files go to the flush) before the store is saved.
        _listingPass->writes.reset();
        _session.SaveTasks();
        reloadUI();
        // A listing may run to a hundred thousand names; its tables of targets are a few hundred blocks.
        FreeInSlices::release(std::move(_listingPass->names));
    }
    _listingPass.reset();
    _listingBusy = false;
    if (_waitingListings.empty())
        return;
    _later([this] {
        if (_listingBusy || _waitingListings.empty())
            return;
        EventsHandling::EngineEvent next = std::move(_waitingListings.front());
        _waitingListings.pop_front();
        updateFtpFolderListHandler(next);
    });
}

void FolderListings::dropListings()
{
    _waitingListings.clear();
    _listingPass.reset();
    _listingBusy = false;
}

std::optional<std::vector<std::string>>
FolderListings::chooseListedNames(const RVUrl::Ptr& listing, std::vector<std::string> names, const EngineArray& list)
{
    if (listing->isDirParentValue() || !KavoSettingsSingleton::showsMessageForAction(kDownloadAllAction))
        return names;
    // Nothing is fetched until the user has answered: the folder's row says it is starting, not downloading.
    _session.setTaskState(*listing, TaskState::activating, StateFollowUp::refreshRow);
    const PromptAnswer answer = _session.askAboutTask({PromptStyle::Warning,
                                                       "msgLoadFTPFolder",
                                                       Platform::localizedStringForKey("infoLoadFTPFolder"),
                                                       {"DownloadAllButton", "SelectButton", "CancelButton"},
                                                       "DownloadAllAlwaysButton"},
                                                      listing);
    KavoSettingsSingleton::setShowsMessage(answer.checked, kDownloadAllAction);
    _reloadCount = 0;
    if (answer.code == PromptAnswer::firstButton)
        return names;
    if (answer.code != PromptAnswer::secondButton) {
        reloadUI();
        return std::nullopt;
    }
    const std::string title = shownUrl(listing->urlValue());
    const std::optional<std::vector<bool>> ticks = _ftpList.chooseFtpFiles(title, fileListEntries(list));
    if (!ticks) {
        _session.deleteTask(listing, true);
        _visibleTasks.followNewTasks();
        return std::nullopt;
    }
    std::vector<std::string> chosen;
    for (size_t i = 0; i < names.size() && i < ticks->size(); ++i)
        if ((*ticks)[i])
            chosen.push_back(names[i]);
    return chosen;
}

void FolderListings::addFolderFileTask(const RVUrl::Ptr& listing, const std::string& name, const fs::path& target)
{
    const RVUrl::Ptr child = _tasker.newEmptyTaskWithType(0);
    if (!child) {
        qCWarning(kavoApp) << "No task for a listed file: the engine has no job id left";
        return;
    }
    const QUrl url = childUrl(listing->urlValue(), name);
    child->setUrl(TaskUrl::absoluteText(url));
    child->parseURL(url);
    child->setDecodedTargetFilePath(target.string());
    _targetFolders.validateMountSourceWithPath(target);
    child->setUseAuthorization(listing->useAuthorization());
    child->setUserName(listing->userName());
    child->setEncPassword(listing->encPassword());
    child->setComment(listing->comment());
    _session.setTaskState(*child, TaskState::queued, StateFollowUp::none);
    listing->setIsSuportResumeValue(true);
    for (const RVTag::Ptr& tag : listing->tags()) {
        child->addTagsObject(tag);
        _tagger.incRatingForTag(tag);
    }
    child->setIsDirValue(false);
    child->setIsDirParentValue(true);
    child->setIsSuspendedValue(false);
    child->setIsScheduledValue(false);
    child->setIsSuportResumeValue(true);
    child->setCreateTime(StringFormSize::currentDate());
    child->setIsSecureFtpValue(Platform::UserDefaults::standardUserDefaults().boolForKey("SecureConnection"));
    child->createWrapper();
    // newEmptyTaskWithType put the child at the end of the list and numbered it; numbering it again here would
    // copy and sort the whole list for every listed file.
    child->setReferrer(listing->referrer());
    child->setThreadsCountValue(listing->threadsCountValue());
    try {
        DownloadEntity entity;
        _session.buildEntity(entity, child);
        child->setMaxOrderId(listing->threadsCountValue());
        child->saveInfoToFile();
        _engine.AddJob(child->uidValue(), entity);
    } catch (const std::exception& error) {
        KavoLogger::error("%s", error.what());
    }
}

void FolderListings::reloadUI()
{
    if (_reloadCount == 0 || _reloadCount >= kReloadEvery) {
        _tasker.setAllowCaching(false);
        _visibleTasks.reloadTagsTable();
        // A listing may have added a hundred thousand tasks: the list follows them a slice at a time.
        _visibleTasks.followNewTasks();
        _reloadCount = 0;
    }
    ++_reloadCount;
}
