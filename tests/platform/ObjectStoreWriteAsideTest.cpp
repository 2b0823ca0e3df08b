// Saves are written on the store's own thread: whatever reads the file afterwards finds every save made before it,
// in the order made, and a process killed meanwhile leaves the saves written so far, each whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "ObjectStoreTestModel.h"
#include "support/KilledWriter.h"
#include "support/TempDir.h"

using namespace Platform;
using ObjectStoreTest::openStore;

namespace {

// What another connection finds in the file: each download's title and label count, in key order; "busy" when the
// file is locked by a write under way.
std::vector<std::string> fileRows(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT title, (SELECT count(*) FROM Z_Item_labels WHERE Z_SOURCE = Z_PK) FROM Item "
                       "ORDER BY Z_PK",
                       -1, &select, nullptr);
    std::vector<std::string> rows;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        auto title = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        rows.push_back(std::string(title ? title : "-") + "/" + std::to_string(sqlite3_column_int(select, 1)));
    }
    if (rc != SQLITE_DONE)
        rows = {sqlite3_errmsg(db)};
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> contextRows(ObjectContext& context)
{
    std::vector<std::string> rows;
    for (auto& object : context.fetch("Item"))
        rows.push_back(object->value("title").toString("-") + "/" +
                       std::to_string(object->relatedObjects("labels").size()));
    return rows;
}

TEST(ObjectStoreWriteAside, WhatReadsTheFileAfterASaveFindsIt)
{
    struct Case {
        const char* reader;
        // Reads the file through the context (which may go); what the reader itself found, as rows.
        std::function<std::vector<std::string>(std::unique_ptr<ObjectContext>&, const std::string& folder)> read;
    };
    const auto copyRows = [](const std::string& copy) {
        auto opened = openStore(copy);
        return opened ? contextRows(*opened) : std::vector<std::string>{"no copy"};
    };
    const Case cases[] = {
        {"fetch", [](auto& context, auto&) { return contextRows(*context); }},
        {"validate",
         [](auto& context, auto&) {
             std::string error;
             EXPECT_TRUE(context->validate(&error)) << error;
             return contextRows(*context);
         }},
        {"backup",
         [&](auto& context, const std::string& folder) {
             std::string error;
             EXPECT_TRUE(context->backupTo(folder + "/copy.sqlite", &error)) << error;
             return copyRows(folder + "/copy.sqlite");
         }},
        {"backup in steps",
         [&](auto& context, const std::string& folder) {
             std::string error;
             EXPECT_TRUE(context->startBackup(folder + "/copy.sqlite", &error)) << error;
             ObjectContext::BackupStep step;
             while ((step = context->continueBackup(2, &error)) == ObjectContext::BackupStep::more ||
                    step == ObjectContext::BackupStep::copied) {}
             EXPECT_EQ(step, ObjectContext::BackupStep::done) << error;
             return copyRows(folder + "/copy.sqlite");
         }},
        {"a second save, finished",
         [](auto& context, auto&) {
             context->insertNewObject("Label");
             std::string error;
             EXPECT_TRUE(context->save(&error)) << error;
             EXPECT_TRUE(context->finishSaves(&error)) << error;
             return contextRows(*context);
         }},
        {"close and open again",
         [](auto& context, const std::string& folder) {
             context.reset();
             context = openStore(folder + "/store.sqlite");
             return context ? contextRows(*context) : std::vector<std::string>{"cannot open"};
         }},
    };
    constexpr int downloads = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        TestSupport::TempDir dir;
        const std::string file = dir.pathOf("store.sqlite");
        auto context = openStore(file);
        ASSERT_TRUE(context);
        // Two saves, the first large enough to keep the writer busy while the reader starts.
        auto label = context->insertNewObject("Label");
        std::vector<ManagedObject::Ptr> items;
        for (int i = 0; i < downloads; ++i) {
            items.push_back(context->insertNewObject("Download"));
            items.back()->setValue("title", std::string(200, char('a' + i % 26)));
        }
        ASSERT_TRUE(context->save());
        items.front()->setValue("title", "first");
        items.back()->addRelatedObject("labels", label);
        ASSERT_TRUE(context->save());
        std::vector<std::string> expected;
        for (auto& item : items)
            expected.push_back(item->value("title").toString() + "/" +
                               std::to_string(item->relatedObjects("labels").size()));

        EXPECT_EQ(c.read(context, dir.path()), expected);
        if (c.reader != std::string("fetch")) {
            EXPECT_EQ(fileRows(file), expected) << "the file did not hold the saves once the reader was done";
        }
    }
}

// Each save changes rows the ones before it wrote, inserted, linked or deleted; the file ends as the last left it.
TEST(ObjectStoreWriteAside, SavesReachTheFileInTheOrderMade)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto label = context->insertNewObject("Label");
    auto first = context->insertNewObject("Download");
    first->setValue("title", "1");
    ASSERT_TRUE(context->save());
    auto second = context->insertNewObject("Download");
    second->setValue("title", "2");
    first->setValue("title", "1b");
    first->addRelatedObject("labels", label);
    ASSERT_TRUE(context->save());
    second->addRelatedObject("labels", label);
    first->removeRelatedObject("labels", label);
    second->setValue("title", "2b");
    ASSERT_TRUE(context->save());
    context->deleteObject(first);
    auto third = context->insertNewObject("Download");
    third->setValue("title", "3");
    third->addRelatedObject("labels", label);
    second->setValue("title", "2c");
    ASSERT_TRUE(context->save());
    for (int i = 0; i < 50; ++i) {
        third->setValue("title", "3-" + std::to_string(i));
        ASSERT_TRUE(context->save());
    }
    std::string error;
    ASSERT_TRUE(context->finishSaves(&error)) << error;
    const std::vector<std::string> expected{"2c/1", "3-49/1"};
    EXPECT_EQ(fileRows(file), expected);
    EXPECT_EQ(contextRows(*context), expected);
    context.reset();
    context = openStore(file);
    ASSERT_TRUE(context);
    EXPECT_EQ(contextRows(*context), expected);
    EXPECT_EQ(context->fetch("Label")[0]->relatedObjects("items").size(), 2u);
}

// A child saves in a loop, each save adding one row and setting a counter to the number of rows, and is killed in
// the middle. The file holds the saves up to some point, each whole: the counter matches the rows, which are
// numbered without a gap, and every save finished before the kill is among them.
TEST(ObjectStoreWriteAside, AKilledProcessLeavesTheSavesWrittenEachWhole)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    constexpr int finished = 40;
    const pid_t child = TestSupport::startKilledWriter([&](const std::function<bool()>& started) {
        auto context = openStore(file);
        if (!context)
            ::_exit(2);
        auto counter = context->insertNewObject("Label");
        for (int i = 1; i < 1000000; ++i) {
            context->insertNewObject("Download")->setValue("title", std::to_string(i));
            counter->setValue("rank", i);
            context->save();
            if (i == finished && (!context->finishSaves() || !started()))
                ::_exit(3);
        }
    });
    ASSERT_GT(child, 0) << "the saves did not get going";
    ASSERT_TRUE(TestSupport::killWriter(child)) << "the child ended before it was killed";

    auto context = openStore(file);
    ASSERT_TRUE(context);
    const auto rows = context->fetch("Download");
    ASSERT_GE(rows.size(), size_t(finished)) << "a save finished before the kill is lost";
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i]->value("title").toString(), std::to_string(i + 1)) << "a save is missing or out of order";
    const auto counter = context->fetch("Label");
    ASSERT_EQ(counter.size(), 1u);
    EXPECT_EQ(counter[0]->value("rank").toInt64(), int64_t(rows.size())) << "a save was written in part";
}

} // namespace
