#include "Model/Store/KavoTasker.h"

#include "Model/Helpers/FreeInSlices.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/SafeFileName.h"
#include "Model/ModelLog.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Records/UrlParts.h"
#include "Model/Store/ActiveTasks.h"
#include "Model/Store/TaskTextIndex.h"
#include "Model/Tags/TextMatching.h"
#include "Platform/Folders.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/MainThread.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "RavlinCore/Exceptions.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace {

// The engine already tries hard for each id; this only guards against a store full of its answers.
constexpr int kMaxUidDraws = 100;
// Far beyond any real folder; keeps a hostile folder from holding us forever.
constexpr int kMaxNameCandidates = 100000;

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string trimmed(std::string_view text)
{
    return qs(text).trimmed().toStdString();
}

std::optional<std::string> stringAt(const Dictionary& values, std::string_view key)
{
    if (const std::string* found = Platform::lookup(values, key).asString())
        return *found;
    return std::nullopt;
}

// The name as a task stores it: setRedirectFile and setTargetFilePath pass it through SafeFileName,
// which decodes escapes, so a name that still changes would be stored as another one.
std::optional<std::string> storedForm(std::string_view name)
{
    std::optional<std::string> stored = SafeFileName(name);
    // Once through, a name only changes by getting shorter, and it is at most safeFileNameMaxBytes long.
    for (size_t pass = 0; stored && pass < safeFileNameMaxBytes; ++pass) {
        std::optional<std::string> again = SafeFileName(*stored);
        if (again == stored)
            return stored;
        stored = std::move(again);
    }
    return std::nullopt;
}

// Whether something (even a dangling link) occupies the name in the folder, or the name leads out of it.
bool isOccupied(std::string_view folder, const std::string& name)
{
    const std::optional<fs::path> path = Platform::Folders::safeJoin(RecordPaths::expandTilde(folder), name);
    if (!path)
        return true;
    std::error_code ec;
    return fs::exists(fs::symlink_status(*path, ec));
}

std::string joined(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + std::string(name);
}

bool isComplete(const RVTask& task)
{
    return task.stateValue() == TaskState::finished;
}

bool isComplete(const TaskNumbers::Row& row)
{
    return row.state == TaskState::finished;
}

// Renumbering sets only what changed, so a save writes only the tasks that moved.
void noteNumber(KavoTasker::Numbers& changed, RVTask& task, std::string_view attribute, uint32_t number)
{
    const Platform::Value& had = task.value(attribute);
    if (had.isAbsent() || had.toUInt64() != number)
        changed.push_back({&task, number});
}

// Each task's place in `rows` as its order, for the tasks whose order is another.
KavoTasker::Numbers ordersFollowing(const std::vector<const TaskNumbers::Row*>& rows)
{
    KavoTasker::Numbers orders;
    orders.reserve(rows.size());
    uint32_t order = 0;
    for (const TaskNumbers::Row* row : rows) {
        if (!row->hasOrder || row->order != order)
            orders.push_back({row->task.get(), order});
        ++order;
    }
    return orders;
}

std::optional<std::string> foldedText(const RVTask& task, std::string_view attribute)
{
    const std::string* text = task.value(attribute).asString();
    return text ? std::optional(TextMatching::foldCaseAndDiacritics(*text)) : std::nullopt;
}

// A task of the uid table that downloads a URL.
bool isListedUrlTask(const RVTask& task)
{
    return task.typeValue() == 0 && !task.isDeletedTaskValue() && !task.uid().isAbsent();
}

} // namespace

// The tasks by what the name and address tests ask for, so that adding many tasks does not walk through every
// task for each one.
struct KavoTasker::Indexes {
    explicit Indexes(Platform::ObjectContext& context)
        : urls(context, "url", [](const RVTask& task) { return foldedText(task, "url"); }),
          redirectUrls(context, "urlRedirect", [](const RVTask& task) { return foldedText(task, "urlRedirect"); }),
          fileNames(context, "targetFilePath", [](const RVTask& task) { return std::optional(task.targetFileName()); }),
          redirectFiles(context, "redirectFile",
                        [](const RVTask& task) {
                            const std::string* name = task.value("redirectFile").asString();
                            return name ? std::optional(*name) : std::nullopt;
                        }),
          uids(context, "uid", [](const RVTask& task) {
              return task.uid().isAbsent() ? std::nullopt : std::optional(std::to_string(task.uid().toUInt64()));
          })
    {
    }
    TaskTextIndex urls;
    TaskTextIndex redirectUrls;
    TaskTextIndex fileNames;
    TaskTextIndex redirectFiles;
    TaskTextIndex uids;

    static constexpr size_t count = 5;
    // Makes the next index not made yet, until the deadline; true while one is left.
    bool buildNext(std::chrono::steady_clock::time_point deadline)
    {
        const std::array<TaskTextIndex*, count> all = {&urls, &redirectUrls, &fileNames, &redirectFiles, &uids};
        if (made < count && all[made]->build(deadline))
            ++made;
        return made < count;
    }
    bool isBuilt() const { return made == count; }
    size_t made = 0;
};

// Whether the priorities and orders are as a full renumbering would leave them, with the counts it would give,
// so that a task added at the end of the list needs no renumbering. Any change of a priority, an order, or a
// task's state across finished and unfinished that the tasker did not make itself ends it.
// The store is read once when it is set: the counts are taken then, and the numbers a full renumbering would change
// are noted, to be written from the first add on a slice at a time (the add itself gives out the same numbers it
// would have, and the first add after launch no longer walks the whole store); nothing is written at load. Orders
// shared then behind priorities in place (two tasks in one place, as a crash amid those slices leaves them) are
// settled as after an add: whatever reads or sets a number first writes them.
// An add to an untidy store writes the priorities a full renumbering changes at once (the list is ordered by them)
// and owes the orders. The task added takes the order after the others, which a task still owed its own may hold
// too: until every order is written, whatever sorts or sets the numbers, or ends the numbering, writes the rest
// first (`settle`), so that no one sees two tasks in one place or has their numbers written over later.
struct KavoTasker::Numbering {
    // A number a full renumbering gives that the store does not hold yet.
    struct Owed {
        RVTask::Ptr task;
        uint32_t priority;
        uint32_t order;
    };
    // Writes of a slice: a pass of the main loop stays short, and so does the save after it.
    static constexpr size_t owedPerSlice = 512;

    bool tidy = false;
    bool renumbering = false;
    uint32_t incomplete = 0;
    uint32_t total = 0;
    // A task whose state has just become finished in a tidy numbering, until `placeFinishedTask` gives it its
    // place; any other change meanwhile ends the tidiness as before.
    const RVTask* finishing = nullptr;
    // Finished tasks placed since the orders last followed the priorities: each took an order past the last one,
    // so no two tasks share a place, but the orders skip the places those tasks left. An add writes them first.
    uint32_t pastEnd = 0;
    // The finished tasks when the numbering was made, sorted: a set of tens of thousands costs an allocation each.
    std::vector<const RVTask*> complete;
    std::vector<Owed> owed;
    size_t written = 0;
    bool writing = false;
    // The orders owed are written before anyone reads or sets a number.
    bool settleFirst = false;
    std::function<void()> save;

    // What a full renumbering does to the tasks as `order` sorts them: the counts it gives, and each number it
    // changes, noted to be written later (`owe`), the priorities written now and the orders noted (`oweOrders`),
    // or none allowed (`check`: else the numbering stays untidy). One walk, each number read once.
    enum class Changes { owe, oweOrders, check };
    void plan(const std::vector<const TaskNumbers::Row*>& byOrder, Changes changes = Changes::owe)
    {
        owed.clear();
        written = 0;
        settleFirst = false;
        finishing = nullptr;
        pastEnd = 0;
        complete.clear();
        uint32_t unfinished = 0;
        uint32_t order = 0;
        bool ordersShared = false;
        bool prioritiesOwed = false;
        const TaskNumbers::Row* lastOrdered = nullptr;
        Numbers priorities;
        if (changes == Changes::oweOrders)
            priorities.reserve(byOrder.size());
        for (const TaskNumbers::Row* row : byOrder) {
            const bool done = isComplete(*row);
            const uint32_t priority = done ? completeTaskPriorityBase + uint32_t(complete.size()) : unfinished++;
            if (done)
                complete.push_back(row->task.get());
            const bool priorityDiffers = !row->hasPriority || row->priority != priority;
            const bool orderDiffers = !row->hasOrder || row->order != order;
            if (changes == Changes::oweOrders) {
                if (priorityDiffers)
                    priorities.push_back({row->task.get(), priority});
                if (orderDiffers)
                    owed.push_back({row->task, priority, order});
            } else if (priorityDiffers || orderDiffers) {
                if (changes == Changes::check) {
                    complete.clear();
                    tidy = false;
                    return;
                }
                owed.push_back({row->task, priority, order});
            }
            if (row->hasOrder) {
                ordersShared = ordersShared || (lastOrdered && lastOrdered->order == row->order);
                lastOrdered = row;
            }
            prioritiesOwed = prioritiesOwed || priorityDiffers;
            ++order;
        }
        std::sort(complete.begin(), complete.end());
        setNumbers("priority", priorities);
        total = order;
        incomplete = unfinished;
        tidy = true;
        // Orders owed after an add are written by the first reader (two tasks share a place until then); so are
        // orders shared behind priorities in place, as a crash amid the passes after such an add leaves them in the
        // store. Gaps alone wait for the passes after the first add, as do owed priorities: written by the first
        // reader, those would reorder the list that launch shows and hands to the engine.
        settleFirst = changes == Changes::oweOrders ? !owed.empty() : ordersShared && !prioritiesOwed;
    }

    // Writes now every number still owed when the orders are (see above), but the one attribute of `changed` that
    // someone else has just set; true when any was written.
    bool settle(const RVTask* changed = nullptr, std::string_view attribute = {})
    {
        if (!settleFirst)
            return false;
        settleFirst = false;
        Numbers priorities;
        Numbers orders;
        orders.reserve(owed.size() - written);
        for (; written < owed.size(); ++written) {
            RVTask& task = *owed[written].task;
            if (&task != changed || attribute != "priority")
                noteNumber(priorities, task, "priority", owed[written].priority);
            if (&task != changed || attribute != "order")
                noteNumber(orders, task, "order", owed[written].order);
        }
        owed.clear();
        written = 0;
        setNumbers("priority", priorities);
        setNumbers("order", orders);
        return !priorities.empty() || !orders.empty();
    }

    // A change the numbering did not make: the numbers are no longer known to be tidy.
    void untidy(const RVTask* changed = nullptr, std::string_view attribute = {})
    {
        settle(changed, attribute);
        tidy = false;
    }

    bool wasComplete(const RVTask* task) const { return std::binary_search(complete.begin(), complete.end(), task); }
    // Tidy, and no finished task waiting for its place.
    bool inPlace() const { return tidy && !finishing; }

    // From the first add on: the owed numbers, a slice per pass, each slice saved.
    void startWriting()
    {
        if (writing || written == owed.size())
            return;
        writing = true;
        Platform::MainThread::dispatch([weak = self] {
            if (const std::shared_ptr<Numbering> numbering = weak.lock())
                numbering->writeSlice();
        });
    }

    void writeSlice()
    {
        writing = false;
        // A change made meanwhile by anyone else ends the plan: the next add renumbers the whole store.
        if (!inPlace()) {
            owed.clear();
            written = 0;
            settleFirst = false;
            return;
        }
        const size_t begin = written;
        const size_t end = std::min(owed.size(), begin + owedPerSlice);
        Numbers priorities;
        Numbers orders;
        for (; written < end; ++written) {
            RVTask& task = *owed[written].task;
            noteNumber(priorities, task, "priority", owed[written].priority);
            noteNumber(orders, task, "order", owed[written].order);
        }
        setNumbers("priority", priorities);
        setNumbers("order", orders);
        if (end > begin)
            save();
        if (written == owed.size()) {
            owed.clear();
            written = 0;
            settleFirst = false;
            return;
        }
        startWriting();
    }

    void observe(Platform::ObjectContext& context)
    {
        const std::weak_ptr<Numbering> weak = self;
        for (const char* key : {"priority", "order", "state"})
            context.addObserver(nullptr, key, [weak](Platform::ManagedObject& object, std::string_view changed) {
                const std::shared_ptr<Numbering> numbering = weak.lock();
                const auto* task = dynamic_cast<const RVTask*>(&object);
                if (!numbering || !numbering->tidy || numbering->renumbering || !task)
                    return;
                if (changed == "state") {
                    const bool done = isComplete(*task);
                    if (done == numbering->wasComplete(task))
                        return;
                    // A download that has just finished, placed by the caller right after; orders owed are
                    // written first, as for any change.
                    if (done && !numbering->finishing) {
                        numbering->settle(task, changed);
                        numbering->finishing = task;
                        return;
                    }
                }
                numbering->untidy(task, changed);
            });
    }
    std::weak_ptr<Numbering> self;
    std::function<void(std::string_view, const Numbers&)> setNumbers;
};

KavoTasker::KavoTasker(JobIdSource newJobId, AlertPresenter showAlert, NewTaskDefaults defaultParams)
    : _newJobId(std::move(newJobId)), _showAlert(std::move(showAlert)), _defaultParams(std::move(defaultParams))
{
}

KavoTasker::~KavoTasker()
{
    if (_numbering) {
        const bool settled = _numbering->settle();
        if (writeOrdersOwed() || settled)
            save();
    }
    StoreWriteGroup::runNow(this);
    StoreWriteGroup::finishFlushes();
}

void KavoTasker::setManagedObjectContext(Platform::ObjectContext* context)
{
    StoreWriteGroup::runNow(this);
    _context = context;
    _taskList.reset();
    _uidTable.reset();
    _newTasks.clear();
    _indexes.reset();
    _activeTasks.reset();
    _numbering.reset();
    _numbers.reset();
    if (context) {
        // Filled one a pass after the window shows (`buildNextIndex`), or by the first question that needs one.
        _indexes = std::make_unique<Indexes>(*context);
        _numbering = std::make_shared<Numbering>();
        _numbering->self = _numbering;
        _numbering->save = [this] { save(); };
        _numbering->setNumbers = [this](std::string_view attribute, const Numbers& numbers) {
            writeNumbers(attribute, numbers);
        };
        _numbering->observe(*context);
        _numbers = std::make_unique<TaskNumbers>(*context);
        const std::vector<const TaskNumbers::Row*> byOrder = _numbers->sortedBy(TaskNumbers::Number::order, false);
        _numbering->plan(byOrder);
        std::vector<RVTask::Ptr> tasks;
        tasks.reserve(byOrder.size());
        for (const TaskNumbers::Row* row : byOrder)
            tasks.push_back(row->task);
        _activeTasks = std::make_unique<ActiveTasks>(*context, tasks);
    }
    saveCleanedAddresses();
}

void KavoTasker::saveCleanedAddresses()
{
    if (!_context)
        return;
    bool cleaned = false;
    for (const RVUrl::Ptr& task : _context->fetch<RVUrl>(RVUrl::entityName))
        cleaned = task->commitAddressCleaning() || cleaned;
    if (cleaned)
        save();
}

std::vector<const TaskNumbers::Row*> KavoTasker::numbersBy(TaskNumbers::Number number)
{
    if (_numbering)
        _numbering->settle();
    return _numbers ? _numbers->sortedBy(number, false) : std::vector<const TaskNumbers::Row*>{};
}

std::vector<const TaskNumbers::Row*> KavoTasker::numbersByPriority()
{
    if (_numbering)
        _numbering->settle();
    return _numbers ? _numbers->sortedBy(TaskNumbers::Number::priority, true) : std::vector<const TaskNumbers::Row*>{};
}

std::vector<const TaskNumbers::Row*> KavoTasker::numbersByUid()
{
    return _numbers ? _numbers->byUid() : std::vector<const TaskNumbers::Row*>{};
}

// ---- Lookups ----

std::vector<RVTask::Ptr> KavoTasker::allTask()
{
    if (_allowCaching && _taskList)
        return *_taskList;
    const std::vector<const TaskNumbers::Row*> byPriority = numbersByPriority();
    std::vector<RVTask::Ptr> tasks;
    tasks.reserve(byPriority.size());
    for (const TaskNumbers::Row* row : byPriority)
        tasks.push_back(row->task);
    _taskList = tasks;
    _taskListMadeAt = _context ? _context->insertsAndDeletions(RVTask::entityName) : 0;
    _allowCaching = true;
    return tasks;
}

std::vector<RVTask::Ptr> KavoTasker::scheduledTasks()
{
    std::vector<RVTask::Ptr> scheduled;
    if (!(_allowCaching && _taskList)) {
        // The list allTask would make now, the scheduled tasks alone, without making it: no record is read.
        if (_numbers)
            for (const TaskNumbers::Row* row : _numbers->scheduledBy(TaskNumbers::Number::priority, true))
                scheduled.push_back(row->task);
        return scheduled;
    }
    if (!_numbers || _context->insertsAndDeletions(RVTask::entityName) != _taskListMadeAt) {
        // Tasks came or went since the kept list was made: it may hold records the table no longer does.
        for (const RVTask::Ptr& task : *_taskList)
            if (task->isScheduledValue())
                scheduled.push_back(task);
        return scheduled;
    }
    // Every task of the kept list is in the table, whose scheduled mark answers for it.
    std::vector<const RVTask*> marked;
    for (const TaskNumbers::Row& row : _numbers->rows())
        if (row.scheduled)
            marked.push_back(row.task.get());
    std::sort(marked.begin(), marked.end());
    for (const RVTask::Ptr& task : *_taskList)
        if (std::binary_search(marked.begin(), marked.end(), task.get()))
            scheduled.push_back(task);
    return scheduled;
}

std::vector<RVTask::Ptr> KavoTasker::activeTasks()
{
    return _activeTasks ? _activeTasks->byPriority() : std::vector<RVTask::Ptr>{};
}

std::vector<RVTask::Ptr> KavoTasker::downloadingTasks()
{
    return _activeTasks ? _activeTasks->downloading() : std::vector<RVTask::Ptr>{};
}

std::vector<RVTask::Ptr> KavoTasker::takeNewTasks()
{
    return std::exchange(_newTasks, {});
}

std::map<uint32_t, RVTask::Ptr> KavoTasker::allTasks()
{
    return uidTable();
}

const std::map<uint32_t, RVTask::Ptr>& KavoTasker::uidTable()
{
    if (_allowCaching && _uidTable)
        return *_uidTable;
    _allowCaching = true;
    // Made from the numbers kept beside the records, already in uid order: no record is read. A record without uid
    // must not turn up as task 0.
    std::map<uint32_t, RVTask::Ptr> table;
    for (const TaskNumbers::Row* row : numbersByUid())
        table.emplace_hint(table.end(), row->uid, row->task);
    _uidTable = std::move(table);
    return *_uidTable;
}

void KavoTasker::setAllowCaching(bool allow)
{
    _allowCaching = allow;
    if (!allow) {
        // A reference to every task: let go over the next passes of the main loop, not all in this one.
        if (_taskList)
            FreeInSlices::release(std::move(*_taskList));
        if (_uidTable)
            FreeInSlices::release(std::move(*_uidTable));
        _taskList.reset();
        _uidTable.reset();
    }
}

bool KavoTasker::buildNextIndex(std::chrono::steady_clock::time_point deadline)
{
    return _indexes && _indexes->buildNext(deadline);
}

bool KavoTasker::buildIndexes(std::chrono::steady_clock::time_point deadline)
{
    while (buildNextIndex(deadline))
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    return true;
}

bool KavoTasker::areIndexesBuilt() const
{
    return !_indexes || _indexes->isBuilt();
}

RVTask::Ptr KavoTasker::taskWithUID(uint32_t uid)
{
    if (Platform::MainThread::isMainThread())
        return lookupOnMainThread(uid);
    RVTask::Ptr task;
    Platform::MainThread::runSync([&] { task = lookupOnMainThread(uid); });
    return task;
}

RVTask::Ptr KavoTasker::lookupOnMainThread(uint32_t uid)
{
    if (_allowCaching) {
        const std::map<uint32_t, RVTask::Ptr>& table = uidTable();
        const auto found = table.find(uid);
        return found == table.end() ? nullptr : found->second;
    }
    if (!_context)
        return nullptr;
    // The uid index answers without a walk through every task; a uid held twice is left to the walk's store order.
    if (_indexes) {
        std::vector<const RVTask*> holders;
        _indexes->uids.anyEqualTo(std::to_string(uid), [&holders](const RVTask& task) {
            if (std::find(holders.begin(), holders.end(), &task) == holders.end())
                holders.push_back(&task);
            return holders.size() > 1;
        });
        if (holders.empty())
            return nullptr;
        if (holders.size() == 1)
            return std::const_pointer_cast<RVTask>(
                std::static_pointer_cast<const RVTask>(holders.front()->shared_from_this()));
    }
    const std::vector<RVTask::Ptr> found = _context->fetch<RVTask>(RVTask::entityName, [uid](const auto& object) {
        const Value& value = object.value("uid");
        return !value.isAbsent() && value.toUInt64() == uid;
    });
    return found.empty() ? nullptr : found.front();
}

std::vector<RVTask::Ptr> KavoTasker::tasksWithUIDS(const std::vector<uint32_t>& uids)
{
    std::vector<RVTask::Ptr> tasks;
    tasks.reserve(uids.size());
    // A table dropped by a renumbering is not built again for a few uids: the uid index answers them as it would.
    if (!(_allowCaching && _uidTable) && _indexes) {
        for (uint32_t uid : uids)
            tasks.push_back(listedTaskWithUid(uid));
        return tasks;
    }
    const std::map<uint32_t, RVTask::Ptr>& table = uidTable();
    for (uint32_t uid : uids) {
        const auto found = table.find(uid);
        tasks.push_back(found == table.end() ? nullptr : found->second);
    }
    return tasks;
}

// As the uid table holds it: the first task in store order not marked deleted.
RVTask::Ptr KavoTasker::listedTaskWithUid(uint32_t uid)
{
    const RVTask* first = nullptr;
    _indexes->uids.anyEqualTo(std::to_string(uid), [&first](const RVTask& task) {
        if (!task.isDeletedTaskValue() && (!first || task.storeOrder() < first->storeOrder()))
            first = &task;
        return false;
    });
    return first ? std::const_pointer_cast<RVTask>(std::static_pointer_cast<const RVTask>(first->shared_from_this()))
                 : nullptr;
}

// ---- New tasks ----

std::optional<uint32_t> KavoTasker::drawFreeUid() const
{
    const auto held = [this](uint32_t uid) {
        return _indexes->uids.anyEqualTo(std::to_string(uid), [](const RVTask&) { return true; });
    };
    try {
        for (int draw = 0; draw < kMaxUidDraws; ++draw) {
            const uint32_t uid = _newJobId();
            // 0 is no id: a task without one reads as 0.
            if (uid != 0 && !held(uid))
                return uid;
        }
        qCWarning(kavoModel, "No task id is free: every id the engine drew is held by a stored task");
    } catch (const Exceptions::CoreException& e) {
        qCWarning(kavoModel).noquote() << "The engine has no task id left:" << e.what();
    }
    return std::nullopt;
}

RVUrl::Ptr KavoTasker::insertUrlTask()
{
    // The id comes first: a task must never exist without one.
    const std::optional<uint32_t> uid = drawFreeUid();
    if (!uid)
        return nullptr;
    RVUrl::Ptr task = _context->insertNewObject<RVUrl>(RVUrl::entityName);
    _numbers->inserted(task);
    task->setUid(*uid);
    _newTasks.push_back(task);
    return task;
}

void KavoTasker::enterIntoTable(const RVTask::Ptr& task)
{
    if (_allowCaching && _uidTable)
        (*_uidTable)[task->uidValue()] = task;
}

RVUrl::Ptr KavoTasker::newEmptyTaskWithType(int type)
{
    if (type != 0 || !_context)
        return nullptr;
    const auto [priority, order] = nextNumbers();
    RVUrl::Ptr task = insertUrlTask();
    if (!task)
        return nullptr;
    task->setLoadSpeedValue(0);
    task->setTypeValue(0);
    enterIntoTable(task);
    // At the end of the list, unfinished: the numbering stays as a renumbering would make it.
    _numbering->renumbering = true;
    task->setPriorityValue(priority);
    task->setOrderValue(order);
    _numbering->renumbering = false;
    ++_numbering->incomplete;
    ++_numbering->total;
    task->setSpeedLimitValue(0);
    task->setSpeedLimitUValue(0);
    return task;
}

RVUrl::Ptr KavoTasker::createNewTaskWithDict(const Dictionary& attributes)
{
    if (!_context)
        return nullptr;
    _numbering->untidy();
    RVUrl::Ptr task = insertUrlTask();
    if (!task)
        return nullptr;
    const std::optional<std::string> url = stringAt(attributes, "url");
    task->setUrl(url);
    if (const std::optional<std::string> referrer = stringAt(attributes, "referrer"))
        task->setReferrer(*referrer);
    task->setComment(stringAt(attributes, "comment"));
    if (const std::optional<std::string> target = stringAt(attributes, "targetFilePath"))
        task->setTargetFilePath(RecordPaths::expandTilde(*target));
    // Each value lands only when its attribute can hold it.
    for (std::string_view key : {"useAuthorization", "type", "threadsCount", "fileSize", "state", "isDir",
                                 "isDirParent", "isScheduled", "isSecureFtp", "isSuspended", "loadedSize"})
        task->setValue(key, Platform::lookup(attributes, key));
    task->setCookies(stringAt(attributes, "cookie"));
    if (url)
        task->parseURL(UrlParts::URLWithString(*url));
    return task;
}

RVUrl::Ptr KavoTasker::loadTaskInfoFromFile(const fs::path& package, bool& isExists)
{
    if (!_context)
        return nullptr;
    fs::path packagePath = package.lexically_normal();
    if (!packagePath.has_filename())
        packagePath = packagePath.parent_path();
    // The target is the package path less its extension; any other folder would make the task's target
    // the very folder it was read from, and its package another one.
    if (packagePath.extension() != "." + std::string(TaskWrapper::extension))
        return nullptr;
    _numbering->untidy();
    const TaskWrapper wrapper(packagePath);
    // Only what a package may say about a task: no ids, credentials, state or paths.
    const std::optional<Dictionary> info = wrapper.readInfo();
    if (!info)
        return nullptr;
    // The same package opened again is the task that already owns it.
    const std::map<uint32_t, RVTask::Ptr>& table = uidTable();
    const auto loadedCount = uint32_t(table.size());
    for (const auto& [uid, loaded] : table) {
        if (fs::path(loaded->wrapperPath()).lexically_normal() == wrapper.path()) {
            isExists = true;
            return std::dynamic_pointer_cast<RVUrl>(loaded);
        }
    }
    RVUrl::Ptr task = insertUrlTask();
    if (!task)
        return nullptr;
    task->setTypeValue(0);
    task->setUseAuthorizationValue(false);
    for (const auto& [key, value] : *info)
        task->setValue(key, value);
    task->setPriorityValue(loadedCount);
    task->setOrderValue(loadedCount);
    updatePriority();
    if (const std::optional<std::string> url = task->url())
        task->parseURL(UrlParts::URLWithString(*url));
    task->setDecodedTargetFilePath(RecordPaths::expandTilde(fs::path(packagePath).replace_extension().string()));
    enterIntoTable(task);
    task->readDownloadMap();
    task->readCookies();
    isExists = false;
    return task;
}

std::optional<Dictionary> KavoTasker::createNewTask(std::string_view text, const std::vector<RVTag::Ptr>& tags)
{
    std::string url(text);
    if (UrlParts::URLWithString(url).scheme().trimmed().isEmpty())
        url = "http" + url;
    if (!checkInputUrl(url))
        return std::nullopt;
    Dictionary params{
        {"sender", "QuickAdd"},
        {"type", 0},
        {"isOk", true},
        {"url", url},
        {"useAuthorization", false},
        {"threadsCount", quickAddThreadsCount},
        {"startType", 1},
    };
    if (!tags.empty()) {
        Platform::Array names;
        for (const RVTag::Ptr& tag : tags)
            names.emplace_back(tag->name().value_or(""));
        params.emplace("tags", std::move(names));
    }
    return _defaultParams(params);
}

bool KavoTasker::checkInputUrl(std::string_view text)
{
    const std::string candidate = trimmed(text);
    const QUrl url = UrlParts::URLWithString(candidate);
    if (candidate.empty() || !url.isValid() || url.host().isEmpty()) {
        _showAlert({Alert::Style::Informational, Platform::localizedStringForKey("errNewTaskInvalidInput"),
                    Platform::localizedStringForKey("errNewTaskInvalidURL"),
                    Platform::localizedStringForKey("OKButton")});
        return false;
    }
    const std::string scheme = url.scheme().toLower().toStdString();
    const auto& supported = RVUrl::supportedSchemes();
    if (std::find(supported.begin(), supported.end(), scheme) != supported.end())
        return true;
    std::string informative = Platform::localizedStringForKey("errNewTaskInvalidScheme");
    if (!scheme.empty())
        informative += " \"" + url.scheme().toStdString() + "\"";
    _showAlert({Alert::Style::Warning, Platform::localizedStringForKey("errNewTaskInvalidInput"), informative,
                Platform::localizedStringForKey("OKButton")});
    return false;
}

// ---- Names ----

bool KavoTasker::isUrlExist(std::string_view text)
{
    if (!_indexes)
        return false;
    // Stored addresses carry no password (it is kept enciphered), so neither may the one compared. The whole address
    // is compared: one that merely begins a stored address (".../a" and ".../ab") names another file.
    const QString wanted = qs(UrlParts::withoutPassword(text));
    const std::string folded = TextMatching::foldCaseAndDiacritics(wanted.toStdString());
    if (_indexes->urls.anyEqualTo(folded, isListedUrlTask))
        return true;
    if (!QUrl(wanted, QUrl::StrictMode).isValid()) {
        const std::string encoded = QUrl(wanted, QUrl::TolerantMode).toEncoded().toStdString();
        if (_indexes->urls.anyEqualTo(TextMatching::foldCaseAndDiacritics(encoded), isListedUrlTask))
            return true;
    }
    return _indexes->redirectUrls.anyEqualTo(folded, isListedUrlTask);
}

bool KavoTasker::isExistTaskByFolder(std::string_view folder, std::string_view name)
{
    if (!_indexes)
        return false;
    const std::string path = joined(folder, name);
    return _indexes->redirectFiles.anyEqualTo(name, [&](const RVTask& task) {
        const std::string* target = task.value("targetFilePath").asString();
        return dynamic_cast<const RVUrl*>(&task) && target && *target == path;
    });
}

bool KavoTasker::isExistTaskByFolder(std::string_view, std::string_view name, uint32_t uid)
{
    if (!_indexes)
        return false;
    const auto isOther = [uid](const RVTask& task) { return task.value("uid").toUInt64() != uid; };
    return _indexes->fileNames.anyEqualTo(name, isOther) ||
           _indexes->redirectFiles.anyEqualTo(name, [&](const RVTask& task) {
               return isOther(task) && dynamic_cast<const RVUrl*>(&task) && task.typeValue() == 0;
           });
}

std::optional<std::string> KavoTasker::firstFreeName(std::string_view name,
                                                     const std::function<bool(const std::string&)>& isFree)
{
    const std::optional<std::string> stored = storedForm(name);
    if (!stored)
        return std::nullopt;
    setAllowCaching(false);
    std::optional<std::string> candidate = stored;
    for (int k = 1; k <= kMaxNameCandidates; ++k) {
        if (candidate && isFree(*candidate))
            return candidate;
        candidate = storedForm(NumberedFileName(*stored, k));
    }
    return std::nullopt;
}

std::optional<std::string> KavoTasker::uniqueName(std::string_view name, std::string_view folder,
                                                  const std::function<bool(const std::string&)>& isTaken)
{
    return firstFreeName(
        name, [&](const std::string& candidate) { return !isTaken(candidate) && !isOccupied(folder, candidate); });
}

std::optional<std::string> KavoTasker::unheldFileName(std::string_view name,
                                                      const std::function<bool(const std::string&)>& isPlanned)
{
    // 0 is no task's id: every task is asked.
    return firstFreeName(name, [&](const std::string& candidate) {
        return !isPlanned(candidate) && !isExistTaskByFolder({}, candidate, 0);
    });
}

std::optional<std::string> KavoTasker::uniqueFileName(std::string_view name, std::string_view folder)
{
    return uniqueName(name, folder, [&](const std::string& candidate) { return isExistTaskByFolder(folder, candidate); });
}

std::optional<std::string> KavoTasker::uniqueFileName(std::string_view name, std::string_view folder, uint32_t uid)
{
    return uniqueName(name, folder,
                      [&](const std::string& candidate) { return isExistTaskByFolder(folder, candidate, uid); });
}

// ---- Store ----

bool KavoTasker::save()
{
    if (_context && StoreWriteGroup::isOpen()) {
        StoreWriteGroup::putOff(this, [context = _context] { KavoModel::saveContext(context); });
        return true;
    }
    return KavoModel::saveContext(_context);
}

void KavoTasker::deleteTask(uint32_t uid)
{
    const RVTask::Ptr task = taskWithUID(uid);
    if (!task || !_context)
        return;
    _numbering->untidy();
    for (const RVTag::Ptr& tag : task->tags())
        task->removeTagsObject(tag);
    _context->deleteObject(task);
    _numbers->deleted(*task);
}

void KavoTasker::removeDeletedTasks()
{
    if (!_context)
        return;
    const std::vector<RVTask::Ptr> deleted =
        _context->fetch<RVTask>(RVTask::entityName, [](const auto& object) { return object.value("isDeletedTask").toBool(); },
                                {{"priority", false}});
    for (const RVTask::Ptr& task : deleted) {
        for (const RVTag::Ptr& tag : task->tags())
            task->removeTagsObject(tag);
        _context->deleteObject(task);
        _numbers->deleted(*task);
    }
    // Planned anew (this runs at launch): the first add then closes the gaps in slices.
    if (!deleted.empty())
        _numbering->plan(numbersBy(TaskNumbers::Number::order));
    setAllowCaching(false);
}

// ---- Numbering ----

void KavoTasker::updateOrder()
{
    if (!_context)
        return;
    const std::vector<const TaskNumbers::Row*> byPriority = numbersBy(TaskNumbers::Number::priority);
    setOrders(ordersFollowing(byPriority));
    // The order now follows the priorities: when those are as a renumbering by order makes them (as after the
    // controller's renumbering), the next task added needs no renumbering.
    _numbering->plan(byPriority, Numbering::Changes::check);
}

// The priorities a full renumbering gives, set without walking the finished tasks: the unfinished ones behind the
// task move up a place each and the task goes last among the finished ones. Its order goes past the last one; the
// orders following the priorities are written by the next add, or at the end.
std::optional<KavoTasker::Numbers> KavoTasker::placeFinishedTask(RVTask& task)
{
    if (!_numbering)
        return std::nullopt;
    Numbering& numbering = *_numbering;
    numbering.settle();
    const Platform::Value& had = task.value("priority");
    if (!numbering.tidy || numbering.finishing != &task || !numbering.owed.empty() || !isComplete(task) ||
        had.isAbsent() || had.toUInt64() >= numbering.incomplete)
        return std::nullopt;
    const auto place = uint32_t(had.toUInt64());
    Numbers priorities;
    for (const TaskNumbers::Row& row : _numbers->rows())
        if (!isComplete(row) && row.hasPriority && row.priority > place && row.priority < numbering.incomplete)
            priorities.push_back({row.task.get(), row.priority - 1});
    priorities.push_back({&task, completeTaskPriorityBase + uint32_t(numbering.complete.size())});
    writeNumbers("priority", priorities);
    writeNumbers("order", {{&task, numbering.total + numbering.pastEnd}});
    ++numbering.pastEnd;
    numbering.complete.insert(std::upper_bound(numbering.complete.begin(), numbering.complete.end(), &task), &task);
    --numbering.incomplete;
    numbering.finishing = nullptr;
    return priorities;
}

bool KavoTasker::writeOrdersOwed()
{
    Numbering& numbering = *_numbering;
    if (numbering.pastEnd == 0)
        return false;
    numbering.pastEnd = 0;
    // Otherwise the next full renumbering writes them.
    if (!numbering.inPlace() || !numbering.owed.empty())
        return false;
    const Numbers orders = ordersFollowing(_numbers->sortedBy(TaskNumbers::Number::priority, false));
    writeNumbers("order", orders);
    return !orders.empty();
}

uint32_t KavoTasker::renumberPriorities()
{
    uint32_t incomplete = 0;
    uint32_t complete = completeTaskPriorityBase;
    const std::vector<const TaskNumbers::Row*> byOrder = numbersBy(TaskNumbers::Number::order);
    Numbers priorities;
    priorities.reserve(byOrder.size());
    for (const TaskNumbers::Row* row : byOrder) {
        const uint32_t priority = isComplete(*row) ? complete++ : incomplete++;
        if (!row->hasPriority || row->priority != priority)
            priorities.push_back({row->task.get(), priority});
    }
    setPriorities(priorities);
    return incomplete;
}

void KavoTasker::setPriorities(const Numbers& priorities)
{
    setNumbers("priority", priorities);
}

void KavoTasker::setOrders(const Numbers& orders)
{
    setNumbers("order", orders);
}

// As the observers of each task would have: a number changed by anyone but the numbering itself leaves it untidy.
void KavoTasker::setNumbers(std::string_view attribute, const Numbers& numbers)
{
    if (numbers.empty() || !_context)
        return;
    _numbering->untidy();
    writeNumbers(attribute, numbers);
}

// The context does not announce numbers set in bulk: the table beside the records is told here.
void KavoTasker::writeNumbers(std::string_view attribute, const Numbers& numbers)
{
    if (numbers.empty())
        return;
    _context->setNumbers(attribute, numbers);
    _numbers->numbersSet(attribute == "priority" ? TaskNumbers::Number::priority : TaskNumbers::Number::order, numbers);
}

void KavoTasker::updatePriority()
{
    renumberPriorities();
}

uint32_t KavoTasker::maxPriority()
{
    return renumberPriorities();
}

std::pair<uint32_t, uint32_t> KavoTasker::nextNumbers()
{
    Numbering& numbering = *_numbering;
    // The orders the renumbering changes are written in the passes after.
    if (!numbering.inPlace())
        numbering.plan(numbersBy(TaskNumbers::Number::order), Numbering::Changes::oweOrders);
    else
        writeOrdersOwed();
    numbering.startWriting();
    return {numbering.incomplete, numbering.total};
}

uint32_t KavoTasker::maxPriorityForCompleteTask()
{
    if (!_numbers)
        return completeTaskPriorityBase;
    const std::vector<TaskNumbers::Row>& rows = _numbers->rows();
    const auto complete =
        uint32_t(std::count_if(rows.begin(), rows.end(), [](const TaskNumbers::Row& row) { return isComplete(row); }));
    return completeTaskPriorityBase + complete - (complete > 1 ? 1 : 0);
}

uint32_t KavoTasker::maxOrder()
{
    const std::vector<const TaskNumbers::Row*> byOrder = numbersBy(TaskNumbers::Number::order);
    setOrders(ordersFollowing(byOrder));
    return uint32_t(byOrder.size());
}

// ---- Speed history ----

void KavoTasker::addValueInToAllSpeedArray(int64_t speed)
{
    _speedHistory.push_back({speed, std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now())});
    if (_speedHistory.size() > speedHistoryLength)
        _speedHistory.pop_front();
}
