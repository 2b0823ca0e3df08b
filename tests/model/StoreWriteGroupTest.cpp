#include "Model/Records/StoreWriteGroup.h"
#include "Model/Records/PackageFilesAside.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Platform/MainThread.h"
#include "TaskerFixture.h"
#include "support/KilledWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Platform::Dictionary;

namespace RecordsTest {
namespace {

using StoreWriteGroupTest = TaskerFixture;

// Saves wait for the outermost group; a tasker that goes first saves on its way out.
TEST_F(StoreWriteGroupTest, SavesOfAGroupHappenOnceAtItsEnd)
{
    ids = {7, 8};
    {
        const StoreWriteGroup outer;
        ASSERT_TRUE(tasker.newEmptyTaskWithType(0));
        {
            const StoreWriteGroup inner;
            EXPECT_TRUE(tasker.save());
        }
        EXPECT_TRUE(context->hasChanges()) << "saved before the outer group ended";
        EXPECT_TRUE(tasker.save());
        EXPECT_TRUE(context->hasChanges());
    }
    EXPECT_FALSE(context->hasChanges()) << "not saved when the group ended";

    {
        const StoreWriteGroup group;
        KavoTasker leaving([] { return 8u; }, [](const KavoTasker::Alert&) {}, [](const Dictionary& d) { return d; });
        leaving.setManagedObjectContext(context.get());
        ASSERT_TRUE(leaving.newEmptyTaskWithType(0));
        leaving.save();
    }
    EXPECT_FALSE(context->hasChanges());
    reopen();
    EXPECT_EQ(all<RVTask>().size(), 2u);
}

// A task described several times in one group (its size, type and validator arriving in one pass of events) has
// its package written once, at the group's end, with what it holds then, and flushed aside as the group's other files.
TEST_F(StoreWriteGroupTest, ADescriptionWrittenSeveralTimesInAGroupIsWrittenOnceWithTheLastValues)
{
    const RVUrl::Ptr task = insert<RVUrl>();
    task->setTargetFilePath(dir.pathOf("d.bin"));
    task->setUrl("http://h/d.bin");
    ASSERT_TRUE(task->createWrapper());
    task->setContentType("text/plain");
    task->saveInfoToFile();
    const TaskWrapper package(task->wrapperPath());
    const auto stored = [&](std::string_view key) {
        const std::optional<Dictionary> info = package.readInfo();
        return info ? Platform::lookup(*info, key) : Platform::Value();
    };
    {
        const StoreWriteGroup group;
        task->setFileSizeValue(20);
        task->saveInfoToFile();
        task->setContentType("application/zip");
        task->saveInfoToFile();
        task->setValidator("\"5e1-abc\"");
        task->saveInfoToFile();
        EXPECT_EQ(stored("contentType"), Platform::Value("text/plain")) << "written before the group ended";
        StoreWriteGroup::finishFlushes();
    }
    EXPECT_TRUE(StoreWriteGroup::isFlushing()) << "the description was flushed on the main thread";
    StoreWriteGroup::finishFlushes();
    EXPECT_EQ(stored("contentType"), Platform::Value("application/zip"));
    EXPECT_EQ(stored("fileSize"), Platform::Value(20));
    EXPECT_EQ(stored(TaskWrapper::validatorKey), Platform::Value("\"5e1-abc\""));
}

// The descriptions a group put off to its end are written without a flush each: the group's flush aside covers
// them, as it covers the files written while it was open.
TEST_F(StoreWriteGroupTest, DescriptionsWrittenAtAGroupsEndAreFlushedAsideWithIt)
{
    const RVUrl::Ptr task = insert<RVUrl>();
    task->setTargetFilePath(dir.pathOf("e.bin"));
    task->setUrl("http://h/e.bin");
    ASSERT_TRUE(task->createWrapper());
    StoreWriteGroup::finishFlushes();
    {
        const StoreWriteGroup group;
        task->setContentType("application/zip");
        task->saveInfoToFile();
    }
    EXPECT_TRUE(StoreWriteGroup::isFlushing()) << "the description was flushed on its own";
    StoreWriteGroup::finishFlushes();
    const std::optional<Dictionary> info = TaskWrapper(task->wrapperPath()).readInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(Platform::lookup(*info, "contentType"), Platform::Value("application/zip"));
}

// A download whose file is being placed, or whose package went with its file in place, is described nowhere: nothing
// waits to be written for it. A finished one that keeps its package is described there, as an unfinished one is.
TEST_F(StoreWriteGroupTest, ADownloadWhoseFileIsWholeIsDescribedOnlyWhileFinishedInItsPackage)
{
    struct Case {
        const char* what;
        int state;
        bool package;
        bool described;
    };
    const Case cases[] = {
        {"finished, its package gone", TaskState::finished, false, false},
        {"its file being placed", TaskState::finalization, true, false},
        {"finished, its package kept", TaskState::finished, true, true},
        {"downloading", TaskState::downloading, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RVUrl::Ptr task = insert<RVUrl>();
        task->setTargetFilePath(dir.pathOf(std::string(c.what) + ".bin"));
        task->setUrl("http://h/f.bin");
        ASSERT_TRUE(task->createWrapper());
        task->setStateValue(c.state);
        if (!c.package)
            fs::remove_all(task->wrapperPath());
        StoreWriteGroup::finishFlushes();
        {
            const StoreWriteGroup group;
            task->setContentType("application/zip");
            task->saveInfoToFile();
        }
        EXPECT_EQ(StoreWriteGroup::isFlushing(), c.described);
        StoreWriteGroup::finishFlushes();
        EXPECT_EQ(fs::exists(fs::path(task->wrapperPath()) / TaskWrapper::infoFileName), c.described);
        EXPECT_EQ(fs::exists(task->wrapperPath()), c.package);
    }
}

// A group that replaced package files saves as it ends all the same, while its flush of the disk goes on aside; a
// later group's files wait for the next flush, and a store that goes waits for both.
TEST_F(StoreWriteGroupTest, AGroupThatWrotePackagesSavesAsItEndsWhileItsFlushGoesOnAside)
{
    ids = {7, 8, 9};
    const auto writeGroup = [&](const std::string& name) {
        const StoreWriteGroup group;
        ASSERT_TRUE(tasker.newEmptyTaskWithType(0));
        const TaskWrapper package(dir.pathOf(name + ".kavo"));
        ASSERT_TRUE(package.create());
        ASSERT_TRUE(package.writeInfo({{"comment", name}}));
        EXPECT_TRUE(tasker.save());
        EXPECT_TRUE(context->hasChanges()) << "saved before the group ended";
    };
    writeGroup("first");
    EXPECT_FALSE(context->hasChanges()) << "not saved when the group ended";
    EXPECT_TRUE(StoreWriteGroup::isFlushing());
    writeGroup("second");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(TestSupport::runLoopUntil([] { return !StoreWriteGroup::isFlushing(); })) << "the flushes never ended";

    writeGroup("third");
    EXPECT_TRUE(StoreWriteGroup::isFlushing());
    StoreWriteGroup::finishFlushes();
    EXPECT_FALSE(StoreWriteGroup::isFlushing());
    // The end of the flush waited for, heard later (it was posted before this mark), starts nothing and ends
    // nothing twice.
    bool heard = false;
    Platform::MainThread::dispatch([&heard] { heard = true; });
    EXPECT_TRUE(TestSupport::runLoopUntil([&heard] { return heard; }));
    EXPECT_FALSE(StoreWriteGroup::isFlushing());
    reopen();
    EXPECT_EQ(all<RVTask>().size(), 3u);
}

// A package file a group put aside is read back with its new bytes before it is written. What waits for a package
// that goes never lands there, not even in a new package made at the same place; what waits for a package that
// moves goes with it.
TEST_F(StoreWriteGroupTest, FilesPutAsideAreReadAtOnceAndFollowTheirPackage)
{
    enum class Then { Stays, RemovedAndMadeAnew, Moved, RemovedWhileWaiting };
    struct Case {
        const char* name;
        Then then;
        // The comment the package at the end holds; empty for no description.
        const char* comment;
    };
    const std::vector<Case> cases = {
        {"the package stays", Then::Stays, "new"},
        {"the package is removed and made anew", Then::RemovedAndMadeAnew, ""},
        {"the package moves", Then::Moved, "new"},
        // As a finished file's package goes while a group's description for it waits.
        {"the package is removed while its description waits", Then::RemovedWhileWaiting, ""},
    };
    // A description whose package went is dropped without a word.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const TaskWrapper package(dir.pathOf(std::string("aside-") + c.name + ".kavo"));
        const TaskWrapper moved(dir.pathOf(std::string("moved-") + c.name + ".kavo"));
        ASSERT_TRUE(package.create());
        ASSERT_TRUE(package.writeInfo({{"comment", "old"}}));
        const TaskWrapper* last = &package;
        {
            const StoreWriteGroup group;
            ASSERT_TRUE(package.writeInfo({{"comment", "new"}}));
            const std::optional<Dictionary> info = package.readInfo();
            ASSERT_TRUE(info);
            EXPECT_EQ(Platform::lookup(*info, "comment"), Platform::Value("new"));
            if (c.then == Then::RemovedAndMadeAnew) {
                PackageFilesAside::settle(package.path());
                fs::remove_all(package.path());
                ASSERT_TRUE(package.create());
            } else if (c.then == Then::Moved) {
                PackageFilesAside::writeNow(package.path());
                fs::rename(package.path(), moved.path());
                last = &moved;
            } else if (c.then == Then::RemovedWhileWaiting) {
                fs::remove_all(package.path());
            }
        }
        StoreWriteGroup::finishFlushes();
        const std::optional<Dictionary> info = last->readInfo();
        EXPECT_EQ(info ? Platform::lookup(*info, "comment").toString() : std::string(), c.comment);
        EXPECT_EQ(fs::exists(package.path() / TaskWrapper::infoFileName), c.then == Then::Stays);
        EXPECT_EQ(fs::exists(package.path()), c.then == Then::Stays || c.then == Then::RemovedAndMadeAnew);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    }
    qInstallMessageHandler(previous);
}

// A process killed in the middle of a burst of grouped writes leaves every package description whole: the
// one written before or the one being written, never a part.
TEST_F(StoreWriteGroupTest, DescriptionsStayWholeWhenABurstIsKilled)
{
    constexpr int packages = 40;
    const auto packageOf = [&](int i) { return fs::path(dir.pathOf("p" + std::to_string(i) + ".kavo")); };
    const auto comment = [](int round) { return std::string(size_t(2000 + 37 * round), char('a' + round % 26)); };
    for (int i = 0; i < packages; ++i) {
        ASSERT_TRUE(TaskWrapper(packageOf(i)).create());
        ASSERT_TRUE(TaskWrapper(packageOf(i)).writeInfo({{"comment", comment(0)}}));
    }
    const pid_t child = TestSupport::startKilledWriter([&](const std::function<bool()>& started) {
        for (int round = 1; round < 100000; ++round) {
            {
                const StoreWriteGroup group;
                for (int i = 0; i < packages; ++i)
                    TaskWrapper(packageOf(i)).writeInfo({{"comment", comment(round)}});
            }
            // What the group put aside written here and now, round after round, until the kill.
            StoreWriteGroup::finishFlushes();
            if (round == 2 && !started())
                ::_exit(2);
        }
    });
    ASSERT_GT(child, 0) << "the burst did not get going";
    ASSERT_TRUE(TestSupport::killWriter(child)) << "the burst ended before it was killed";

    for (int i = 0; i < packages; ++i) {
        SCOPED_TRACE(i);
        const std::optional<Dictionary> info = TaskWrapper(packageOf(i)).readInfo();
        ASSERT_TRUE(info) << "the description does not parse";
        const std::string text = Platform::lookup(*info, "comment").toString();
        ASSERT_GE(text.size(), 2000u);
        const int round = int(text.size() - 2000) / 37;
        EXPECT_EQ(text, comment(round)) << "a description mixes two writes";
    }
}

} // namespace
} // namespace RecordsTest
