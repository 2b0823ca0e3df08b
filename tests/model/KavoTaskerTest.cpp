#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Records/UrlParts.h"
#include "Model/Tags/TextMatching.h"
#include "Platform/Folders.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PropertyList.h"
#include "TaskerFixture.h"
#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace RecordsTest {
namespace {

using KavoTaskerTest = TaskerFixture;

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> uidsOf(const std::vector<RVTask::Ptr>& tasks)
{
    std::vector<uint32_t> uids;
    for (const RVTask::Ptr& task : tasks)
        uids.push_back(task ? task->uidValue() : 0);
    return uids;
}

// The list is ordered as the store orders a fetch by priority: absent first, equal ones in store order, the
// whole unsigned range. So are the active tasks, as the store's changes leave them and as a tasker set on the store
// finds them; the downloading ones are among them.
TEST_F(KavoTaskerTest, AllTaskIsInTheStoresPriorityOrder)
{
    // Task i + 1 takes state i modulo the count: the active ones and some of the others.
    const int states[] = {TaskState::queued,       TaskState::downloading, TaskState::finished,
                          TaskState::finalization, TaskState::suspended,   TaskState::resumableError,
                          TaskState::tooManyErrors};
    const auto isActive = [](const RVTask::Ptr& task) {
        const int state = task->stateValue();
        return state == TaskState::queued || state == TaskState::downloading || state == TaskState::finalization ||
               state == TaskState::resumableError;
    };
    const std::optional<uint32_t> none;
    const struct {
        const char* name;
        std::vector<std::optional<uint32_t>> priorities; // one task each, uid 1, 2, ... in store order
        bool firstMarkedDeleted = false;
    } cases[] = {
        {"distinct", {3, 1, 2}},
        {"ties keep store order", {2, 1, 2, 1, 2}},
        {"absent first, in store order", {5, none, 0, none}},
        {"top of the range", {4294967295u, 2147483648u, 2147483647u, 0}},
        {"marked deleted left out", {1, 0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RVTask::Ptr& task : context->fetch<RVTask>(RVTask::entityName))
            context->deleteObject(task);
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            RVUrl::Ptr task = addTask(uint32_t(i + 1), states[i % std::size(states)]);
            task->setPriority(c.priorities[i] ? Platform::Value(*c.priorities[i]) : Platform::Value());
        }
        if (c.firstMarkedDeleted)
            context->fetch<RVTask>(RVTask::entityName).front()->setIsDeletedTaskValue(true);

        std::vector<RVTask::Ptr> fetched =
            context->fetch<RVTask>(RVTask::entityName, {}, {Platform::SortDescriptor{"priority"}});
        std::erase_if(fetched, [](const RVTask::Ptr& task) { return task->isDeletedTaskValue(); });
        tasker.setAllowCaching(false);
        EXPECT_EQ(uidsOf(tasker.allTask()), uidsOf(fetched));

        std::erase_if(fetched, [&](const RVTask::Ptr& task) { return !isActive(task); });
        std::vector<uint32_t> downloading;
        for (const RVTask::Ptr& task : fetched)
            if (task->stateValue() == TaskState::downloading)
                downloading.push_back(task->uidValue());
        std::sort(downloading.begin(), downloading.end());
        KavoTasker fresh([] { return 0u; }, {}, {});
        fresh.setManagedObjectContext(context.get());
        for (KavoTasker* kept : {&tasker, &fresh}) {
            SCOPED_TRACE(kept == &tasker ? "followed" : "found");
            EXPECT_EQ(uidsOf(kept->activeTasks()), uidsOf(fetched));
            std::vector<uint32_t> listed = uidsOf(kept->downloadingTasks());
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, downloading);
        }
    }
}

TEST_F(KavoTaskerTest, CachesServeUntilCachingIsSwitchedOffAndLeaveOutDeletedTasks)
{
    addTask(1)->setPriorityValue(2);
    addTask(2)->setPriorityValue(1);
    addTask(3)->setIsDeletedTaskValue(true);
    RVUrl::Ptr unmarked = addTask(4);   // no isDeletedTask at all: not deleted
    unmarked->setPriorityValue(0);

    EXPECT_EQ(uidsOf(tasker.allTask()), (std::vector<uint32_t>{4, 2, 1}));
    EXPECT_EQ(tasker.allTasks().size(), 3u);
    EXPECT_FALSE(tasker.allTasks().contains(3));

    addTask(5);
    EXPECT_EQ(tasker.allTask().size(), 3u) << "a cached list is answered again";
    EXPECT_FALSE(tasker.taskWithUID(5)) << "a cached table is answered again";

    tasker.setAllowCaching(false);
    EXPECT_EQ(tasker.allTasks().size(), 4u);
    EXPECT_TRUE(tasker.allowCaching()) << "asking switches caching back on";
    EXPECT_EQ(tasker.allTask().size(), 4u);

    tasker.setAllowCaching(false);
    EXPECT_TRUE(tasker.taskWithUID(3)) << "without caching the store is asked, deleted tasks included";
    EXPECT_EQ(uidsOf(tasker.tasksWithUIDS({4, 99, 1})), (std::vector<uint32_t>{4, 0, 1}));
}

// The scheduled tasks are those of allTask's list whose record is scheduled, in its order, whether that list would be
// made now or is kept from before the change.
TEST_F(KavoTaskerTest, ScheduledTasksAreTheScheduledOnesOfAllTask)
{
    const struct {
        const char* name;
        bool listKept;
        std::function<void(const std::vector<RVUrl::Ptr>& tasks)> change;
    } cases[] = {
        {"scheduled", false, [](const auto& tasks) { tasks[1]->setIsScheduledValue(true); }},
        {"no longer scheduled", false, [](const auto& tasks) { tasks[0]->setIsScheduled(Value()); }},
        {"marked deleted", false, [](const auto& tasks) { tasks[2]->setIsDeletedTaskValue(true); }},
        {"moved up", false, [](const auto& tasks) { tasks[4]->setPriorityValue(0); }},
        {"deleted", false, [this](const auto& tasks) { context->deleteObject(tasks[0]); }},
        {"scheduled, list kept", true, [](const auto& tasks) { tasks[1]->setIsScheduledValue(true); }},
        {"no longer scheduled, list kept", true, [](const auto& tasks) { tasks[0]->setIsScheduledValue(false); }},
        {"marked deleted, list kept", true, [](const auto& tasks) { tasks[2]->setIsDeletedTaskValue(true); }},
        {"moved up, list kept", true, [](const auto& tasks) { tasks[4]->setPriorityValue(0); }},
        {"a scheduled task added, list kept", true, [this](const auto&) { addTask(9)->setIsScheduledValue(true); }},
        {"deleted, list kept", true, [this](const auto& tasks) { context->deleteObject(tasks[2]); }},
        {"deleted by the tasker and another scheduled, list kept", true,
         [this](const auto& tasks) {
             tasker.deleteTask(3);
             tasks[3]->setIsScheduledValue(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RVTask::Ptr& task : context->fetch<RVTask>(RVTask::entityName))
            context->deleteObject(task);
        tasker.setAllowCaching(false);
        // By priority the list is 4 2 5 1 3; 1, 3 and 5 are scheduled.
        std::vector<RVUrl::Ptr> tasks;
        for (const uint32_t priority : {3u, 1u, 4u, 0u, 2u}) {
            tasks.push_back(addTask(uint32_t(tasks.size() + 1)));
            tasks.back()->setPriorityValue(priority);
            tasks.back()->setIsScheduledValue(tasks.size() % 2 == 1);
        }
        if (c.listKept)
            tasker.allTask();
        c.change(tasks);
        const std::vector<uint32_t> answered = uidsOf(tasker.scheduledTasks());
        std::vector<RVTask::Ptr> listed = tasker.allTask();
        std::erase_if(listed, [](const RVTask::Ptr& task) { return !task->isScheduledValue(); });
        EXPECT_EQ(answered, uidsOf(listed));
    }
}

// Once a renumbering has dropped the table by uid, a few uids are answered without building it again, each as a table
// built now would hold it: the first task in store order that is not marked deleted.
TEST_F(KavoTaskerTest, TasksByUidWithoutATableAreThoseATableBuiltNowHolds)
{
    const RVUrl::Ptr first = addTask(1);
    addTask(1);
    addTask(2)->setIsDeletedTaskValue(true);
    addTask(3)->setIsDeletedTaskValue(true);
    const RVUrl::Ptr unmarked = addTask(3);
    addTask(4);
    const std::vector<uint32_t> asked = {3, 2, 1, 99, 4, 1};

    tasker.setAllowCaching(false);
    const std::vector<RVTask::Ptr> withoutTable = tasker.tasksWithUIDS(asked);
    EXPECT_FALSE(tasker.allowCaching()) << "the table was built for them";
    const std::map<uint32_t, RVTask::Ptr> table = tasker.allTasks();
    std::vector<RVTask::Ptr> fromTable;
    for (uint32_t uid : asked)
        fromTable.push_back(table.contains(uid) ? table.at(uid) : nullptr);
    EXPECT_EQ(withoutTable, fromTable);
    EXPECT_EQ(tasker.tasksWithUIDS(asked), fromTable);
    EXPECT_EQ(withoutTable[0], unmarked);
    EXPECT_EQ(withoutTable[2], first);
}

TEST_F(KavoTaskerTest, TaskWithUidFromAnotherThreadIsAnsweredOnTheMainThread)
{
    addTask(7);
    std::atomic<bool> done = false;
    RVTask::Ptr found;
    std::thread caller([&] {
        found = tasker.taskWithUID(7);
        done = true;
    });
    EXPECT_TRUE(TestSupport::runLoopUntil([&] { return done.load(); }));
    caller.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uidValue(), 7u);
}

TEST_F(KavoTaskerTest, NewTaskIdIsDrawnAgainWhileAStoredTaskHoldsIt)
{
    struct Case {
        const char* name;
        std::deque<uint32_t> engineIds;
        bool heldByDeletedTask;
        std::optional<uint32_t> uid;
    };
    const Case cases[] = {
        {"a free first id", {50}, false, 50},
        {"held ids are drawn again", {10, 11, 50}, false, 50},
        {"0 is no id", {0, 50}, false, 50},
        {"a task marked deleted still holds its id", {12, 50}, true, 50},
        {"the engine has no id left", {10, 11}, false, std::nullopt},
        {"the engine keeps answering held ids", std::deque<uint32_t>(150, 10), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openStore();
        tasker.setManagedObjectContext(context.get());
        addTask(10, 9, 0);
        addTask(11, 0, 1);
        addTask(12, 0, 2)->setIsDeletedTaskValue(c.heldByDeletedTask);
        ids = c.engineIds;

        const RVUrl::Ptr task = tasker.newEmptyTaskWithType(0);
        EXPECT_EQ(task ? std::optional(task->uidValue()) : std::nullopt, c.uid);
        EXPECT_EQ(all<RVTask>().size(), c.uid ? 4u : 3u) << "no half-made record is left";
        EXPECT_LE(draws, 100);
        draws = 0;
    }
}

TEST_F(KavoTaskerTest, NewTaskGoesToTheEndOfTheList)
{
    addTask(1, 9, 7);
    addTask(2, 5, 3);
    addTask(3, 6, 9);
    ids = {40};

    const RVUrl::Ptr task = tasker.newEmptyTaskWithType(0);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->priorityValue(), 2u) << "the number of unfinished tasks";
    EXPECT_EQ(task->orderValue(), 3u) << "the number of all tasks";
    EXPECT_EQ(task->typeValue(), 0);
    EXPECT_EQ(task->speedLimit(), Value(0));
    EXPECT_EQ(task->speedLimitU(), Value(0));
    EXPECT_EQ(tasker.taskWithUID(40), task);

    EXPECT_FALSE(tasker.newEmptyTaskWithType(1));
    EXPECT_EQ(all<RVTask>().size(), 4u);
}

TEST_F(KavoTaskerTest, RenumberingKeepsFinishedTasksAbove10000)
{
    // Stored in another order than the list's: by `order` the list is 2, 1, 5, 3, 4.
    struct Row {
        uint32_t uid;
        int state;
        uint32_t order;
    };
    const Row rows[] = {{1, 9, 30}, {2, 5, 10}, {3, 11, 50}, {4, 9, 70}, {5, 6, 40}};
    std::map<uint32_t, RVUrl::Ptr> tasks;
    for (const Row& row : rows)
        tasks[row.uid] = addTask(row.uid, row.state, row.order);
    auto numbers = [&](uint32_t (RVTask::*number)() const) {
        std::vector<uint32_t> values;
        for (const auto& [uid, task] : tasks)
            values.push_back(((*task).*number)());
        return values;
    };

    EXPECT_EQ(tasker.maxPriority(), 3u) << "the next priority of an unfinished task";
    EXPECT_EQ(numbers(&RVTask::priorityValue), (std::vector<uint32_t>{10000, 0, 2, 10001, 1}));

    EXPECT_EQ(tasker.maxOrder(), 5u);
    EXPECT_EQ(numbers(&RVTask::orderValue), (std::vector<uint32_t>{1, 0, 3, 4, 2}));

    tasker.updateOrder();   // by priority: finished tasks go last
    EXPECT_EQ(numbers(&RVTask::orderValue), (std::vector<uint32_t>{3, 0, 2, 4, 1}));
}

TEST_F(KavoTaskerTest, PriorityForAJustFinishedTask)
{
    const std::pair<int, uint32_t> cases[] = {{0, 10000}, {1, 10001}, {2, 10001}, {3, 10002}};
    for (const auto& [finished, priority] : cases) {
        openStore();
        tasker.setManagedObjectContext(context.get());
        addTask(100, 5);
        for (int i = 0; i < finished; ++i)
            addTask(uint32_t(i + 1), 9);
        EXPECT_EQ(tasker.maxPriorityForCompleteTask(), priority) << finished << " finished";
    }
}

TEST_F(KavoTaskerTest, UniqueFileNameSkipsFilesAndNamesOfOtherTasks)
{
    const std::string folder = dir.makeDir("downloads");
    dir.writeFile("downloads/a.zip", "x");
    dir.writeFile("downloads/a.1.zip", "x");
    dir.writeFile("downloads/README", "x");
    fs::create_symlink("/nonexistent", dir.pathOf("downloads/dangling.txt"));
    RVUrl::Ptr other = addTask(1);
    other->setTargetFilePath("/elsewhere/movie.mp4");
    RVUrl::Ptr own = addTask(2);
    own->setTargetFilePath(folder + "/mine.iso");

    struct Case {
        std::string name;
        std::optional<std::string> unique;
    };
    const Case cases[] = {
        {"a.zip", "a.2.zip"},
        {"README", "README.1"},
        {"movie.mp4", "movie.1.mp4"}, // taken by a task in another folder
        {"mine.iso", "mine.iso"}, // the asking task's own name
        {"dangling.txt", "dangling.1.txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"/", std::nullopt},
        {"..", std::nullopt},
        {"%2e%2e", std::nullopt},
        // The name is checked and answered as a task will store it.
        {"../a.zip", "a.2.zip"},
        {"sub/a.zip", "a.2.zip"},
        {"%61.zip", "a.2.zip"},
        {"%2561.zip", "a.2.zip"}, // a task decodes what it is given, once more
        {"a.zip. ", "a.2.zip"},
        {"a\u202E.zip", "a.2.zip"},
        {std::string(300, 'x') + ".zip", std::string(246, 'x') + ".zip"},
        {std::string(300, 'l') + ".bin", std::string(244, 'l') + ".1.bin"}, // the number fits in the name
    };
    dir.writeFile("downloads/" + std::string(246, 'l') + ".bin", "x");
    for (const Case& c : cases)
        EXPECT_EQ(tasker.uniqueFileName(c.name, folder, 2), c.unique) << "name \"" << c.name << "\"";
    EXPECT_FALSE(tasker.allowCaching()) << "names are checked against fresh lists";

    // The plain form: only a task that targets this very folder with the server's name claims it.
    RVUrl::Ptr claimed = addTask(3);
    claimed->setTargetFilePath(folder + "/server.bin");
    claimed->setRedirectFile("server.bin");
    EXPECT_EQ(tasker.uniqueFileName("server.bin", folder), "server.1.bin");
    EXPECT_EQ(tasker.uniqueFileName("movie.mp4", folder), "movie.mp4");
}

TEST_F(KavoTaskerTest, NumberedNamesStayWithinTheNameLimit)
{
    // A name of 248 bytes and its numbers 1 to 9 are taken: number 10 fits only with a shorter stem.
    const std::string folder = dir.makeDir("downloads");
    const std::string stem(244, 'n');
    dir.writeFile("downloads/" + stem + ".mkv", "x");
    for (int k = 1; k < 10; ++k)
        dir.writeFile("downloads/" + stem + "." + std::to_string(k) + ".mkv", "x");
    EXPECT_EQ(tasker.uniqueFileName(stem + ".mkv", folder), std::string(243, 'n') + ".10.mkv");
}

TEST_F(KavoTaskerTest, AddressesReadWithAClearPasswordAreSavedCleanOnceTheStoreIsSet)
{
    struct Case {
        const char* stored;
        const char* cleaned;
    };
    const Case cases[] = {
        {"http://u:first-secret@h/f", "http://u@h/f"},
        {"//u:second-secret@h/g", "//u@h/g"},
        {"ftp://h/no-password", "ftp://h/no-password"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        addTask(uint32_t(i + 1))->setUrl(cases[i].stored);
    reopen();
    tasker.setManagedObjectContext(context.get());
    EXPECT_FALSE(context->hasChanges()) << "the cleaning was saved";

    context.reset();
    const std::string file = fileBytes(storePath());
    for (const char* secret : {"first-secret", "second-secret"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret << " is still in the store file";
    openStore();
    tasker.setManagedObjectContext(context.get());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        RVUrl::Ptr task = std::dynamic_pointer_cast<RVUrl>(tasker.taskWithUID(uint32_t(i + 1)));
        ASSERT_TRUE(task);
        EXPECT_FALSE(task->commitAddressCleaning()) << "the stored address still held a password";
        EXPECT_EQ(task->url(), cases[i].cleaned);
    }
    RVUrl::Ptr withoutScheme = std::dynamic_pointer_cast<RVUrl>(tasker.taskWithUID(2));
    EXPECT_EQ(withoutScheme->getPassword(), "second-secret");
    EXPECT_TRUE(withoutScheme->useAuthorizationValue());
}

TEST_F(KavoTaskerTest, UrlExistsWhenAStoredAddressIsIt)
{
    const std::string longUrl = "http://h/" + std::string(291, 'x');
    addTask(1, 0, 0, "http://example.com/caf\xC3\xA9/file.zip?x=1");
    addTask(2, 0, 1, "ftp://mirror/pub/a.iso")->setUrlRedirect("https://cdn.example.net/a.iso");
    addTask(3, 0, 2, longUrl.substr(0, 250) + "DIFFERENT");
    addTask(4, 0, 3, "http://gone.example/")->setIsDeletedTaskValue(true);
    RVUrl::Ptr withLogin = addTask(5, 0, 4);
    withLogin->setUrl("ftp://user:secret@files.example/x");
    withLogin->parseURL(UrlParts::URLWithString(*withLogin->url()));

    const std::pair<std::string, bool> cases[] = {
        {"http://example.com/caf\xC3\xA9/file.zip?x=1", true},
        {"http://example.com/caf", false}, // a stored address merely beginning with it
        {"HTTP://EXAMPLE.COM/CAFE/FILE.ZIP?X=1", true}, // case and diacritics ignored
        {"https://cdn.example.net/a.iso", true}, // the address after redirects
        {"https://cdn.example.net/", false}, // the beginning of that address
        {longUrl, false}, // alike in the first 250 characters only
        {longUrl.substr(0, 250) + "DIFFERENT", true},
        {"http://gone.example/", false}, // marked deleted
        {"http://example.org/", false},
        {"ftp://user:secret@files.example/x", true}, // the stored address has no password
    };
    for (const auto& [text, exists] : cases)
        EXPECT_EQ(tasker.isUrlExist(text), exists) << text;
}

// Whether a listed URL task's address or address after redirects is the text, by a walk through every task: the
// answer the index must give.
bool scannedUrlExists(const std::vector<RVTask::Ptr>& tasks, std::string_view text)
{
    const std::string wanted = TextMatching::foldCaseAndDiacritics(text);
    return std::any_of(tasks.begin(), tasks.end(), [&](const RVTask::Ptr& task) {
        if (task->typeValue() != 0 || task->isDeletedTaskValue() || task->uid().isAbsent())
            return false;
        for (const char* key : {"url", "urlRedirect"}) {
            const std::string* url = task->value(key).asString();
            if (url && TextMatching::foldCaseAndDiacritics(*url) == wanted)
                return true;
        }
        return false;
    });
}

// Addresses that begin alike, asked for before and after each change a task can go through.
TEST_F(KavoTaskerTest, UrlIndexAnswersAsAWalkThroughEveryTaskThroughChanges)
{
    const RVUrl::Ptr a = addTask(1, 0, 0, "http://h/a");
    const RVUrl::Ptr ab = addTask(2, 0, 1, "http://h/ab");
    const RVUrl::Ptr abc = addTask(3, 0, 2, "HTTP://H/ÀBC");
    const RVUrl::Ptr other = addTask(4, 0, 3, "ftp://m/x.iso");
    const std::vector<std::string> texts{"http://h/",     "http://h/a",    "http://h/ab", "http://h/abc",
                                         "http://h/abcd", "http://h/b",    "ftp://m/",    "ftp://m/x.iso",
                                         "https://cdn/",  "https://cdn/x", "http://new/", "http://h/a%20b"};
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as stored", [] {}},
        {"an address changed", [&] { abc->setUrl("http://h/b"); }},
        {"a redirect set", [&] { other->setUrlRedirect("https://cdn/x"); }},
        {"marked deleted", [&] { ab->setIsDeletedTaskValue(true); }},
        {"unmarked", [&] { ab->setIsDeletedTaskValue(false); }},
        {"another type", [&] { a->setTypeValue(1); }},
        {"an address cleared", [&] { ab->setUrl(std::nullopt); }},
        {"a task added", [&] { addTask(5, 0, 4, "http://new/file"); }},
        {"a task added with a blank", [&] { addTask(6, 0, 5, "http://h/a%20b/c"); }},
        {"a task deleted and saved",
         [&] {
             tasker.deleteTask(4);
             ASSERT_TRUE(tasker.save());
         }},
        {"an unsaved task deleted", [&] { tasker.deleteTask(5); }},
        {"the store opened again",
         [&] {
             reopen();
             tasker.setManagedObjectContext(context.get());
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::vector<RVTask::Ptr> tasks = all<RVTask>();
        for (const std::string& text : texts)
            EXPECT_EQ(tasker.isUrlExist(text), scannedUrlExists(tasks, text)) << text;
    }
    EXPECT_TRUE(tasker.isUrlExist("http://h/a b/c")) << "an address that does not parse is asked for escaped";
}

// The name tests answer from an index too: a name a task gave up is free, a name it took is not.
TEST_F(KavoTaskerTest, NameTestsFollowChangesOfTargetsAndServerNames)
{
    const std::string folder = dir.makeDir("downloads");
    const RVUrl::Ptr task = addTask(1);
    task->setTargetFilePath(folder + "/a.zip");
    ASSERT_EQ(tasker.uniqueFileName("a.zip", folder, 2), "a.1.zip");
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        std::optional<std::string> unique;
    };
    const Step steps[] = {
        {"the target moved", [&] { task->setTargetFilePath(folder + "/b.zip"); }, "a.zip", "a.zip"},
        {"the new target counts", [] {}, "b.zip", "b.1.zip"},
        {"the server's name counts", [&] { task->setRedirectFile("c.zip"); }, "c.zip", "c.1.zip"},
        {"not for a task of another type", [&] { task->setTypeValue(1); }, "c.zip", "c.zip"},
        {"a deleted task holds none",
         [&] {
             tasker.deleteTask(1);
             ASSERT_TRUE(tasker.save());
         },
         "b.zip", "b.zip"},
        {"a new task holds its name", [&] { addTask(3)->setTargetFilePath("/elsewhere/b.zip"); }, "b.zip", "b.1.zip"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(tasker.uniqueFileName(step.name, folder, 2), step.unique);
    }
    // The plain form: a task whose target in the folder carries the server's name.
    const RVUrl::Ptr claimed = addTask(4);
    claimed->setTargetFilePath(folder + "/s.bin");
    EXPECT_EQ(tasker.uniqueFileName("s.bin", folder), "s.bin");
    claimed->setRedirectFile("s.bin");
    EXPECT_EQ(tasker.uniqueFileName("s.bin", folder), "s.1.bin");
    claimed->setTargetFilePath(folder + "/t.bin");
    EXPECT_EQ(tasker.uniqueFileName("s.bin", folder), "s.bin");
}

// New tasks are numbered without renumbering every task while nothing else changed the numbers; whatever
// happens in between, the numbers are those a full renumbering gives.
TEST_F(KavoTaskerTest, NewTasksAreNumberedAsAFullRenumberingWould)
{
    addTask(1, 9, 7);
    const RVUrl::Ptr waiting = addTask(2, 5, 3);
    addTask(3, 6, 9);
    ids = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
    std::vector<RVUrl::Ptr> made;
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"the first", [] {}},
        {"the next", [] {}},
        {"the last one made finished", [&] { made.back()->setStateValue(TaskState::finished); }},
        {"one made suspended", [&] { made.front()->setStateValue(TaskState::suspended); }},
        {"a finished one waits again", [&] { made.back()->setStateValue(TaskState::queued); }},
        {"a task moved", [&] { waiting->setOrderValue(100); }},
        {"a priority given", [&] { made.front()->setPriorityValue(7); }},
        {"a task deleted", [&] { tasker.deleteTask(3); }},
        {"a task from attributes",
         [&] {
             tasker.createNewTaskWithDict(Dictionary{{"url", "http://h/x"}});
         }},
        {"a task inserted", [&] { addTask(99, 9, 1); }},
        {"two trade places, the order following them",
         [&] {
             const uint32_t first = made[2]->priorityValue();
             made[2]->setPriorityValue(made[3]->priorityValue());
             made[3]->setPriorityValue(first);
             tasker.updateOrder();
         }},
        {"a gap in the priorities, the order following them",
         [&] {
             made[2]->setPriorityValue(5000);
             tasker.updateOrder();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::vector<RVTask::Ptr> before = all<RVTask>();
        const auto unfinished = uint32_t(std::count_if(before.begin(), before.end(), [](const RVTask::Ptr& task) {
            return task->stateValue() != TaskState::finished;
        }));
        const auto records = uint32_t(before.size());
        const RVUrl::Ptr task = tasker.newEmptyTaskWithType(0);
        ASSERT_TRUE(task);
        made.push_back(task);
        EXPECT_EQ(task->priorityValue(), unfinished);
        EXPECT_EQ(task->orderValue(), records);
        // The list as it is shown right after the add, while orders may still be on their way to the store.
        tasker.setAllowCaching(false);
        const std::vector<uint32_t> listed = uidsOf(tasker.allTask());
        // A full renumbering leaves every task a place of its own: 0 to the count less one.
        const auto everyPlaceTaken = [&] {
            std::vector<uint32_t> orders;
            for (const RVTask::Ptr& each : all<RVTask>())
                orders.push_back(each->orderValue());
            std::sort(orders.begin(), orders.end());
            for (size_t at = 0; at < orders.size(); ++at)
                if (orders[at] != at)
                    return false;
            return true;
        };
        EXPECT_TRUE(TestSupport::runLoopUntil(everyPlaceTaken));
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> numbers;
        for (const RVTask::Ptr& each : all<RVTask>())
            numbers[each->uidValue()] = {each->priorityValue(), each->orderValue()};
        tasker.maxOrder();
        tasker.updatePriority();
        for (const RVTask::Ptr& each : all<RVTask>())
            EXPECT_EQ(numbers[each->uidValue()], std::pair(each->priorityValue(), each->orderValue()))
                << "task " << each->uidValue() << " is numbered as a renumbering would not";
        tasker.setAllowCaching(false);
        EXPECT_EQ(listed, uidsOf(tasker.allTask())) << "the list was shown in another order meanwhile";
    }
}

// An add after deletions leaves the orders the renumbering changes to the passes after it, while a task still owed
// its order may hold one after the new task's. A change that comes before they are written, by anyone, ends up as it
// would had the add written them all itself.
TEST_F(KavoTaskerTest, ChangesWhileOrdersAreOwedEndAsAfterAnAddThatWroteThemAll)
{
    struct Change {
        const char* what;
        std::function<void()> change;
    };
    const auto task = [&](uint32_t uid) { return tasker.taskWithUID(uid); };
    const Change changes[] = {
        {"an order given", [&] { task(5)->setOrderValue(100); }},
        {"a priority given", [&] { task(6)->setPriorityValue(7); }},
        {"a task finished", [&] { task(3)->setStateValue(TaskState::finished); }},
        {"a task deleted", [&] { tasker.deleteTask(1); }},
        {"the order following the priorities", [&] { tasker.updateOrder(); }},
        {"the priorities following the order", [&] { tasker.updatePriority(); }},
        {"priorities set in bulk",
         [&] {
             tasker.setPriorities({{task(5).get(), 50}});
         }},
        {"another add", [&] { tasker.newEmptyTaskWithType(0); }},
    };
    const auto numbersAfter = [&](const Change& change, bool writtenFirst) {
        tasker.setManagedObjectContext(nullptr);
        for (const RVTask::Ptr& each : all<RVTask>())
            context->deleteObject(each);
        for (uint32_t uid = 1; uid <= 6; ++uid) {
            const RVUrl::Ptr added = addTask(uid, uid == 2 ? TaskState::finished : 0, uid - 1);
            added->setPriorityValue(uid == 2 ? 10000 : uid == 1 ? 0 : uid - 2);
        }
        reopen();
        tasker.setManagedObjectContext(context.get());
        tasker.deleteTask(2);
        tasker.deleteTask(4);
        ids = {40, 41};
        EXPECT_TRUE(tasker.newEmptyTaskWithType(0));
        if (writtenFirst)
            tasker.maxOrder();
        change.change();
        QCoreApplication::processEvents();
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> numbers;
        for (const RVTask::Ptr& each : all<RVTask>())
            if (!each->isDeleted())
                numbers[each->uidValue()] = {each->priorityValue(), each->orderValue()};
        return numbers;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto expected = numbersAfter(change, true);
        EXPECT_EQ(numbersAfter(change, false), expected);
    }
}

// A crash among the passes that write the orders an add after a delete owes leaves the new task in the store sharing
// its order with an older one. From the launch on, every route that sorts or sets the numbers finds each task in a
// place of its own, and saves it so.
TEST_F(KavoTaskerTest, OrdersSharedInTheStoreAreSettledBeforeAnyoneReadsOrSetsNumbers)
{
    const auto task = [&](uint32_t uid) { return tasker.taskWithUID(uid); };
    struct Route {
        const char* what;
        std::function<void()> take;
    };
    const Route routes[] = {
        {"the list read by priority",
         [&] {
             std::vector<uint32_t> orders;
             for (const TaskNumbers::Row* row : tasker.numbersByPriority())
                 orders.push_back(row->order);
             std::sort(orders.begin(), orders.end());
             EXPECT_EQ(std::adjacent_find(orders.begin(), orders.end()), orders.end()) << "the list holds a tie";
         }},
        {"one place up",
         [&] {
             task(4)->setPriorityValue(1);
             task(3)->setPriorityValue(2);
             tasker.updatePriority();
             tasker.updateOrder();
         }},
        {"to the bottom",
         [&] {
             tasker.setPriorities({{task(2).get(), 2}, {task(3).get(), 0}, {task(4).get(), 1}});
             tasker.updateOrder();
         }},
        {"priorities set in bulk",
         [&] {
             tasker.setPriorities({{task(2).get(), 5}});
         }},
        {"the order following the priorities", [&] { tasker.updateOrder(); }},
        {"the priorities following the order", [&] { tasker.updatePriority(); }},
        {"the next priority", [&] { tasker.maxPriority(); }},
        {"the next order", [&] { tasker.maxOrder(); }},
        {"an add",
         [&] {
             ids = {40};
             EXPECT_TRUE(tasker.newEmptyTaskWithType(0));
         }},
        {"a task finished", [&] { task(3)->setStateValue(TaskState::finished); }},
        {"a task deleted", [&] { tasker.deleteTask(2); }},
    };
    const auto distinctOrders = [&] {
        std::vector<uint32_t> orders;
        for (const RVTask::Ptr& each : all<RVTask>())
            if (!each->isDeleted())
                orders.push_back(each->orderValue());
        std::sort(orders.begin(), orders.end());
        return std::adjacent_find(orders.begin(), orders.end()) == orders.end();
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        tasker.setManagedObjectContext(nullptr);
        for (const RVTask::Ptr& each : all<RVTask>())
            context->deleteObject(each);
        // Tasks 1 to 3 at 0, 1, 2; task 1 deleted and task 4 added, the priorities written, the orders not.
        struct Stored {
            uint32_t uid, priority, order;
        };
        for (const Stored& stored : {Stored{2, 0, 1}, Stored{3, 1, 2}, Stored{4, 2, 2}})
            addTask(stored.uid, 0, stored.order)->setPriorityValue(stored.priority);
        reopen();
        tasker.setManagedObjectContext(context.get());
        EXPECT_FALSE(context->hasChanges()) << "the load wrote numbers";

        route.take();
        QCoreApplication::processEvents();
        EXPECT_TRUE(distinctOrders()) << "two tasks share a place";
        tasker.setManagedObjectContext(nullptr);
        reopen();
        EXPECT_TRUE(distinctOrders()) << "two tasks share a place in the store";
    }
}

// A store numbered untidily (gaps left by deletions, numbers shared or missing, as older code or a task taken out of
// the finished ones leave them) is read once when it is set, nothing written, nor when launch reads the list: the
// first add then touches no other task and gets the numbers a full renumbering gives, and the others get theirs,
// saved, in the passes after it.
TEST_F(KavoTaskerTest, AnUntidyStoreIsRenumberedAfterItsFirstAddWhichTouchesNoOtherTask)
{
    struct Stored {
        uint32_t uid;
        int state;
        std::optional<uint32_t> priority;
        std::optional<uint32_t> order;
        std::pair<uint32_t, uint32_t> numbered; // priority, order after the first add
    };
    constexpr int done = TaskState::finished;
    struct Layout {
        const char* what;
        std::vector<Stored> tasks;
    };
    const Layout layouts[] = {
        {"gaps and stray finished numbers",
         {{1, done, 10007, 12, {10000, 2}},
          {2, 0, 4, 3, {0, 0}},
          {3, 5, 9, 7, {1, 1}},
          {4, done, 10002, 30, {10001, 3}}}},
        {"gaps in the orders alone, behind priorities in place",
         {{1, 0, 0, 1, {0, 0}}, {2, 0, 1, 4, {1, 1}}, {3, done, 10000, 6, {10000, 2}}}},
        {"shared orders, no priorities", {{1, 0, {}, 5, {0, 0}}, {2, done, {}, 5, {10000, 1}}, {3, 0, {}, 5, {1, 2}}}},
        {"no numbers at all", {{1, 0, {}, {}, {0, 0}}, {2, 0, {}, {}, {1, 1}}}},
        {"already tidy", {{1, 0, 0, 0, {0, 0}}, {2, done, 10000, 1, {10000, 1}}, {3, 0, 1, 2, {1, 2}}}},
    };
    const auto numbered = [&](const Stored& stored) {
        const RVTask::Ptr task = tasker.taskWithUID(stored.uid);
        return task && !task->priority().isAbsent() && !task->order().isAbsent() &&
               std::pair(task->priorityValue(), task->orderValue()) == stored.numbered;
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        tasker.setManagedObjectContext(nullptr);
        for (const RVTask::Ptr& task : all<RVTask>())
            context->deleteObject(task);
        for (const Stored& stored : layout.tasks) {
            const RVUrl::Ptr task = insert<RVUrl>();
            task->setUid(stored.uid);
            task->setTypeValue(0);
            task->setStateValue(stored.state);
            if (stored.priority)
                task->setPriorityValue(*stored.priority);
            if (stored.order)
                task->setOrderValue(*stored.order);
        }
        reopen();

        std::vector<uint32_t> touched;
        const auto observer = context->addObserver(nullptr, {}, [&](Platform::ManagedObject& object, std::string_view) {
            if (const auto* task = dynamic_cast<const RVTask*>(&object); task && task->uidValue() != 40)
                touched.push_back(task->uidValue());
        });
        tasker.setManagedObjectContext(context.get());
        tasker.numbersByPriority();
        EXPECT_TRUE(touched.empty()) << "the load or the list it shows changed task " << touched.front();
        ids = {40};
        const RVUrl::Ptr added = tasker.newEmptyTaskWithType(0);
        context->removeObserver(observer);
        ASSERT_TRUE(added);
        EXPECT_TRUE(touched.empty()) << "the add changed task " << touched.front();
        const auto unfinished = uint32_t(std::count_if(layout.tasks.begin(), layout.tasks.end(),
                                                       [](const Stored& stored) { return stored.state != done; }));
        EXPECT_EQ(std::pair(added->priorityValue(), added->orderValue()),
                  std::pair(unfinished, uint32_t(layout.tasks.size())));

        EXPECT_TRUE(
            TestSupport::runLoopUntil([&] { return std::all_of(layout.tasks.begin(), layout.tasks.end(), numbered); }));
        const bool renumbered = std::any_of(layout.tasks.begin(), layout.tasks.end(), [](const Stored& stored) {
            return std::pair(stored.priority, stored.order) !=
                   std::pair(std::optional(stored.numbered.first), std::optional(stored.numbered.second));
        });
        if (renumbered) {
            EXPECT_FALSE(context->hasChanges()) << "the renumbering is not saved";
        }
        reopen();
        tasker.setManagedObjectContext(context.get());
        for (const Stored& stored : layout.tasks)
            EXPECT_TRUE(numbered(stored)) << "task " << stored.uid << " is not numbered as a renumbering would";
        const RVTask::Ptr stored = tasker.taskWithUID(40);
        ASSERT_TRUE(stored);
        EXPECT_EQ(std::pair(stored->priorityValue(), stored->orderValue()),
                  std::pair(added->priorityValue(), added->orderValue()));
    }
}

// A finished download is placed in the list without renumbering every task: the priorities end as the controller's
// full renumbering after a finish leaves them (the finished group's last, the unfinished behind it a place up, each
// one changed answered for the engine), and from the next add on the orders too.
// A numbering that is not known to be tidy is left to the full renumbering.
TEST_F(KavoTaskerTest, AFinishedTaskIsPlacedAsAFullRenumberingWouldPlaceIt)
{
    using Numbers = std::map<uint32_t, std::pair<uint32_t, uint32_t>>; // uid: priority, order
    const auto numbersNow = [&] {
        Numbers numbers;
        for (const RVTask::Ptr& each : all<RVTask>())
            if (!each->isDeleted())
                numbers[each->uidValue()] = {each->priorityValue(), each->orderValue()};
        return numbers;
    };
    // The orders are owed until the next add.
    const auto priorities = [](const Numbers& numbers) {
        std::map<uint32_t, uint32_t> only;
        for (const auto& [uid, number] : numbers)
            only[uid] = number.first;
        return only;
    };
    // As the controller did it for every finish: the priority for a finished task, every priority renumbered in the
    // list's order, then the orders following the priorities.
    const auto renumberAll = [&](RVTask& task) {
        task.setPriorityValue(tasker.maxPriorityForCompleteTask());
        uint32_t unfinished = 0;
        uint32_t finished = KavoTasker::completeTaskPriorityBase;
        KavoTasker::Numbers priorities;
        for (const TaskNumbers::Row* row : tasker.numbersByPriority())
            priorities.push_back({row->task.get(), row->state == TaskState::finished ? finished++ : unfinished++});
        tasker.setPriorities(priorities);
        tasker.updateOrder();
    };
    int placed = 0;
    const auto finish = [&](uint32_t uid, bool renumberingAll) {
        const RVTask::Ptr task = tasker.taskWithUID(uid);
        ASSERT_TRUE(task);
        task->setStateValue(TaskState::finished);
        if (renumberingAll)
            return renumberAll(*task);
        const Numbers before = numbersNow();
        const std::optional<KavoTasker::Numbers> changed = tasker.placeFinishedTask(*task);
        if (!changed) {
            EXPECT_EQ(numbersNow(), before) << "declined, yet changed numbers";
            return renumberAll(*task);
        }
        ++placed;
        std::map<uint32_t, uint32_t> told;
        for (const auto& [each, priority] : *changed)
            told[static_cast<const RVTask*>(each)->uidValue()] = uint32_t(priority);
        std::map<uint32_t, uint32_t> moved;
        for (const auto& [each, number] : numbersNow())
            if (before.at(each).first != number.first)
                moved[each] = number.first;
        EXPECT_EQ(told, moved) << "the priorities answered are not those changed";
    };
    const auto add = [&] { ASSERT_TRUE(tasker.newEmptyTaskWithType(0)); };
    const auto task = [&](uint32_t uid) { return tasker.taskWithUID(uid); };
    struct Case {
        const char* what;
        std::function<void(bool)> steps;
        int placedWithoutRenumbering;
    };
    const Case cases[] = {
        {"the first waiting one", [&](bool all) { finish(3, all); }, 1},
        {"one in the middle", [&](bool all) { finish(5, all); }, 1},
        {"the last one", [&](bool all) { finish(8, all); }, 1},
        {"two in one pass",
         [&](bool all) {
             finish(6, all);
             finish(3, all);
         },
         2},
        {"every one left",
         [&](bool all) {
             for (uint32_t uid = 3; uid <= 8; ++uid)
                 finish(uid, all);
         },
         6},
        {"a finish, an add, a finish",
         [&](bool all) {
             finish(4, all);
             add();
             finish(5, all);
         },
         2},
        {"after a move",
         [&](bool all) {
             task(7)->setPriorityValue(0);
             task(3)->setPriorityValue(5);
             finish(4, all);
             finish(5, all);
         },
         1},
        {"after a delete",
         [&](bool all) {
             tasker.deleteTask(6);
             finish(3, all);
             finish(4, all);
         },
         1},
        {"a finished one waits again and finishes",
         [&](bool all) {
             task(1)->setStateValue(TaskState::queued);
             finish(1, all);
         },
         0},
    };
    const auto numbersAfter = [&](const Case& c, bool renumberingAll) {
        openStore();
        tasker.setManagedObjectContext(context.get());
        ids = {1, 2, 3, 4, 5, 6, 7, 8, 40, 41, 42};
        for (int made = 0; made < 8; ++made)
            add();
        // Two finished before, the way the list got them.
        finish(1, true);
        finish(2, true);
        placed = 0;
        c.steps(renumberingAll);
        const Numbers finished = numbersNow();
        add();
        add();
        return std::pair(finished, numbersNow());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [expected, expectedAfterAdds] = numbersAfter(c, true);
        const auto [numbered, numberedAfterAdds] = numbersAfter(c, false);
        EXPECT_EQ(placed, c.placedWithoutRenumbering);
        EXPECT_EQ(priorities(numbered), priorities(expected));
        EXPECT_EQ(numberedAfterAdds, expectedAfterAdds) << "the adds after found other numbers";
    }
}

TEST_F(KavoTaskerTest, InputUrlCheckAlertsForWhatItRefuses)
{
    using Style = KavoTasker::Alert::Style;
    const std::string invalidInput = Platform::localizedStringForKey("errNewTaskInvalidInput");
    struct Case {
        std::string text;
        bool accepted;
        std::optional<Style> style;
        std::string informative;
    };
    const Case cases[] = {
        {"  https://h/x\n", true, std::nullopt, ""},
        {"FTP://h/pub/", true, std::nullopt, ""},
        {"sftp://h/x", false, Style::Warning, Platform::localizedStringForKey("errNewTaskInvalidScheme") + " \"sftp\""},
        {"mailto:someone@example.com", false, Style::Informational, Platform::localizedStringForKey("errNewTaskInvalidURL")},
        {"", false, Style::Informational, Platform::localizedStringForKey("errNewTaskInvalidURL")},
        {"http://", false, Style::Informational, Platform::localizedStringForKey("errNewTaskInvalidURL")},
    };
    for (const Case& c : cases) {
        alerts.clear();
        EXPECT_EQ(tasker.checkInputUrl(c.text), c.accepted) << c.text;
        ASSERT_EQ(alerts.size(), c.style ? 1u : 0u) << c.text;
        if (c.style) {
            EXPECT_EQ(alerts[0].style, *c.style) << c.text;
            EXPECT_EQ(alerts[0].messageText, invalidInput);
            EXPECT_EQ(alerts[0].informativeText, c.informative);
            EXPECT_EQ(alerts[0].buttonTitle, Platform::localizedStringForKey("OKButton"));
        }
    }
}

TEST_F(KavoTaskerTest, QuickAddGivesTheParametersOfAnImmediateTask)
{
    RVTag::Ptr music = insert<RVTag>();
    music->setName("Music");

    // The address goes as typed, its escapes kept.
    const std::optional<Dictionary> given = tasker.createNewTask("://h/a%20b.mp3", {music});
    EXPECT_FALSE(tasker.createNewTask("sftp://h/x"));

    ASSERT_TRUE(given);
    const Dictionary expected{
        {"sender", "QuickAdd"},      {"type", 0},         {"isOk", true},   {"url", "http://h/a%20b.mp3"},
        {"useAuthorization", false}, {"threadsCount", 2}, {"startType", 1}, {"tags", Platform::Array{"Music"}},
        {"savePath", "/defaults"},
    };
    EXPECT_EQ(Value(*given), Value(expected));
}

TEST_F(KavoTaskerTest, TaskFromAttributesTakesTheGivenValuesAndAFreeId)
{
    addTask(10);
    ids = {10, 20};
    const Dictionary attributes{
        {"url", "ftp://mirror:2121/pub/a.iso"},
        {"referrer", "http://ref/"},
        {"comment", "note"},
        {"useAuthorization", true},
        {"type", 0},
        {"threadsCount", 4},
        {"targetFilePath", "~/Downloads/a.iso"},
        {"fileSize", int64_t(5) << 32},
        {"state", 6},
        {"isDir", false},
        {"isDirParent", true},
        {"isScheduled", true},
        {"isSecureFtp", true},
        {"isSuspended", true},
        {"loadedSize", int64_t(3) << 32},
        {"cookie", "a=b"},
    };
    const RVUrl::Ptr task = tasker.createNewTaskWithDict(attributes);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->uidValue(), 20u);
    EXPECT_EQ(task->url(), "ftp://mirror:2121/pub/a.iso");
    EXPECT_EQ(task->referrer(), "http://ref/");
    EXPECT_EQ(task->comment(), "note");
    EXPECT_TRUE(task->useAuthorizationValue());
    EXPECT_EQ(task->threadsCountValue(), 4);
    EXPECT_EQ(task->targetFilePath(), Platform::Folders::home().string() + "/Downloads/a.iso");
    EXPECT_EQ(task->fileSize(), Value(int64_t(5) << 32));
    EXPECT_EQ(task->loadedSizeValue(), int64_t(3) << 32);
    EXPECT_EQ(task->stateValue(), 6);
    EXPECT_FALSE(task->isDirValue());
    EXPECT_TRUE(task->isDirParentValue() && task->isScheduledValue() && task->isSecureFtpValue() &&
                task->isSuspendedValue());
    EXPECT_EQ(task->cookies(), "a=b");
    EXPECT_EQ(task->serverPort(), Value(2121)) << "the address is taken apart";
    EXPECT_EQ(task->object(), "pub/a.iso");
    EXPECT_TRUE(task->priority().isAbsent());
    EXPECT_TRUE(task->order().isAbsent());
}

class KavoTaskerPackageTest : public TaskerFixture {
protected:
    // A package as an earlier run (or somebody else) left it.
    std::string writePackage(const std::string& target, Dictionary info)
    {
        const TaskWrapper wrapper(TaskWrapper::pathForTarget(target));
        fs::create_directories(wrapper.path().parent_path());
        EXPECT_TRUE(wrapper.create());
        EXPECT_TRUE(Platform::writePropertyList(wrapper.path() / TaskWrapper::infoFileName, Value(std::move(info))));
        EXPECT_TRUE(wrapper.writeDownloadMap({{0, 100}, {500, 20}}));
        EXPECT_TRUE(wrapper.writeCookies("session=1"));
        return wrapper.path().string();
    }
};

TEST_F(KavoTaskerPackageTest, PackageRebuildsATaskWithAFreshIdAndWithoutForeignCredentials)
{
    addTask(5, 5, 0);
    addTask(6, 9, 1);
    // The package's name is taken as the file system has it, never decoded again.
    const std::string target = dir.pathOf("d/file%20v2.zip");
    const std::string package = writePackage(target, {
        {"uid", 5},   // held by a stored task, and never taken from a file anyway
        {"url", "http://h/file.zip"},
        {"fileSize", 1000},
        {"threadsCount", 3},
        {"state", 9},
        {"userName", "intruder"},
        {"encPassword", "xyz"},
        {"isDeletedTask", true},
        {"elapsedTimeSec", 7},
        {"unknownKey", "x"},
    });
    ids = {5, 77};

    bool isExists = true;
    const RVUrl::Ptr task = tasker.loadTaskInfoFromFile(package + "/", isExists);
    ASSERT_TRUE(task);
    EXPECT_FALSE(isExists);
    EXPECT_EQ(task->uidValue(), 77u);
    EXPECT_EQ(task->targetFilePath(), target);
    EXPECT_EQ(task->url(), "http://h/file.zip");
    EXPECT_EQ(task->server(), "h");
    EXPECT_EQ(task->fileSizeValue(), 1000);
    EXPECT_EQ(task->threadsCountValue(), 3);
    EXPECT_FALSE(task->useAuthorizationValue());
    EXPECT_FALSE(task->userName());
    EXPECT_FALSE(task->encPassword());
    EXPECT_FALSE(task->isDeletedTaskValue());
    EXPECT_NE(task->stateValue(), 9);
    EXPECT_EQ(ranges(task->downloadMap()), (std::vector<std::pair<int64_t, int64_t>>{{0, 100}, {500, 20}}));
    EXPECT_EQ(task->cookies(), "session=1");
    EXPECT_EQ(task->priorityValue(), 1u) << "after the one unfinished task";
    EXPECT_EQ(tasker.taskWithUID(77), task);

    isExists = false;
    EXPECT_EQ(tasker.loadTaskInfoFromFile(package, isExists), task) << "the package is loaded already";
    EXPECT_TRUE(isExists);
    EXPECT_EQ(all<RVTask>().size(), 3u);
}

TEST_F(KavoTaskerPackageTest, PackageThatCannotBeTakenLeavesNothingBehind)
{
    const std::string readable = writePackage(dir.pathOf("d/a.bin"), {{"url", "http://h/a.bin"}});
    dir.makeDir("d/empty.bin.kavo");
    // A folder that is no package: as its target it would be replaced by the finished file.
    const std::string notPackage = dir.pathOf("d/folder");
    fs::copy(readable, notPackage);
    struct Case {
        std::string package;
        std::deque<uint32_t> engineIds;
    };
    const Case cases[] = {
        {dir.pathOf("d/empty.bin.kavo"), {1}},   // no description
        {dir.pathOf("d/missing.bin.kavo"), {1}},
        {notPackage, {1}},
        {readable, {}},                           // the engine has no id left
    };
    for (const Case& c : cases) {
        ids = c.engineIds;
        bool isExists = true;
        EXPECT_FALSE(tasker.loadTaskInfoFromFile(c.package, isExists)) << c.package;
        EXPECT_TRUE(isExists) << "the flag is left as it was";
        EXPECT_TRUE(all<RVTask>().empty());
    }
}

TEST_F(KavoTaskerTest, DeletingTakesTasksOutOfTheirTagsAndTheStore)
{
    RVTag::Ptr tag = insert<RVTag>();
    tag->setName("t");
    RVUrl::Ptr kept = addTask(1);
    RVUrl::Ptr deleted = addTask(2);
    RVUrl::Ptr marked = addTask(3);
    marked->setIsDeletedTaskValue(true);
    for (const RVUrl::Ptr& task : {kept, deleted, marked})
        task->addTagsObject(tag);
    ASSERT_EQ(tasker.allTasks().size(), 2u);

    tasker.deleteTask(2);
    tasker.deleteTask(99);   // unknown: nothing happens
    tasker.removeDeletedTasks();
    EXPECT_FALSE(tasker.allowCaching());
    EXPECT_TRUE(tasker.save());
    reopen();
    tasker.setManagedObjectContext(context.get());

    EXPECT_EQ(uidsOf(tasker.allTask()), (std::vector<uint32_t>{1}));
    ASSERT_EQ(all<RVTag>().size(), 1u);
    EXPECT_EQ(all<RVTag>()[0]->allTask().size(), 1u);
}

TEST_F(KavoTaskerTest, SpeedHistoryKeepsTheLatestHundredSamples)
{
    for (int64_t speed = 1; speed <= 101; ++speed)
        tasker.addValueInToAllSpeedArray(speed);
    ASSERT_EQ(tasker.allSpeedArray().size(), 100u);
    EXPECT_EQ(tasker.allSpeedArray().front().speed, 2);
    EXPECT_EQ(tasker.allSpeedArray().back().speed, 101);
}

} // namespace
} // namespace RecordsTest
