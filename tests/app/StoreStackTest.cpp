// The store at start-up: a good one refreshes its backup, a damaged or lost one comes back from the backup
// (the damaged file kept aside), and what cannot be opened leaves the program running without a store.
#include "AppFixture.h"
#include "FakeEngine.h"
#include "LogCapture.h"

#include "App/AppDelegate.h"
#include "App/Store/TaskStore.h"
#include "Model/Records/RVUrl.h"
#include "Platform/CipherKey.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

// Each test prepares the store file on disk, often harms it or its backup, then launches the
// program and checks what it opened, restored or set aside. A backup exists only after a launch
// with a good store, so the restore tests seed, launch and quit before doing harm. Files are
// harmed and read back while the program is not running; during a run the tasks are read through
// the tasker. Messages to the user come from the scripted prompt, and log lines from a LogCapture
// made before the launch.
class StoreStackTest : public AppFixture {
protected:
    // Adds to what the store already holds: seeding 3 after 1 and 2 leaves three tasks. The uids
    // come as a set, so one call cannot insert the same uid twice.
    void seedTasks(const std::set<uint32_t>& uids)
    {
        withStore([&](Platform::ObjectContext& context) {
            for (uint32_t uid : uids) {
                auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
                task->setUid(uid);
                task->setTypeValue(0);
                task->setStateValue(9);
                task->setUrl("http://127.0.0.1/" + std::to_string(uid));
            }
        });
    }
    // Opens the file apart from the program. A file that does not open fails the test here and
    // gives an empty set, so a caller expecting no tasks cannot mistake a broken store for an
    // empty one.
    static std::set<uint32_t> uidsIn(const fs::path& file)
    {
        std::string error;
        auto context =
            Platform::ObjectContext::open(file, KavoModel::model(), Platform::StoreOptions::standard(), &error);
        EXPECT_TRUE(context) << error;
        std::set<uint32_t> uids;
        if (context)
            for (const auto& task : context->fetch<RVTask>(RVTask::entityName))
                uids.insert(task->uidValue());
        return uids;
    }
    std::set<uint32_t> uidsOfTheTasker() const
    {
        std::set<uint32_t> uids;
        for (const auto& [uid, task] : app->tasker()->allTasks())
            uids.insert(uid);
        return uids;
    }
    // A file that is missing or cannot be opened reads as an empty string, just like an empty
    // file.
    static std::string bytesOf(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void damage(const fs::path& file)
    {
        // Opening for both reading and writing keeps the content; output alone would truncate the
        // file. Only the first 38 bytes change, which is enough to destroy the signature SQLite
        // expects at the start, and the rest stays as it was.
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        const std::string_view words = "this is no database at all, only words";
        out.write(words.data(), std::streamsize(words.size()));
    }
    // Overwrites the root page of one of the store's indexes: the file still opens, only its check finds the damage.
    static void damageAnIndex(const fs::path& file)
    {
        sqlite3* db = nullptr;
        // Read-only, so finding the page leaves the file unchanged. A failed ASSERT in this
        // function ends only the helper, not the test that called it.
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // Gives the first column of the first row, or 0 if the query fails, which the assertions
        // below reject. Finalizing a null statement does nothing, so a failed prepare needs no
        // branch of its own.
        const auto number = [db](const char* sql) {
            sqlite3_stmt* query = nullptr;
            int64_t value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
                value = sqlite3_column_int64(query, 0);
            sqlite3_finalize(query);
            return value;
        };
        const int64_t root = number("SELECT max(rootpage) FROM sqlite_master WHERE type = 'index'");
        const int64_t pageSize = number("PRAGMA page_size");
        sqlite3_close(db);
        // Page 1 holds the database header and the schema, and overwriting it would keep the file
        // from opening at all. Without any index, max() is NULL, which reads as 0 and stops here
        // too.
        ASSERT_GT(root, 1);
        ASSERT_GT(pageSize, 0);
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        // SQLite numbers pages from 1, so with pages of 4096 bytes, root page 5 starts at byte
        // 16384.
        out.seekp((root - 1) * pageSize);
        out.write(std::string(size_t(pageSize), '\xff').data(), pageSize);
    }
    // The support folder must exist, or the directory iterator throws.
    std::vector<fs::path> damagedCopies() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(supportFolder()))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                found.push_back(entry.path());
        return found;
    }
};

TEST_F(StoreStackTest, AGoodStoreReplacesTheBackupWithItsCopy)
{
    seedTasks({1, 2});
    launch();
    quit();
    EXPECT_EQ(uidsIn(backupFile()), (std::set<uint32_t>{1, 2}));

    // The second round shows that an existing backup is replaced: a backup made once and then kept
    // would lack task 3.
    seedTasks({3});
    launch();
    quit();
    EXPECT_EQ(uidsIn(backupFile()), (std::set<uint32_t>{1, 2, 3}));
}

// The launch's backup is put in place on another thread once copied: one that cannot be (a folder holds its name)
// is logged while the program runs, not only at quit, and leaves no copy beside it.
TEST_F(StoreStackTest, ABackupThatCannotBePutInPlaceIsLoggedWhileTheProgramRuns)
{
    seedTasks({1});
    // The entry inside matters: a folder that is not empty can neither be replaced by a file nor
    // be removed by a plain remove.
    fs::create_directories(backupFile() / "inside");
    LogCapture log;
    launch();
    // The failure arises on another thread, so the event loop has to run until its line reaches
    // the log.
    EXPECT_TRUE(TestSupport::runLoopUntil(
        [&] { return log.contains("backup not refreshed: cannot back up the store to " + backupFile().string()); }));
    EXPECT_TRUE(fs::is_directory(backupFile() / "inside"));
    // Temporary copies are recognised by the backup's name followed by a dot; the folder itself
    // lacks the dot and is not counted.
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(supportFolder()))
        if (entry.path().filename().string().starts_with(backupFile().filename().string() + "."))
            copies.push_back(entry.path().filename().string());
    EXPECT_EQ(copies, std::vector<std::string>{});
    quit();
}

TEST_F(StoreStackTest, ADamagedOrLostStoreComesBackFromTheBackup)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& store)> harm;
    };
    const Case cases[] = {
        {"damaged header", damage},
        {"emptied", [](const fs::path& store) { std::ofstream(store, std::ios::trunc); }},
        // A new store must not stay in its place, or the next launch copies it over the backup.
        {"deleted", [](const fs::path& store) { fs::remove(store); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with an empty support folder; otherwise copies set aside by an earlier
        // case would spoil the count below.
        fs::remove_all(supportFolder());
        seedTasks({7, 8});
        // This first run makes the backup that the second launch restores from.
        launch();
        quit();
        ASSERT_TRUE(fs::exists(backupFile()));
        c.harm(storeFile());
        // Empty both for the emptied store and for the deleted one, so the bytes of the copy are
        // compared only for the damaged header.
        const std::string harmed = fs::exists(storeFile()) ? bytesOf(storeFile()) : std::string();

        LogCapture log;
        launch();
        ASSERT_NE(app->managedObjectContext(), nullptr);
        // Read from the running program: the restored tasks have to be loaded, not merely be back
        // on disk.
        EXPECT_EQ(uidsOfTheTasker(), (std::set<uint32_t>{7, 8}));
        EXPECT_TRUE(log.contains("restore database"));
        EXPECT_TRUE(log.contains("the store was restored from its backup"));
        // The damage is an error; the restore that mends it is none.
        for (const std::string& line : log.criticalLines())
            EXPECT_EQ(line.find("restore"), std::string::npos) << line;
        EXPECT_TRUE(fs::exists(backupFile())) << "the restored store is backed up again";
        const std::vector<fs::path> copies = damagedCopies();
        // Holds for the deleted store as well, where there was no file of the user's to set aside.
        ASSERT_EQ(copies.size(), 1u);
        if (!harmed.empty()) {
            EXPECT_EQ(bytesOf(copies.front()), harmed);
        }
        quit();
        // Read again after quitting, to show that the tasks are in the store file itself.
        EXPECT_EQ(uidsIn(storeFile()), (std::set<uint32_t>{7, 8}));
    }
}

TEST_F(StoreStackTest, AStoreAndABackupThatCannotBeReadBothStayAsideAndTheProgramStartsEmpty)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& backup)> harm;
    };
    const Case cases[] = {
        {"damaged backup", damage},
        {"emptied backup", [](const fs::path& backup) { std::ofstream(backup, std::ios::trunc); }},
        // Only the check after the restore tells this one from a sound backup.
        {"a backup that opens but fails its check", damageAnIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(supportFolder());
        seedTasks({7, 8});
        launch();
        quit();
        ASSERT_TRUE(fs::exists(backupFile()));
        damage(storeFile());
        c.harm(backupFile());
        // Taken before the launch moves the files. Comparing sets of contents leaves the names and
        // the order of the copies out of it.
        const std::set<std::string> harmed = {bytesOf(storeFile()), bytesOf(backupFile())};
        // A fresh prompt, so that only messages of the launch after the damage are looked at.
        prompt = std::make_shared<ScriptedPrompt>();

        launch();
        ASSERT_NE(app->managedObjectContext(), nullptr);
        EXPECT_TRUE(app->tasker()->allTasks().empty());
        const std::vector<std::string> keys = prompt->messageKeys();
        EXPECT_NE(std::find(keys.begin(), keys.end(), "The store and its backup could not be read"), keys.end());
        std::set<std::string> aside;
        for (const fs::path& copy : damagedCopies())
            aside.insert(bytesOf(copy));
        EXPECT_EQ(aside, harmed) << "both are kept aside as they were";
        quit();
        // uidsIn also expects the file to open, so this checks that the new store is readable as
        // well as empty.
        EXPECT_TRUE(uidsIn(storeFile()).empty()) << "a sound, empty store in their place";

        // The next start finds a sound store and asks nothing.
        prompt = std::make_shared<ScriptedPrompt>();
        launch();
        EXPECT_TRUE(prompt->messageKeys().empty());
        // Still the two from before: a start with a sound store sets nothing aside.
        EXPECT_EQ(damagedCopies().size(), 2u);
        quit();
    }
}

// A key file that is gone gets a new key, under which nothing stored before deciphers: the user hears it once.
TEST_F(StoreStackTest, ANewKeyInPlaceOfALostOneSaysTheStoredPasswordsAreLost)
{
    constexpr const char* lost = "Stored passwords and cookies are lost";
    withStore([](Platform::ObjectContext& context) {
        auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(3);
        task->setTypeValue(0);
        task->setStateValue(9);
        task->setUrl("http://127.0.0.1/private.bin");
        // The task needs a ciphered password, since that is what a new key can no longer read. A
        // failed ASSERT leaves only this lambda.
        ASSERT_TRUE(task->setPassword("secret"));
    });
    struct Start {
        const char* name;
        bool removeKey;
        bool told;
    };
    // The order matters, as all three starts use one store and one key file: the third is silent
    // only because the second has already put a new key in place.
    const Start starts[] = {
        {"the key in place", false, false},
        {"the key file removed", true, true},
        {"the next start, under the new key", false, false},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        if (start.removeKey) {
            // Removing a missing file returns false, so this also proves that the earlier start
            // had a key file.
            ASSERT_TRUE(fs::remove(Platform::CipherKey::standardFile()));
        }
        // The shared cipher belongs to the whole process. Left in place, it could carry the old
        // key into the next launch and hide the loss of the file.
        RecordCipher::setShared(nullptr);
        prompt = std::make_shared<ScriptedPrompt>();
        LogCapture log;
        launch();
        const std::vector<std::string> keys = prompt->messageKeys();
        EXPECT_EQ(std::find(keys.begin(), keys.end(), lost) != keys.end(), start.told);
        EXPECT_EQ(log.contains(lost), start.told);
        quit();
    }
}

TEST_F(StoreStackTest, ADamagedStoreWithoutABackupIsLeftAsItIsAndTheProgramRunsWithoutAStore)
{
    // The store is damaged before any launch, so no backup was ever made.
    seedTasks({4});
    damage(storeFile());
    const std::string harmed = bytesOf(storeFile());

    LogCapture log;
    launch();
    EXPECT_EQ(app->managedObjectContext(), nullptr);
    EXPECT_TRUE(log.contains("can't restore database. backup does not exist"));
    EXPECT_TRUE(app->tasker()->allTasks().empty());
    EXPECT_TRUE(app->requestQuit(false));
    // Running without a store still ends as a normal exit.
    EXPECT_EQ(app->exitStatus(), 0);
    endDelegate();
    // Nothing was moved or rewritten, and the damaged store was not copied into a backup either.
    EXPECT_EQ(bytesOf(storeFile()), harmed);
    EXPECT_FALSE(fs::exists(backupFile()));
}

TEST_F(StoreStackTest, ASupportFolderThatIsAFileGivesTheFolderAndStoreErrorsAndNoStore)
{
    // The parent folder must exist, or the stream could not create the file that takes the support
    // folder's place.
    fs::create_directories(supportFolder().parent_path());
    std::ofstream(supportFolder()) << "mine";

    launch();
    EXPECT_EQ(app->managedObjectContext(), nullptr);
    const std::vector<std::string> keys = prompt->messageKeys();
    // The entries are indexed next, so both must be present. The folder's message comes before
    // that of the store.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[0], "Expected a folder to store application data, found a file (" + supportFolder().string() + ").");
    EXPECT_EQ(keys[1], "Failed to initialize the store");
    EXPECT_TRUE(app->requestQuit(false));
    endDelegate();
    // The file in the folder's place keeps its content.
    EXPECT_EQ(bytesOf(supportFolder()), "mine");
}

TEST_F(StoreStackTest, ASecondControllerOnTheSameFoldersNeverOpensTheStore)
{
    seedTasks({5});
    launch();

    AppEnvironment second = environment();
    auto secondEngine = std::make_shared<FakeEngine>();
    auto secondPrompt = std::make_shared<ScriptedPrompt>();
    second.engine = secondEngine;
    second.prompt = secondPrompt;
    {
        // This scope destroys the refused store while the first program still runs, so it is gone
        // before the later attempt.
        TaskStore refused(*secondEngine);
        EXPECT_FALSE(refused.lockAndOpen(*secondPrompt));
    }
    // The refusal comes before the engine is used at all, and the first program keeps its tasks.
    EXPECT_TRUE(secondEngine->calls.empty());
    EXPECT_EQ(uidsOfTheTasker(), (std::set<uint32_t>{5}));

    quit();
    // The same engine and prompt succeed once the first program has quit, so its hold on the
    // folders was the only obstacle. Being declared before the delegate, this store also outlives
    // it.
    TaskStore nextStore(*secondEngine);
    ASSERT_TRUE(nextStore.lockAndOpen(*secondPrompt));
    AppDelegate next(nextStore, second);
    next.launch();
}

} // namespace
} // namespace AppTests
