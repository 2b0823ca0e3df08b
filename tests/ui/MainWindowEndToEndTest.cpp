// The program's start-up with its main window in a scratch home, on the real engine, downloading from a
// throttled loopback nginx: an address typed into the URL field becomes a row that downloads and finishes, and
// the file lies in the video tag's folder with the server's bytes.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/AppDelegate.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Store/KavoTasker.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <QtTest/QTest>
#include <QtWidgets/QListView>

namespace MainWindowTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using MainWindowEndToEndTest = MainWindowFixture;

TEST_F(MainWindowEndToEndTest, AnAddressTypedIntoTheUrlFieldDownloadsIntoMovies)
{
    TestSupport::NginxOptions options;
    options.limitRate = "400k";
    TestSupport::NginxPeer nginx(options);
    const std::string source = nginx.putRandomFile("clip.mp4", 1200 * 1024, 11);
    fs::create_directories(downloads() / "Movies");
    launchWithWindowOnTheEngine();
    ASSERT_TRUE(UiTest::showActive(window()));

    KavoUrlTextField* field = window()->urlTextControl();
    QTest::keyClicks(field, QString::fromStdString(nginx.httpUrl("/clip.mp4")));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());

    ASSERT_TRUE(AppTests::runLoopUntil([&] { return taskRows(*controller).rowCount() == 1; }));
    const RVTask::Ptr task = taskAtRow(*controller, 0);
    const auto rowState = [&] {
        return taskRows(*controller).rowCount() == 1 ? taskAtRow(*controller, 0)->stateValue() : -1;
    };
    // The row's presenter, while it is shown.
    const auto look = [&]() -> std::optional<RVTaskView::Look> {
        const RVTaskView* view = controller->taskManager()->getViewByUID(task->uidValue());
        return view ? std::optional(view->look()) : std::nullopt;
    };
    // The row downloads for a while (the peer is throttled): its bar rises and it shows a speed; then it finishes.
    EXPECT_TRUE(AppTests::runLoopUntil([&] { return rowState() == 2; }, 20s)) << rowState();
    EXPECT_TRUE(AppTests::runLoopUntil(
        [&] {
            const auto now = look();
            return now && now->barVisible && now->barValue > 0 && now->stateLine.contains(QStringLiteral("/s"));
        },
        20s));
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return rowState() == 9 || rowState() == 11; }, 60s))
        << AppTests::RealEngineFixture::allMessages(*task);
    EXPECT_EQ(rowState(), 9) << AppTests::RealEngineFixture::allMessages(*task);
    EXPECT_TRUE(AppTests::runLoopUntil(
        [&] {
            const auto now = look();
            return now && !now->barVisible && now->iconVisible;
        },
        5s));
    EXPECT_EQ(taskRows(*controller).index(0).data(Qt::DisplayRole).toString(), "clip.mp4");

    const fs::path file = downloads() / "Movies" / "clip.mp4";
    EXPECT_EQ(task->targetFilePath(), file.string());
    EXPECT_EQ(TestSupport::FileSha256Hex(file), TestSupport::FileSha256Hex(source));
    EXPECT_FALSE(fs::exists(TaskWrapper::pathForTarget(file)));
    EXPECT_TRUE(prompt->asked.empty());
}

// A typed address whose small file is done at once moves below the tasks still to download: its row stays
// selected and in view wherever it lands, so the person sees what the address became.
TEST_F(MainWindowEndToEndTest, ATypedAddressThatFinishesAtOnceIsSelectedAndInView)
{
    // Done within a few seconds, after the list first showed it.
    TestSupport::NginxOptions options;
    options.limitRate = "64k";
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("small.bin", 96 * 1024, 12);
    launchWithWindowOnTheEngine();
    window()->resize(700, 400);
    ASSERT_TRUE(UiTest::showActive(window()));
    // A list of downloads done before, finished as the program finishes them.
    KavoTasker& tasker = *app->tasker();
    for (int i = 0; i < 30; ++i) {
        const std::optional<uint32_t> uid =
            addTask({{"url", nginx.httpUrl("/done" + std::to_string(i) + ".bin")}, {"startType", 0}});
        ASSERT_TRUE(uid);
        const RVTask::Ptr done = tasker.taskWithUID(*uid);
        done->setStateValue(9);
        done->setPriorityValue(tasker.maxPriorityForCompleteTask());
    }
    tasker.updateOrder();
    face().visibleTasks().applyFilter();
    ASSERT_EQ(taskRows(*controller).rowCount(), 30);

    KavoUrlTextField* field = window()->urlTextControl();
    QTest::keyClicks(field, QString::fromStdString(nginx.httpUrl("/small.bin")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return taskRows(*controller).rowCount() == 31; }, 20s));
    const auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    const auto added = [&]() -> RVTask::Ptr {
        for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
            if (RVTask::Ptr task = taskAtRow(*controller, row); task && task->targetFileName() == "small.bin")
                return task;
        return nullptr;
    };
    ASSERT_TRUE(added());
    const auto rowOfAdded = [&] { return taskRows(*controller).rowOfUid(added()->uidValue()); };
    // Finished, and its row moved to where finished tasks go.
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return added()->stateValue() == 9 && rowOfAdded() == 30; }, 60s))
        << AppTests::RealEngineFixture::allMessages(*added());
    EXPECT_EQ(controller->selectedTasksUids(), std::vector<uint32_t>{added()->uidValue()});
    const QRect row = list->visualRect(taskRows(*controller).index(rowOfAdded()));
    EXPECT_TRUE(list->viewport()->rect().contains(row)) << row.y() << " in " << list->viewport()->height();
}

} // namespace
} // namespace MainWindowTests
