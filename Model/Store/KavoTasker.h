#pragma once
// The task store manager: finds, creates and deletes task records, keeps their priority and list order,
// checks URLs and file names, and keeps the history of the total download speed. Main thread only, except
// taskWithUID, which any thread may call.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/TaskNumbers.h"
#include "Platform/Value.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {
class ObjectContext;
}

class ActiveTasks;

class KavoTasker {
public:
    // A free job id of the engine. Throws Exceptions::CoreException (ERR_NO_FREE_JOB_ID) when it has none.
    using JobIdSource = std::function<uint32_t()>;

    // A modal alert with one button; texts are already localized.
    struct Alert {
        enum class Style { Informational, Warning };
        Style style = Style::Informational;
        std::string messageText;
        std::string informativeText;
        std::string buttonTitle;
    };
    using AlertPresenter = std::function<void(const Alert&)>;

    // Completes task parameters with the user's saved new-task defaults.
    using NewTaskDefaults = std::function<Platform::Dictionary(const Platform::Dictionary&)>;

    struct SpeedSample {
        int64_t speed;
        Platform::Date time;
    };

    // Connections of a task added without the dialog.
    static constexpr int quickAddThreadsCount = 2;
    // Finished tasks are numbered from here.
    static constexpr uint32_t completeTaskPriorityBase = 10000;
    static constexpr size_t speedHistoryLength = 100;

    KavoTasker(JobIdSource newJobId, AlertPresenter showAlert, NewTaskDefaults defaultParams);
    ~KavoTasker();

    // The store's context; not owned, it must outlive its use here. Setting it saves at once the addresses
    // its fetch cleaned of clear passwords (see RVUrl::commitAddressCleaning).
    Platform::ObjectContext* managedObjectContext() const { return _context; }
    void setManagedObjectContext(Platform::ObjectContext* context);
    // Fills the indexes by address, file name and id that the name and address tests use (each a walk through every
    // task and a sort), one after the other, until the deadline; true while work is left. Launch calls it a pass at
    // a time once the window shows; an index not filled yet is filled by the first test that needs it.
    bool buildNextIndex(std::chrono::steady_clock::time_point deadline);
    // The indexes not filled yet, filled until the deadline (at least a step of one); true once all are. Work that
    // adds tasks calls it before its first test: a test would fill the rest of its index in one pass, which takes
    // long at a hundred thousand tasks.
    bool buildIndexes(std::chrono::steady_clock::time_point deadline);
    bool areIndexesBuilt() const;

    // ---- Lookups (tasks marked deleted are left out; caching is switched on by each call) ----
    // By ascending priority.
    std::vector<RVTask::Ptr> allTask();
    // Those of allTask's list that are scheduled, in its order; unlike allTask it switches no caching on.
    std::vector<RVTask::Ptr> scheduledTasks();
    // By uid.
    std::map<uint32_t, RVTask::Ptr> allTasks();
    // The same table without a copy, for a walk through every task; valid until the store or the caching changes.
    const std::map<uint32_t, RVTask::Ptr>& uidTable();
    // The tasks downloading, finishing, queued or held by an error they resume from, as allTask orders them: kept as
    // their states change, so the answer costs what these tasks cost, not the store.
    std::vector<RVTask::Ptr> activeTasks();
    // Those of them downloading, in no particular order.
    std::vector<RVTask::Ptr> downloadingTasks();
    // The tasks made since the last call (since the store was set, at first), oldest first: whoever keeps a list
    // of every task follows what was added without fetching them all again.
    std::vector<RVTask::Ptr> takeNewTasks();
    bool allowCaching() const { return _allowCaching; }
    // Off drops both caches.
    void setAllowCaching(bool allow);
    // From the cache while caching is on, else from the store (tasks marked deleted included).
    // Any thread: the lookup runs on the main thread, so never call it from a thread the main thread waits for.
    RVTask::Ptr taskWithUID(uint32_t uid);
    // One element per uid, in order; null where no task has it. Without a cached uid table the uid index answers,
    // as a table built now would.
    std::vector<RVTask::Ptr> tasksWithUIDS(const std::vector<uint32_t>& uids);
    // The numbers of the tasks allTask lists, in its order, from a table kept beside the records (no record is read);
    // valid until the store changes. Any order still owed is written first.
    std::vector<const TaskNumbers::Row*> numbersByPriority();
    // The same of the tasks the uid table holds, by ascending uid.
    std::vector<const TaskNumbers::Row*> numbersByUid();

    // ---- New tasks (each with a fresh uid; none when the engine has no id left) ----
    // A URL task (type 0) at the end of the list; none for any other type.
    RVUrl::Ptr newEmptyTaskWithType(int type);
    // A URL task from plain attribute values ("url", "referrer", "comment", "useAuthorization", "type",
    // "threadsCount", "targetFilePath", "fileSize", "state", "isDir", "isDirParent", "isScheduled",
    // "isSecureFtp", "isSuspended", "loadedSize", and the cookie text under "cookie"). Sets no priority or order.
    RVUrl::Ptr createNewTaskWithDict(const Platform::Dictionary& attributes);
    // Rebuilds a task from a package (a "<target>.kavo" folder) and its description. When a loaded task
    // already owns this package, that task with `isExists` set; none (and `isExists` untouched) when the
    // path is no package or its description cannot be read.
    RVUrl::Ptr loadTaskInfoFromFile(const std::filesystem::path& package, bool& isExists);

    // Quick add: checks the text; the parameters of a task that starts at once, tagged with `tags`, for the caller
    // to add. None when the text is no address the engine takes (the user was told).
    std::optional<Platform::Dictionary> createNewTask(std::string_view text, const std::vector<RVTag::Ptr>& tags = {});
    // Whether the text is a URL with a host and a scheme the engine speaks; alerts the user when not.
    bool checkInputUrl(std::string_view text);

    // ---- Names (each answered from an index the store's changes keep current) ----
    // Whether a URL task's address (or address after redirects) is the text, ignoring case and diacritics.
    bool isUrlExist(std::string_view text);
    // Whether a task with that target claims the name as the server's file name.
    bool isExistTaskByFolder(std::string_view folder, std::string_view name);
    // Whether any task but `uid`, in any folder, uses the name.
    bool isExistTaskByFolder(std::string_view folder, std::string_view name, uint32_t uid);
    // The name as a task will store it (SafeFileName), or "stem.1.ext", "stem.2.ext" ..., free of tasks and
    // of items in the folder. None when SafeFileName leaves nothing ("", " ", "/", "..").
    std::optional<std::string> uniqueFileName(std::string_view name, std::string_view folder);
    std::optional<std::string> uniqueFileName(std::string_view name, std::string_view folder, uint32_t uid);
    // The name made safe and, when a file or isTaken holds it, numbered: for callers that give out names the
    // store does not hold yet.
    std::optional<std::string> uniqueName(std::string_view name, std::string_view folder,
                                          const std::function<bool(const std::string&)>& isTaken);
    // The name made safe and, when a task or isPlanned holds it, numbered; the folder's items are not looked at:
    // for a caller that looks for the file itself, off the main thread.
    std::optional<std::string> unheldFileName(std::string_view name,
                                              const std::function<bool(const std::string&)>& isPlanned);

    // ---- Store ----
    // Hands the changes to the store, which writes them aside. False (and a console line) when an earlier save
    // could not be written; the store keeps it for the next try. Inside a StoreWriteGroup the save is put off to the
    // group's end.
    bool save();
    // Takes the task out of its tags and deletes the record; files are the caller's business.
    void deleteTask(uint32_t uid);
    // Deletes every task marked deleted.
    void removeDeletedTasks();

    // ---- Numbering (all task records, those marked deleted included) ----
    // order = 0, 1, 2 ... by ascending priority.
    void updateOrder();
    // Walking by order: unfinished tasks get 0, 1, 2 ..., finished ones 10000, 10001 ...
    void updatePriority();
    // updatePriority, answering the next priority of an unfinished task.
    uint32_t maxPriority();
    // A priority for a task that has just finished (the caller renumbers right after).
    uint32_t maxPriorityForCompleteTask();
    // Many tasks' priorities or orders at once, as a renumbering sets them: saved as any change is, but announced to
    // no observer, which spares a long renumbering a call per task.
    using Numbers = TaskNumbers::Numbers;
    void setPriorities(const Numbers& priorities);
    void setOrders(const Numbers& orders);
    // order = 0, 1, 2 ... by order, answering the next free one.
    uint32_t maxOrder();
    // The priorities of a task whose state has just become finished and of the others, as maxPriorityForCompleteTask
    // and a renumbering of every priority leave them, at the cost of the unfinished tasks behind it. The orders that
    // updateOrder would write are owed: the task's own goes past the last one at once, the rest are written by the
    // next add or at the end. Answers the priorities it changed (the task's among them); none, and nothing changed,
    // when the numbering is not known to be tidy: renumber the whole list then.
    std::optional<Numbers> placeFinishedTask(RVTask& task);

    // ---- Total speed history, oldest first, at most speedHistoryLength samples ----
    void addValueInToAllSpeedArray(int64_t speed);
    const std::deque<SpeedSample>& allSpeedArray() const { return _speedHistory; }

private:
    void saveCleanedAddresses();
    // The numbers of every task record, those marked deleted included, ascending by one of them; any order still
    // owed is written first.
    std::vector<const TaskNumbers::Row*> numbersBy(TaskNumbers::Number number);
    // The stored form of the name, or the first numbered form of it that isFree takes.
    std::optional<std::string> firstFreeName(std::string_view name,
                                             const std::function<bool(const std::string&)>& isFree);
    RVTask::Ptr lookupOnMainThread(uint32_t uid);
    RVTask::Ptr listedTaskWithUid(uint32_t uid);
    // A uid no task record holds; none when the engine cannot give one.
    std::optional<uint32_t> drawFreeUid() const;
    // A new URL task holding a free uid; none, and no record, when there is no id.
    RVUrl::Ptr insertUrlTask();
    void enterIntoTable(const RVTask::Ptr& task);
    // The orders following the priorities, owed since placeFinishedTask, when the numbering is tidy; true when it
    // wrote any.
    bool writeOrdersOwed();
    // Renumbers by order, answering how many tasks are unfinished.
    uint32_t renumberPriorities();
    void setNumbers(std::string_view attribute, const Numbers& numbers);
    void writeNumbers(std::string_view attribute, const Numbers& numbers);
    // The priority and order of a task put at the end of the list; renumbers every task only when the
    // numbering may have changed since it was last made, and then writes the orders it changes in the passes after.
    std::pair<uint32_t, uint32_t> nextNumbers();

    JobIdSource _newJobId;
    AlertPresenter _showAlert;
    NewTaskDefaults _defaultParams;
    Platform::ObjectContext* _context = nullptr;
    bool _allowCaching = true;
    std::optional<std::vector<RVTask::Ptr>> _taskList;
    // The store's count of task inserts and deletions when the list was made.
    uint64_t _taskListMadeAt = 0;
    std::optional<std::map<uint32_t, RVTask::Ptr>> _uidTable;
    std::vector<RVTask::Ptr> _newTasks;
    struct Indexes;
    std::unique_ptr<Indexes> _indexes;
    std::unique_ptr<ActiveTasks> _activeTasks;
    std::unique_ptr<TaskNumbers> _numbers;
    struct Numbering;
    std::shared_ptr<Numbering> _numbering;
    std::deque<SpeedSample> _speedHistory;
};
