// A finished job: where its file lands, what is at that place before, and a package that lost its file.
#include "EventsFixture.h"

#include "RavlinCore/Exceptions.h"

#include <fstream>
#include <sstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
namespace Names = EventsHandling;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class CompletionTest : public EventsFixture {
protected:
    EventsHandling::EngineEvent completed(uint32_t uid)
    {
        return event(Names::JobCompletedNotification, uid,
                     {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}});
    }
};

TEST_F(CompletionTest, TheFileLandsInItsFolderAndReplacesOnlyARegularFile)
{
    enum class Before { Nothing, RegularFile, Folder, LinkToAFileElsewhere };
    struct Case {
        const char* name;
        std::optional<std::string> serverName;
        Before before; // what is at the place the file goes to
        std::string landsAs;
    };
    const std::vector<Case> cases = {
        {"nothing there", std::nullopt, Before::Nothing, "file.bin"},
        {"an older file there is replaced", std::nullopt, Before::RegularFile, "file.bin"},
        {"a folder there stays", std::nullopt, Before::Folder, "file.1.bin"},
        {"a link there stays", std::nullopt, Before::LinkToAFileElsewhere, "file.1.bin"},
        {"the server's name", "server.zip", Before::Nothing, "server.zip"},
        {"the server's name, a folder there", "server.zip", Before::Folder, "server.1.zip"},
    };
    const TestSupport::TempDir elsewhere("elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 2);
        task->setFileSizeValue(8);
        if (c.serverName)
            task->setRedirectFile(*c.serverName);
        writePartial(*task, "new file");
        const fs::path place = downloads() / c.serverName.value_or("file.bin");
        const std::string outside = elsewhere.writeFile("outside", "not ours");
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::RegularFile:
            std::ofstream(place) << "older";
            break;
        case Before::Folder:
            fs::create_directories(place);
            std::ofstream(place / "inside") << "kept";
            break;
        case Before::LinkToAFileElsewhere:
            fs::create_symlink(outside, place);
            break;
        }

        send(completed(task->uidValue()));
        const fs::path landed = downloads() / c.landsAs;
        EXPECT_EQ(readFile(landed), "new file");
        EXPECT_EQ(task->targetFilePath(), landed.string());
        EXPECT_EQ(task->stateValue(), 9);
        EXPECT_GE(task->priorityValue(), 10000u);
        EXPECT_EQ(task->loadedSizeValue(), 8);
        EXPECT_FALSE(fs::exists(TaskWrapper::pathForTarget(downloads() / "file.bin")));
        ASSERT_FALSE(task->downloadLog().empty());
        EXPECT_EQ(task->downloadLog().back().type(), 19);
        EXPECT_EQ(readFile(outside), "not ours");
        if (c.before == Before::Folder) {
            EXPECT_EQ(readFile(place / "inside"), "kept");
        }
        if (c.before == Before::LinkToAFileElsewhere) {
            EXPECT_TRUE(fs::is_symlink(place));
        }

        fs::remove_all(place);
        fs::remove_all(landed);
        dropTask(task);
    }
}

TEST_F(CompletionTest, APackageWithoutItsFileLeavesTheTaskFailed)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    task->setRedirectFile("server.zip");
    const std::string target = *task->targetFilePath();
    send(completed(task->uidValue()));
    EXPECT_EQ(task->stateValue(), 11);
    EXPECT_EQ(task->targetFilePath(), target);
    EXPECT_EQ(logTypes(*task), (std::vector<int>{19, 22}));
    const KavoLogItem& item = task->downloadLog().back();
    EXPECT_EQ(item.errCode(), Exceptions::STATUS_RECEIVE_ERROR);
    EXPECT_EQ(item.state(), 11);
    EXPECT_EQ(task->errCount(), 1);
    EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
}

TEST_F(CompletionTest, TheFinishedTaskIsSaved)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    writePartial(*task, "new file");
    send(completed(task->uidValue()));
    EXPECT_FALSE(app->managedObjectContext()->hasChanges());
}

} // namespace
} // namespace AppTests
