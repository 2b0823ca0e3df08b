// Two tasks of one file name made together, by each route that names tasks itself: each gets a target of its own,
// so that neither writes over the other's file or package.
#include "EventsFixture.h"

#include "App/Folders/TargetFolders.h"
#include "App/Intake/UrlIntake.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"

#include <QtCore/QUrl>

#include <functional>
#include <unistd.h>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

using SameNameTargetsTest = SessionEventsFixture;

// Each route has to yield exactly two tasks that share a folder but differ in target path and
// package path. The routes run one after the other in the same session, so tasks of earlier routes
// are still there when later ones are checked.
TEST_F(SameNameTargetsTest, TwoTasksOfOneNameMadeTogetherGetTargetsOfTheirOwn)
{
    // The tasks whose address begins with the text.
    const auto tasksBelow = [this](const std::string& address) {
        // Tasks of other kinds fail the cast and are skipped. The listing route passes its address
        // with a closing slash, which leaves out the listing task itself, whose address is
        // ".../pub".
        std::vector<RVUrl::Ptr> found;
        tasker().setAllowCaching(false);
        for (const RVTask::Ptr& task : tasker().allTask())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(task); url && url->urlValue().starts_with(address))
                found.push_back(url);
        return found;
    };
    // The process id keeps the path from matching a real volume or that of a parallel run: process
    // 4242 uses "/media/kavo-gone-4242-one" and "-two".
    const std::string gone = "/media/kavo-gone-" + std::to_string(::getpid());
    struct Route {
        const char* name;
        // Makes the two tasks together; answers them.
        std::function<std::vector<RVUrl::Ptr>()> make;
    };
    const Route routes[] = {
        {"a folder listing whose names clean up alike",
         [&] {
             const RVUrl::Ptr listing = makeTask("pub", TaskState::suspended);
             listing->setUrl("ftp://127.0.0.1/pub");
             listing->parseURL(QUrl("ftp://127.0.0.1/pub"));
             // Asked for by a folder download already: no question, every name is taken.
             listing->setIsDirParentValue(true);
             // The second name differs from the first only by an invisible zero-width space, so
             // the listing holds two distinct entries that clash only once the names are cleaned.
             send(event(
                 EventsHandling::UpdateFtpFolderListNotification, listing->uidValue(),
                 {{"fileList", EventsHandling::EngineArray{{{"filename", "same.bin"}, {"size", int64_t(10)}},
                                                           {{"filename", "same\u200B.bin"}, {"size", int64_t(10)}}}}}));
             // The listed files are added while the event loop runs; collecting the tasks before
             // the session is done could find fewer than two.
             EXPECT_TRUE(runLoopUntil([&] { return !session().addsListedFiles(); }));
             return tasksBelow("ftp://127.0.0.1/pub/");
         }},
        {"a package import of two tasks without a target",
         [&] {
             for (const char* url : {"http://127.0.0.1/import/one/same.bin", "http://127.0.0.1/import/two/same.bin"})
                 intake().createTaskWithDict({{"url", url}, {"targetFileName", "same.bin"}});
             return tasksBelow("http://127.0.0.1/import/");
         }},
        {"the move back to Downloads of two tasks whose volumes are gone",
         [&] {
             std::vector<RVUrl::Ptr> tasks;
             for (const char* volume : {"-one", "-two"}) {
                 const RVUrl::Ptr task = makeTask("same.bin", TaskState::suspended);
                 task->setUrl(std::string("http://127.0.0.1/") + volume + "/same.bin");
                 removePackage(*task);
                 task->setDecodedTargetFilePath(gone + volume + "/same.bin");
                 tasks.push_back(task);
             }
             // Validation starts only after both tasks point at missing volumes, so the second one
             // meets the name the first has just been given.
             for (const RVUrl::Ptr& task : tasks)
                 EXPECT_TRUE(targetFolders().validateTargetFolder(task, tasker()));
             return tasks;
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        const std::vector<RVUrl::Ptr> made = route.make();
        // The count is checked first because the lines below index both elements.
        ASSERT_EQ(made.size(), 2u);
        ASSERT_TRUE(made[0] && made[1]);
        // The equal folder gives the next two checks their meaning: in different folders, equal
        // file names would not collide at all.
        EXPECT_EQ(made[0]->targetFolder(), made[1]->targetFolder());
        EXPECT_NE(made[0]->targetFilePath(), made[1]->targetFilePath());
        EXPECT_NE(made[0]->wrapperPath(), made[1]->wrapperPath());
    }
    EXPECT_FALSE(fs::exists(gone + "-one") || fs::exists(gone + "-two"));
}

} // namespace
} // namespace AppTests
