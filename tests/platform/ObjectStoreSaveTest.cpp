// A save writes everything or nothing, and a failed one is kept, with the saves after it, for the next try.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

#include "ObjectStoreTestModel.h"
#include "support/KilledWriter.h"
#include "support/TempDir.h"

using namespace Platform;
using ObjectStoreTest::openStore;

namespace {

// A second connection to the store, as another process would have.
class Outsider {
public:
    explicit Outsider(const std::string& file) { sqlite3_open(file.c_str(), &_db); }
    ~Outsider() { sqlite3_close(_db); }
    void run(const std::string& sql)
    {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    }
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(_db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values.push_back(text ? text : "NULL");
        }
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* _db = nullptr;
};

std::vector<std::string> titles(ObjectContext& context)
{
    std::vector<std::string> out;
    for (auto& object : context.fetch("Item"))
        out.push_back(object->value("title").toString("-") + "/" +
                      std::to_string(object->relatedObjects("labels").size()));
    return out;
}

TEST(ObjectStoreSave, AFailedSaveWritesNothingAndIsKeptForTheNextTry)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto kept = context->insertNewObject("Download");
    kept->setValue("title", "kept");
    auto gone = context->insertNewObject("Download");
    gone->setValue("title", "gone");
    auto label = context->insertNewObject("Label");
    ASSERT_TRUE(context->save());
    ASSERT_TRUE(context->finishSaves());

    Outsider outsider(file);
    outsider.run("CREATE TRIGGER refuse BEFORE INSERT ON \"Item\" WHEN NEW.\"title\" = 'refused' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    kept->setValue("title", "changed");
    kept->addRelatedObject("labels", label);
    context->deleteObject(gone);
    auto fine = context->insertNewObject("Download");
    fine->setValue("title", "fine");   // written before the refused row, so it must be rolled back
    auto refused = context->insertNewObject("Download");
    refused->setValue("title", "refused");

    std::string error;
    EXPECT_TRUE(context->save(&error)) << "no save before this one failed: " << error;
    EXPECT_FALSE(context->finishSaves(&error));
    EXPECT_NE(error.find("refused by the test"), std::string::npos) << error;
    EXPECT_EQ(outsider.column("SELECT title FROM Item ORDER BY Z_PK"), (std::vector<std::string>{"kept", "gone"}));
    EXPECT_EQ(outsider.column("SELECT count(*) FROM Z_Item_labels"), (std::vector<std::string>{"0"}));
    EXPECT_TRUE(context->hasChanges()) << "the failed save is not kept";
    EXPECT_EQ(titles(*context), (std::vector<std::string>{"changed/1", "fine/0", "refused/0"}));

    // The next save hears of the failure; its own change goes behind the failed one's.
    kept->setValue("title", "changed again");
    error.clear();
    EXPECT_FALSE(context->save(&error));
    EXPECT_NE(error.find("refused by the test"), std::string::npos) << error;
    EXPECT_FALSE(context->finishSaves(&error));
    EXPECT_EQ(outsider.column("SELECT title FROM Item ORDER BY Z_PK"), (std::vector<std::string>{"kept", "gone"}));

    // A copy of the file would lack them: no backup is made.
    EXPECT_FALSE(context->backupTo(dir.pathOf("backup.sqlite"), &error));
    EXPECT_FALSE(std::filesystem::exists(dir.pathOf("backup.sqlite")));

    // Closing tries them once more.
    outsider.run("DROP TRIGGER refuse");
    context.reset();
    context = openStore(file);
    ASSERT_TRUE(context);
    EXPECT_EQ(titles(*context), (std::vector<std::string>{"changed again/1", "fine/0", "refused/0"}));
}

TEST(ObjectStoreSave, ASaveAgainstALockedStoreFailsAndSucceedsLater)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    context->insertNewObject("Download")->setValue("title", "x");
    Outsider outsider(file);
    outsider.run("BEGIN EXCLUSIVE");
    std::string error;
    EXPECT_TRUE(context->save(&error)) << error;
    EXPECT_FALSE(context->finishSaves(&error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_TRUE(context->hasChanges());
    outsider.run("COMMIT");
    EXPECT_FALSE(context->save(&error)) << "the failure is not told";
    ASSERT_TRUE(context->finishSaves(&error)) << error;
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(outsider.column("SELECT title FROM Item"), (std::vector<std::string>{"x"}));
}

TEST(ObjectStoreSave, AnInsertDeletedBeforeSavingNeverReachesTheFile)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto label = context->insertNewObject("Label");
    ASSERT_TRUE(context->save());
    auto object = context->insertNewObject("Download");
    object->addRelatedObject("labels", label);
    context->deleteObject(object);
    EXPECT_TRUE(label->relatedObjects("items").empty());
    ASSERT_TRUE(context->save());
    ASSERT_TRUE(context->finishSaves());
    Outsider outsider(file);
    EXPECT_EQ(outsider.column("SELECT count(*) FROM Item"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(outsider.column("SELECT count(*) FROM Z_Item_labels"), (std::vector<std::string>{"0"}));
}

// A renumbering sets the numbers of every row behind a finished download, once per finish: the file gets each row
// once a write, with the values set last, within one save as across saves that wait together.
TEST(ObjectStoreSave, NumbersSetOverAndOverAreWrittenOnceARowWithTheLastValues)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    std::vector<ManagedObject::Ptr> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(context->insertNewObject("Download"));
        items.back()->setValue("count", 0);
        items.back()->setValue("size", 0);
    }
    ASSERT_TRUE(context->save());
    ASSERT_TRUE(context->finishSaves());
    Outsider outsider(file);
    outsider.run("CREATE TABLE written (pk INTEGER)");
    outsider.run("CREATE TRIGGER counted AFTER UPDATE ON Item BEGIN INSERT INTO written VALUES (NEW.Z_PK); END");

    outsider.run("BEGIN EXCLUSIVE");
    // The writer takes this save, and whatever saves the thread finds handed over by then, into a write that waits
    // for the lock; the rounds handed over meanwhile wait behind it and are written together after it.
    for (uint64_t number : {7, 8, 9})
        context->setNumbers("count", {{items[2].get(), number}});
    context->save();
    for (uint64_t round = 1; round <= 4; ++round) {
        context->setNumbers("count", {{items[1].get(), round}, {items[0].get(), round * 10}});
        context->setNumbers("size", {{items[0].get(), round * 100}});
        context->setNumbers("count", {{items[0].get(), round * 10 + 1}});
        context->save();
    }
    outsider.run("COMMIT");
    ASSERT_TRUE(context->finishSaves());

    EXPECT_EQ(outsider.column("SELECT count || '|' || size FROM Item ORDER BY Z_PK"),
              (std::vector<std::string>{"41|400", "4|0", "9|0"}));
    // Once a write: the third row in the first; the others in the write a round fell into, the first or the one
    // after it (a busy machine may hand over some rounds before the thread takes the first save), never once a
    // number set.
    const std::vector<std::string> written = outsider.column("SELECT count(*) FROM written GROUP BY pk ORDER BY pk");
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[2], "1");
    EXPECT_EQ(written[0], written[1]);
    EXPECT_TRUE(written[0] == "1" || written[0] == "2") << written[0];
    context.reset();
    context = openStore(file);
    ASSERT_TRUE(context);
    std::vector<std::string> read;
    for (auto& item : context->fetch("Download"))
        read.push_back(item->value("count").toString("-") + "|" + item->value("size").toString("-"));
    EXPECT_EQ(read, (std::vector<std::string>{"41|400", "4|0", "9|0"}));
}

// A process killed amid renumberings, each moving every row a place as finishes do, leaves the last one written
// whole: after the restart every row holds the numbers of one and the same renumbering.
TEST(ObjectStoreSave, ARenumberingKilledAmidItsWritesLeavesTheLastOneWrittenWhole)
{
    constexpr uint64_t rows = 300;
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        for (uint64_t i = 0; i < rows; ++i) {
            auto item = context->insertNewObject("Download");
            item->setValue("count", int64_t(i));
            item->setValue("size", int64_t(0));
        }
        ASSERT_TRUE(context->save());
        ASSERT_TRUE(context->finishSaves());
    }
    const pid_t child = TestSupport::startKilledWriter([&](const std::function<bool()>& started) {
        auto context = openStore(file);
        if (!context)
            ::_exit(2);
        const std::vector<ManagedObject::Ptr> items = context->fetch("Download");
        for (uint64_t round = 1; round < 100000; ++round) {
            std::vector<ObjectContext::NumberSet> counts, sizes;
            for (uint64_t i = 0; i < items.size(); ++i) {
                counts.push_back({items[i].get(), (i + round) % rows});
                sizes.push_back({items[i].get(), round});
            }
            context->setNumbers("count", counts);
            context->setNumbers("size", sizes);
            context->save();
            // Now and then the writes catch up, so that those waiting stay few.
            if (round % 20 == 0)
                context->finishSaves();
            if (round == 41 && !started())
                ::_exit(3);
        }
    });
    ASSERT_GT(child, 0) << "the renumberings did not get going";
    // Killed in the middle of a write: while a journal is there for the second time (a write seen to begin, end and
    // another begin), each wait within some thousand looks.
    for (const bool journal : {true, false, true})
        for (int look = 0; look < 100000 && std::filesystem::exists(file + "-journal") != journal; ++look)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    ASSERT_TRUE(TestSupport::killWriter(child)) << "the renumberings ended before they were killed";

    auto context = openStore(file);
    ASSERT_TRUE(context);
    const std::vector<ManagedObject::Ptr> items = context->fetch("Download");
    ASSERT_EQ(items.size(), rows);
    const uint64_t round = items.front()->value("size").toUInt64();
    EXPECT_GE(round, 40u);
    for (uint64_t i = 0; i < rows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->value("size").toUInt64(), round) << "rows of two renumberings";
        EXPECT_EQ(items[i]->value("count").toUInt64(), (i + round) % rows);
    }
}

// An update writes what was set since the last save. Saves that wait together, an insert changed before it was
// written and a value a record derived when it was read all reach the file.
TEST(ObjectStoreSave, EveryValueSetReachesTheFile)
{
    struct Case {
        const char* title;
        std::function<void(ObjectContext&, ManagedObject&, Outsider&)> change;
        std::vector<std::string> rows; // title|count|host by Z_PK
        const char* urlInFile = nullptr; // written by another hand before the store is opened
    };
    const auto saveLocked = [](ObjectContext& context, Outsider& outsider, const std::function<void()>& steps) {
        outsider.run("BEGIN EXCLUSIVE");
        steps();
        outsider.run("COMMIT");
        ASSERT_TRUE(context.finishSaves());
    };
    const std::vector<Case> cases = {
        {"one attribute",
         [](ObjectContext&, ManagedObject& item, Outsider&) { item.setValue("title", "t1"); },
         {"t1|1|h0"}},
        {"saves written together",
         [&](ObjectContext& context, ManagedObject& item, Outsider& outsider) {
             saveLocked(context, outsider, [&] {
                 item.setValue("title", "t1");
                 context.save();
                 item.setValue("count", 2);
                 context.save();
                 item.setValue("title", "t2");
                 item.setValue("host", "h2");
                 context.save();
             });
         },
         {"t2|2|h2"}},
        {"an insert changed before it was written",
         [&](ObjectContext& context, ManagedObject&, Outsider& outsider) {
             saveLocked(context, outsider, [&] {
                 auto added = context.insertNewObject("Download");
                 added->setValue("title", "n");
                 context.save();
                 added->setValue("count", 5);
                 context.save();
             });
         },
         {"t0|1|h0", "n|5|NULL"}},
        {"a value derived on reading",
         [](ObjectContext&, ManagedObject& item, Outsider&) { item.setValue("count", 3); },
         {"t0|3|h9/x"},
         "http://h9/x"},
        // Numbers set in bulk travel apart from the rows: the value set last wins, whichever way it was set.
        {"a number set in bulk, then the same attribute set in the same save",
         [](ObjectContext& context, ManagedObject& item, Outsider&) {
             ASSERT_TRUE(context.setNumbers("count", {{&item, 7}}));
             item.setValue("count", 8);
         },
         {"t0|8|h0"}},
        {"an attribute set, then the same number in bulk in the same save",
         [](ObjectContext& context, ManagedObject& item, Outsider&) {
             item.setValue("count", 8);
             item.setValue("title", "t1");
             ASSERT_TRUE(context.setNumbers("count", {{&item, 7}}));
         },
         {"t1|7|h0"}},
        {"saves written together, bulk numbers between them",
         [&](ObjectContext& context, ManagedObject& item, Outsider& outsider) {
             saveLocked(context, outsider, [&] {
                 item.setValue("title", "t1");
                 context.save();
                 context.setNumbers("count", {{&item, 4}});
                 context.save();
                 context.setNumbers("count", {{&item, 5}});
                 item.setValue("host", "h5");
                 context.save();
                 item.setValue("count", 6);
                 context.save();
                 context.setNumbers("count", {{&item, 9}});
                 context.save();
             });
         },
         {"t1|9|h5"}},
        {"a number, then a later value in one save, behind an earlier update",
         [&](ObjectContext& context, ManagedObject& item, Outsider& outsider) {
             saveLocked(context, outsider, [&] {
                 item.setValue("title", "t1");
                 context.save();
                 context.setNumbers("count", {{&item, 4}});
                 item.setValue("count", 6);
                 context.save();
             });
         },
         {"t1|6|h0"}},
        {"bulk numbers after an update, waiting together",
         [&](ObjectContext& context, ManagedObject& item, Outsider& outsider) {
             saveLocked(context, outsider, [&] {
                 item.setValue("count", 6);
                 context.save();
                 context.setNumbers("count", {{&item, 9}});
                 context.save();
             });
         },
         {"t0|9|h0"}},
        {"bulk numbers on an insert before it was written",
         [&](ObjectContext& context, ManagedObject&, Outsider& outsider) {
             saveLocked(context, outsider, [&] {
                 auto added = context.insertNewObject("Download");
                 added->setValue("title", "n");
                 context.setNumbers("count", {{added.get(), 3}});
                 context.save();
                 context.setNumbers("count", {{added.get(), 5}});
                 context.save();
             });
         },
         {"t0|1|h0", "n|5|NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TestSupport::TempDir dir;
        const std::string file = dir.pathOf("store.sqlite");
        {
            auto context = openStore(file);
            ASSERT_TRUE(context);
            auto item = context->insertNewObject("Download");
            item->setValue("title", "t0");
            item->setValue("count", 1);
            item->setValue("host", "h0");
            ASSERT_TRUE(context->save());
        }
        if (c.urlInFile)
            Outsider(file).run(std::string("UPDATE Item SET url = '") + c.urlInFile + "'");
        auto context = openStore(file);
        ASSERT_TRUE(context);
        Outsider outsider(file);
        c.change(*context, *context->fetch("Download").front(), outsider);
        ASSERT_TRUE(context->save());
        ASSERT_TRUE(context->finishSaves());
        EXPECT_EQ(
            outsider.column("SELECT title || '|' || count || '|' || ifnull(host, 'NULL') FROM Item ORDER BY Z_PK"),
            c.rows);
    }
}

} // namespace
