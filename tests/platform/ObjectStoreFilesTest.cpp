// The store's file: creation, options, migration, damage, validation, backup and restore.
#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ObjectStoreTestModel.h"
#include "Platform/ObjectStore/StoreFiles.h"
#include "support/TempDir.h"

using namespace Platform;
using ObjectStoreTest::openStore;
namespace fs = std::filesystem;

namespace {

// The permission bits alone, without the file type that st_mode also holds: a regular file's
// 0100600 becomes 0600.
mode_t modeOf(const fs::path& file)
{
    struct stat st{};
    ::stat(file.c_str(), &st);
    return st.st_mode & 0777;
}

// The whole file as bytes. A file that cannot be opened reads as an empty string, so a path that
// does not exist compares equal to itself before and after a step.
std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in a folder, sorted because directory iteration has no set order. Comparing the full
// list also catches files that should not be there, such as a journal or a forgotten copy.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Works on the file through a plain SQLite connection, past the store and its lock, so the tests
// call it while no context has the file open. SQLite creates a missing file, which is how some
// cases below get theirs.
void runSql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A store holding one download titled `title`.
void makeStore(const std::string& file, const std::string& title, int version = 1)
{
    // The context ends with this function and frees the store's lock, so the caller can open the
    // file at once. A failed ASSERT returns from this helper, not from the test that called it.
    auto context = openStore(file, version);
    ASSERT_TRUE(context);
    context->insertNewObject("Download")->setValue("title", title);
    ASSERT_TRUE(context->save());
}

// The copies a backup writes beside its file before it renames one over it (the lock is that of the tests' opening
// the backup to read it).
std::vector<std::string> copiesBeside(const fs::path& backup)
{
    // A copy is told by the backup's name followed by a dot and more, so the backup itself is not
    // counted.
    std::vector<std::string> found;
    for (const std::string& name : entries(backup.parent_path()))
        if (name.starts_with(backup.filename().string() + ".") && name != backup.filename().string() + ".lock")
            found.push_back(name);
    return found;
}

// Slices of one page until the copy is whole (or a step fails).
ObjectContext::BackupStep copyInSlices(ObjectContext& context, std::string* error)
{
    // Starts as `more` so that the first slice is taken. The limit of 1000 turns a copy that makes
    // no end into a result of `more`, which fails the caller's ASSERT instead of hanging the test.
    ObjectContext::BackupStep step = ObjectContext::BackupStep::more;
    for (int steps = 0; step == ObjectContext::BackupStep::more && steps < 1000; ++steps)
        step = context.continueBackup(1, error);
    return step;
}

// Saves a new item titled `title` and waits until the store's writer has written it.
bool saveAndWrite(ObjectContext& context, const std::string& title, std::string* error)
{
    context.insertNewObject("Download")->setValue("title", title);
    // A failed save skips the wait, so `error` tells of the first call that failed.
    return context.save(error) && context.finishSaves(error);
}

// Slices while the whole copy is being put in place: they wait for nothing, the thread that places it does.
ObjectContext::BackupStep stepWhilePlacing(ObjectContext& context, std::string* error)
{
    // Set by the loop's condition before it is read. There is no limit on the rounds, since their
    // number depends on how fast the other thread is; the loop ends with `done` or `failed`.
    ObjectContext::BackupStep step;
    while ((step = context.continueBackup(1, error)) == ObjectContext::BackupStep::copied)
        std::this_thread::yield();
    return step;
}

// Reads the titles back through a newly opened context, so they come from the file and not from
// objects in memory. The file must have no other opener at that moment. A refused open gives
// {"cannot open"}, which then shows in the failed comparison. Fetching Item also finds the
// Download objects the tests insert.
std::vector<std::string> storedTitles(const std::string& file)
{
    std::vector<std::string> out;
    auto context = openStore(file);
    if (!context)
        return {"cannot open"};
    for (auto& object : context->fetch("Item"))
        out.push_back(object->value("title").toString());
    return out;
}

TEST(ObjectStoreFiles, ANewStoreIsPrivateAndKeepsNoJournalAfterSaving)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    context->insertNewObject("Download");
    ASSERT_TRUE(context->save());
    // save() can return before the writer is finished, and its journal could then still be in the
    // folder when it is listed below.
    ASSERT_TRUE(context->finishSaves());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file + ".lock"), 0600u);
    // Listed while the context is still open: the lock file belongs there, a journal does not.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"store.sqlite", "store.sqlite.lock"}));
}

TEST(ObjectStoreFiles, OnlyKnownPragmaValuesAreAccepted)
{
    struct Case {
        StoreOptions options;
        bool opens;
        const char* sidecar;   // a file the journal mode leaves while the store is open
    };
    // The options stand in the order migrate, synchronous, journal mode. Lower case is accepted
    // like upper case, while an unknown word, or a known one with more SQL behind it, makes the
    // open fail as a whole.
    const Case cases[] = {
        {{false, "FULL", "WAL"}, true, "store.sqlite-wal"},
        {{false, "normal", "delete"}, true, nullptr},
        {{false, "", ""}, true, nullptr},
        {{false, "SLOW", ""}, false, nullptr},
        {{false, "", "DELETE; DROP TABLE Item"}, false, nullptr},
    };
    for (auto& c : cases) {
        TestSupport::TempDir dir;
        std::string error;
        auto context = ObjectContext::open(dir.pathOf("store.sqlite"), ObjectStoreTest::makeModel(), c.options, &error);
        EXPECT_EQ(bool(context), c.opens) << c.options.synchronous << " " << c.options.journalMode;
        // An error text and an opened store exclude each other: a refusal must give a reason, and
        // a success must leave `error` empty.
        EXPECT_EQ(error.empty(), c.opens) << error;
        // Looked for before `context` goes out of scope, since SQLite removes the -wal file when
        // the last connection closes.
        if (c.sidecar) {
            EXPECT_TRUE(fs::exists(dir.pathOf(c.sidecar)));
        }
    }
    EXPECT_EQ(StoreOptions::standard().synchronous, "NORMAL");
    EXPECT_EQ(StoreOptions::standard().journalMode, "DELETE");
    EXPECT_TRUE(StoreOptions::standard().migrate);
}

TEST(ObjectStoreFiles, AddedAttributesAndEntitiesMigrateOnlyWhenAllowed)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    makeStore(file, "old");

    std::string error;
    // StoreOptions{} leaves migration off, while the options openStore uses by default allow it.
    // The refused open must also leave the file usable, as the next block migrates it.
    EXPECT_FALSE(openStore(file, 2, StoreOptions{}, &error));
    EXPECT_NE(error.find("migration is off"), std::string::npos) << error;
    {
        auto context = openStore(file, 2);
        ASSERT_TRUE(context);
        auto objects = context->fetch("Download");
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->value("title"), Value("old"));
        // A row older than the attribute has no value for it, rather than an empty string.
        EXPECT_TRUE(objects[0]->value("referrer").isAbsent());
        objects[0]->setValue("referrer", "http://r/");
        context->insertNewObject("Note")->setValue("text", "n");
        ASSERT_TRUE(context->save());
    }
    // The older model still opens the newer file and leaves the columns it does not know alone.
    {
        auto context = openStore(file, 1, StoreOptions{});
        ASSERT_TRUE(context);
        context->fetch("Download")[0]->setValue("title", "older");
        ASSERT_TRUE(context->save());
    }
    // Opens with migration off although the model is the newer one: the file was already migrated
    // above, and the older model's save must not have undone that.
    auto context = openStore(file, 2, StoreOptions{});
    ASSERT_TRUE(context);
    auto object = context->fetch("Download")[0];
    EXPECT_EQ(object->value("title"), Value("older"));
    EXPECT_EQ(object->value("referrer"), Value("http://r/"));
    EXPECT_EQ(context->fetch("Note").size(), 1u);
}

TEST(ObjectStoreFiles, FilesThatAreNoStoreOfTheModelDoNotOpen)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> prepare;
        const char* message;
    };
    // The messages tell apart where each open stops. A page of 'x' has no SQLite header. The
    // foreign table is in a sound database and has a name the model uses, but other columns.
    // Setting user_version writes a valid header without a table, so that file has a size and is
    // still no store.
    const Case cases[] = {
        {"not a database", [](const std::string& file) { std::ofstream(file) << std::string(4096, 'x'); },
         "not a database"},
        {"a foreign table", [](const std::string& file) { runSql(file, "CREATE TABLE Item (a, b)"); },
         "does not belong"},
        // Damage, not a new store: taken for one, it would start empty and soon be copied over the backup.
        {"an empty file", [](const std::string& file) { std::ofstream{file}; }, "holds no tables"},
        {"a database without tables", [](const std::string& file) { runSql(file, "PRAGMA user_version = 1"); },
         "holds no tables"},
        {"a missing folder", [](const std::string&) {}, "lock file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        // The folder "none" is not created, so the open fails at its first file, the lock, before
        // it comes to the database.
        std::string file = std::string(c.name) == "a missing folder" ? dir.pathOf("none/store.sqlite")
                                                                     : dir.pathOf("store.sqlite");
        c.prepare(file);
        const std::string before = contents(file);
        std::string error;
        EXPECT_FALSE(openStore(file, 1, StoreOptions::standard(), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Compares all bytes, so an open that fails after starting to create tables or to write a
        // header is caught too. In the missing folder both reads are empty.
        EXPECT_EQ(contents(file), before) << "the file was changed";
    }
}

TEST(ObjectStoreFiles, RowsOfUnknownEntitiesAreLeftOutAndKept)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        // The order gives "ghost" the last key. Say the keys are 1, 2 and 3: with only "kept"
        // loaded, a next key counted from the objects in memory would be 3, which the row left out
        // still holds in the file, and the save below would fail.
        for (const char* title : {"abstract", "kept", "ghost"})
            context->insertNewObject("Download")->setValue("title", title);
        ASSERT_TRUE(context->save());
    }
    // Z_ENT names the entity of a row. Both changes give a row an entity the store cannot make an
    // object of, one known to the model and one unknown to it.
    runSql(file, "UPDATE Item SET Z_ENT = 'Item' WHERE title = 'abstract'");
    runSql(file, "UPDATE Item SET Z_ENT = 'Ghost' WHERE title = 'ghost'"); // the highest key

    // Static because Qt takes a plain function pointer as message handler: the lambda can capture
    // nothing and reaches the list only this way. It outlives the test, hence the clear().
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& where, const QString& text) {
            if (QString(where.category) == "kavo.platform")
                logged << text;
        });
    {
        auto context = openStore(file);
        // Put back before the ASSERT, which could otherwise leave the test with its handler still
        // installed for those that follow.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(context);
        EXPECT_EQ(logged.size(), 2) << logged.join("\n").toStdString();
        EXPECT_TRUE(logged.join(" ").contains("Ghost"));
        auto items = context->fetch("Item");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->value("title"), Value("kept"));
        // A new row must not take the key of a row left out.
        context->insertNewObject("Download")->setValue("title", "new");
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
    }
    EXPECT_EQ(storedTitles(file), (std::vector<std::string>{"kept", "new"}));
    // Asks SQLite directly, since the store does not show the rows it left out.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Item WHERE Z_ENT IN ('Ghost', 'Item')", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 2) << "rows left out stay in the file";
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// Runs `body` in a child process; its exit status, or -1 when it did not exit.
int inChildProcess(const std::function<int()>& body)
{
    // The child starts as a copy of this process and leaves through _exit, which skips static
    // destructors and the flushing of inherited stdio buffers, so it does not print the test
    // output a second time or go on to run the remaining tests.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which no exit status can equal, as those are 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ObjectStoreFiles, AStoreTakesOneOpenerAtATime)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    makeStore(file, "first");
    auto context = openStore(file);
    ASSERT_TRUE(context);

    // 0: refused as in use; 1: opened; 2: refused for another reason.
    auto secondOpener = [&] {
        // The result doubles as the exit status of the child, so the same check runs in this
        // process and in another.
        std::string error;
        if (openStore(file, 1, StoreOptions::standard(), &error))
            return 1;
        return error.find("in use") != std::string::npos ? 0 : 2;
    };
    // Needs a check of its own: a lock that belongs to the process as a whole, such as a POSIX
    // record lock, does not conflict with another one taken in the same process.
    EXPECT_EQ(secondOpener(), 0) << "a second open in this process";
    EXPECT_EQ(inChildProcess(secondOpener), 0) << "an open in another process";

    context->fetch("Item")[0]->setValue("title", "mine");
    ASSERT_TRUE(context->save());
    context.reset();
    // The lock goes with the store's closing, and with its holder's end.
    EXPECT_EQ(inChildProcess([&] {
                  ::_exit(openStore(file) ? 0 : 1);
                  // Not reached. _exit runs while the opened context is still a living temporary,
                  // so no destructor closes the store and the lock can go only with the process.
                  return 1;
              }),
              0);
    EXPECT_EQ(storedTitles(file), (std::vector<std::string>{"mine"}));
}

TEST(ObjectStoreFiles, ASaveWaitsForSQLitesOwnLockInsteadOfFailing)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    makeStore(file, "first");
    auto context = openStore(file);
    ASSERT_TRUE(context);

    // Another connection (a backup, a reader) holds the database for a moment.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once and not at the first write, so the save below is sure to
    // meet a locked database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The connection is this thread's until the join; the test closes it only afterwards.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    context->insertNewObject("Download")->setValue("title", "second");
    std::string error;
    EXPECT_TRUE(context->save(&error)) << error;
    release.join();
    sqlite3_close(other);
    // Closes the store so that storedTitles can open it, and the titles then show that the second
    // item reached the file.
    context.reset();
    EXPECT_EQ(storedTitles(file), (std::vector<std::string>{"first", "second"}));
}

TEST(ObjectStoreFiles, ValidationFindsDamageThatLoadingDoesNotTouch)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        auto label = context->insertNewObject("Label");
        // 2000 links to a single label fill the link table and its index, so that there are
        // entries to damage.
        for (int i = 0; i < 2000; ++i)
            context->insertNewObject("Download")->addRelatedObject("labels", label);
        ASSERT_TRUE(context->save());
        std::string error;
        EXPECT_TRUE(context->validate(&error)) << error;
    }
    // Scribble over the first page of the link table's index, which loading never reads.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    // sqlite_master records for each index the page where its tree begins.
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'Z_Item_labels_DESTINATION'", -1,
                       &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    int64_t page = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    int64_t pageSize = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite counts pages from 1, so page 5 of 4096 bytes begins at 4 * 4096 = 16384. Exactly
        // one page is overwritten, and its neighbours keep their contents.
        out.seekp((page - 1) * pageSize);
        out << std::string(pageSize, '\x7f');
    }

    auto context = openStore(file);
    ASSERT_TRUE(context);
    // The links were made from the Download side, as `labels`; the label finds them again as
    // `items`. All 2000 are there, so the damage goes unnoticed until validate() looks for it.
    EXPECT_EQ(context->fetch("Label")[0]->relatedObjects("items").size(), 2000u);
    std::string error;
    EXPECT_FALSE(context->validate(&error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(ObjectStoreFiles, ABackupHoldsTheSavedStateAndReplacesTheOldBackup)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf(StoreFiles::storeFileName);
    const std::string backup = dir.pathOf(StoreFiles::backupFileName);
    makeStore(file, "saved");
    // Written with mode 0644, so that 0600 below shows the backup's mode is its own and not taken
    // over from the file it replaces.
    dir.writeFile(StoreFiles::backupFileName, "an older backup", 0644);
    auto context = openStore(file);
    ASSERT_TRUE(context);
    // Left unsaved on purpose: the backup must hold "saved" alone.
    context->insertNewObject("Download")->setValue("title", "pending");

    std::string error;
    ASSERT_TRUE(context->backupTo(backup, &error)) << error;
    EXPECT_EQ(modeOf(backup), 0600u);
    // Listed before storedTitles opens the backup, because that leaves a lock file beside it.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"Kavo3Data.storedata", "Kavo3Data.storedata.lock",
                                                             "Kavo3Data_backup.storedata"}));
    EXPECT_EQ(storedTitles(backup), (std::vector<std::string>{"saved"}));
    EXPECT_FALSE(context->backupTo(dir.pathOf("none/backup"), &error));
}

// The launch copies the store a slice at a time while the program already saves: the copy must hold those saves,
// and one ended unfinished (the program ends mid-copy) must leave the old backup and no half-written file.
TEST(ObjectStoreFiles, ABackupInStepsTakesTheSavesMadeMeanwhileAndAnUnfinishedOneLeavesTheOldBackup)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf(StoreFiles::storeFileName);
    const std::string backup = dir.pathOf(StoreFiles::backupFileName);
    makeStore(file, "saved");
    dir.writeFile(StoreFiles::backupFileName, "an older backup", 0644);
    const auto halfWritten = [&] { return copiesBeside(backup); };
    std::string error;
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->startBackup(backup, &error)) << error;
        // A store takes more than one page, so a slice of one page cannot finish the copy.
        ASSERT_EQ(context->continueBackup(1, &error), ObjectContext::BackupStep::more) << error;
        EXPECT_FALSE(halfWritten().empty()) << "the copy is written beside the backup";
    }
    // The context ended with the copy unfinished: the old backup is untouched, byte for byte, and
    // the copy is gone.
    EXPECT_EQ(contents(backup), "an older backup");
    EXPECT_EQ(halfWritten(), std::vector<std::string>{});

    auto context = openStore(file);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->startBackup(backup, &error)) << error;
    ASSERT_EQ(context->continueBackup(1, &error), ObjectContext::BackupStep::more) << error;
    // Steps taken while the save is written copy nothing: the count of steps below is for the copy alone.
    ASSERT_TRUE(saveAndWrite(*context, "saved meanwhile", &error)) << error;
    EXPECT_EQ(contents(backup), "an older backup") << "replaced before its last step";
    // `copied` means that the pages are all in the copy, not that the backup has been replaced;
    // `done` comes after the rename.
    ASSERT_EQ(copyInSlices(*context, &error), ObjectContext::BackupStep::copied) << error;
    ASSERT_EQ(stepWhilePlacing(*context, &error), ObjectContext::BackupStep::done) << error;
    EXPECT_FALSE(context->isBackingUp());
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(halfWritten(), std::vector<std::string>{});
    EXPECT_EQ(storedTitles(backup), (std::vector<std::string>{"saved", "saved meanwhile"}));
    EXPECT_EQ(context->continueBackup(1, &error), ObjectContext::BackupStep::failed) << "none under way";
}

// The slice that copies the last page leaves the copy's sync and rename to another thread: whatever tells that the
// backup ended, or ends it, finds the new backup whole in its place and no copy beside it.
TEST(ObjectStoreFiles, ABackupCopiedInSlicesIsInPlaceOnceTheContextSaysSoOrIsGone)
{
    struct Case {
        const char* what;
        // Ends the backup whose copy is whole.
        std::function<void(std::unique_ptr<ObjectContext>&, const TestSupport::TempDir&)> end;
    };
    const auto stillBackingUp = [](const std::unique_ptr<ObjectContext>& context) {
        // A context that is gone counts as not backing up; testing the pointer first keeps the
        // last case from calling through null.
        return context && context->isBackingUp();
    };
    const Case cases[] = {
        {"the slices after it tell it is in place",
         [](auto& context, auto&) {
             std::string error;
             EXPECT_EQ(stepWhilePlacing(*context, &error), ObjectContext::BackupStep::done) << error;
         }},
        {"a step of all pages waits for it",
         [](auto& context, auto&) {
             std::string error;
             // With -1 the step does not return `copied` but blocks until the backup is in place,
             // so one call is enough where slices have to be repeated.
             EXPECT_EQ(context->continueBackup(-1, &error), ObjectContext::BackupStep::done) << error;
         }},
        {"a whole backup elsewhere waits for it",
         [](auto& context, const TestSupport::TempDir& dir) {
             std::string error;
             // The new backup goes to another path, yet it must first let the pending one get into
             // place: the checks after the switch of cases look at the first backup.
             EXPECT_TRUE(context->backupTo(dir.pathOf("elsewhere.storedata"), &error)) << error;
             EXPECT_EQ(storedTitles(dir.pathOf("elsewhere.storedata")),
                       (std::vector<std::string>{"saved", "saved meanwhile"}));
         }},
        {"the context ends", [](auto& context, auto&) { context.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir dir;
        const std::string file = dir.pathOf(StoreFiles::storeFileName);
        const std::string backup = dir.pathOf(StoreFiles::backupFileName);
        makeStore(file, "saved");
        dir.writeFile(StoreFiles::backupFileName, "an older backup", 0644);
        auto context = openStore(file);
        ASSERT_TRUE(context);
        std::string error;
        ASSERT_TRUE(context->startBackup(backup, &error)) << error;
        ASSERT_TRUE(saveAndWrite(*context, "saved meanwhile", &error)) << error;
        // Each case starts from this state: the copy is whole and its placing is under way or just
        // over, but no step has told so yet. That is why isBackingUp() still holds on the next
        // line.
        ASSERT_EQ(copyInSlices(*context, &error), ObjectContext::BackupStep::copied) << error;
        EXPECT_TRUE(context->isBackingUp());

        c.end(context, dir);
        EXPECT_FALSE(stillBackingUp(context));
        EXPECT_EQ(storedTitles(backup), (std::vector<std::string>{"saved", "saved meanwhile"}));
        EXPECT_EQ(modeOf(backup), 0600u);
        EXPECT_EQ(copiesBeside(backup), std::vector<std::string>{});
    }
}

// The launch's backup may still be going into place when another starts: the second waits for it, so the older
// copy never lands over the newer one.
TEST(ObjectStoreFiles, ABackupStartedWhileTheLastOneIsPutInPlaceLeavesOneSoundBackup)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf(StoreFiles::storeFileName);
    const std::string backup = dir.pathOf(StoreFiles::backupFileName);
    makeStore(file, "saved");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    std::string error;
    ASSERT_TRUE(context->startBackup(backup, &error)) << error;
    ASSERT_EQ(copyInSlices(*context, &error), ObjectContext::BackupStep::copied) << error;
    // Comes after the first copy was whole, so it can be in the second backup only. The titles
    // below thereby tell which of the two is in place.
    context->insertNewObject("Download")->setValue("title", "saved after the first copy");
    ASSERT_TRUE(context->save(&error)) << error;

    // Returns once the first copy has been placed, so the backup can be opened and read straight
    // away, though no step has reported `done`.
    ASSERT_TRUE(context->startBackup(backup, &error)) << error;
    EXPECT_EQ(storedTitles(backup), (std::vector<std::string>{"saved"})) << "the first copy is in place";
    EXPECT_EQ(copiesBeside(backup).size(), 1u) << "only the second copy is under way";
    ASSERT_EQ(copyInSlices(*context, &error), ObjectContext::BackupStep::copied) << error;
    ASSERT_EQ(stepWhilePlacing(*context, &error), ObjectContext::BackupStep::done) << error;
    EXPECT_EQ(storedTitles(backup), (std::vector<std::string>{"saved", "saved after the first copy"}));
    EXPECT_EQ(copiesBeside(backup), std::vector<std::string>{});
}

// A copy that cannot be renamed into place is reported, by the step that learns it or, with no step left to, in
// the log, and removed. Here a folder holds the backup's name: the tests may run as root, whom a read-only folder
// does not stop.
TEST(ObjectStoreFiles, ABackupThatCannotBePutInPlaceIsReportedAndLeavesNoCopy)
{
    struct Case {
        const char* what;
        bool contextEnds;
    };
    for (const Case c : {Case{"a slice after it", false}, Case{"the context's end", true}}) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir dir;
        const std::string file = dir.pathOf(StoreFiles::storeFileName);
        const std::string backup = dir.pathOf(StoreFiles::backupFileName);
        makeStore(file, "saved");
        // Writing a file below the backup's name makes that name a folder, and a file cannot be
        // renamed over a folder.
        dir.writeFile(std::string(StoreFiles::backupFileName) + "/inside", "not a backup");
        auto context = openStore(file);
        ASSERT_TRUE(context);
        std::string error;
        ASSERT_TRUE(context->startBackup(backup, &error)) << error;
        ASSERT_EQ(copyInSlices(*context, &error), ObjectContext::BackupStep::copied) << error;

        static QStringList logged;
        logged.clear();
        // Installed after the copy is whole, so that the list holds what is logged while the
        // backup is ended.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& where, const QString& text) {
                if (QString(where.category) == "kavo.platform")
                    logged << text;
            });
        if (c.contextEnds) {
            // No later step can return the error once the context is gone, which leaves the log as
            // the only place for it.
            context.reset();
        } else {
            EXPECT_EQ(stepWhilePlacing(*context, &error), ObjectContext::BackupStep::failed);
            EXPECT_NE(error.find("cannot back up the store to " + backup), std::string::npos) << error;
            EXPECT_FALSE(context->isBackingUp());
        }
        qInstallMessageHandler(previous);
        // The failure is told once: a step that returns it logs nothing, and the context's end
        // logs a single line.
        EXPECT_EQ(logged.size(), c.contextEnds ? 1 : 0) << logged.join("\n").toStdString();
        if (c.contextEnds) {
            EXPECT_TRUE(logged.join(" ").contains("backup not refreshed: cannot back up the store to"))
                << logged.join("\n").toStdString();
        }
        EXPECT_EQ(copiesBeside(backup), std::vector<std::string>{});
        EXPECT_EQ(contents(backup + "/inside"), "not a backup");
    }
}

TEST(ObjectStoreFiles, ANewOrEmptyStoreNeverReplacesAnExistingBackup)
{
    // `isNew` is what the open must report, `replaced` whether backupTo() may write the backup.
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> prepare; // before the open that backs up
        bool isNew;
        bool backupExists;
        bool replaced;
    };
    const Case cases[] = {
        {"a new store", [](const std::string&) {}, true, true, false},
        {"a store whose objects are all deleted",
         [](const std::string& file) {
             makeStore(file, "gone");
             auto context = openStore(file);
             // Leaves a store that has its tables but no objects. It is not new, and it is still
             // refused as a source for the backup.
             context->deleteObject(context->fetch("Item")[0]);
             ASSERT_TRUE(context->save());
         },
         false, true, false},
        {"a new store without a backup yet", [](const std::string&) {}, true, false, true},
        {"a store holding objects", [](const std::string& file) { makeStore(file, "kept"); }, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const std::string file = dir.pathOf(StoreFiles::storeFileName);
        const std::string backup = dir.pathOf(StoreFiles::backupFileName);
        c.prepare(file);
        if (c.backupExists)
            dir.writeFile(StoreFiles::backupFileName, "the backup of a store that held something");
        auto context = openStore(file);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->isNewStore(), c.isNew);
        // A pending object must not make an empty store count as filled: in the first two cases
        // the backup is refused in spite of it.
        context->insertNewObject("Download")->setValue("title", "pending");

        std::string error;
        EXPECT_EQ(context->backupTo(backup, &error), c.replaced) << error;
        EXPECT_EQ(error.empty(), c.replaced) << error;
        // The old text survives exactly when there was one and the backup was refused. For a new
        // store without a backup, backupExists is false and the file must hold something else, the
        // backup just made.
        EXPECT_EQ(contents(backup) == "the backup of a store that held something", c.backupExists && !c.replaced);
    }
}

TEST(ObjectStoreFiles, RestoringKeepsTheDamagedStoreAndItsJournalAside)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf(StoreFiles::storeFileName);
    const std::string backup = dir.pathOf(StoreFiles::backupFileName);
    // The backup is a real store, built in place, so that the restored file can be opened. The
    // store and its journal are plain text, which makes them easy to recognise once set aside.
    makeStore(backup, "from backup");
    dir.writeFile(StoreFiles::storeFileName, "damaged store");
    dir.writeFile(std::string(StoreFiles::storeFileName) + "-journal", "damaged journal");

    std::string error;
    ASSERT_TRUE(StoreFiles::restoreFromBackup(file, backup, &error)) << error;
    EXPECT_EQ(storedTitles(file), (std::vector<std::string>{"from backup"}));
    // The backup is moved into the store's place, not copied.
    EXPECT_FALSE(fs::exists(backup));
    std::vector<std::string> aside;
    // Only the start of the names is fixed here. As entries() sorts, the store must come before
    // its journal, and finding both shows that the journal did not stay under the store's name,
    // where SQLite would take it for the restored file's own.
    for (auto& name : entries(dir.path()))
        if (name.starts_with("Kavo3Data.storedata.damaged-"))
            aside.push_back(contents(dir.pathOf(name)));
    EXPECT_EQ(aside, (std::vector<std::string>{"damaged store", "damaged journal"}));
}

TEST(ObjectStoreFiles, WithoutABackupRestoringTouchesNothing)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf(StoreFiles::storeFileName);
    dir.writeFile(StoreFiles::storeFileName, "damaged store");
    std::string error;
    // The missing backup has to be noticed before the store is moved aside, or the folder would be
    // left without a store.
    EXPECT_FALSE(StoreFiles::restoreFromBackup(file, dir.pathOf(StoreFiles::backupFileName), &error));
    EXPECT_NE(error.find("backup does not exist"), std::string::npos) << error;
    // No context was opened here, so there is not even a lock file, and anything the failed
    // restore left behind would show.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"Kavo3Data.storedata"}));
    EXPECT_EQ(contents(file), "damaged store");
}

} // namespace
