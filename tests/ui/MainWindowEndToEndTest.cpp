// The program's start-up with its main window in a scratch home, on the real engine, downloading from a
// throttled loopback nginx: an address typed into the URL field becomes a row that downloads and finishes, and
// the file lies in the video tag's folder with the server's bytes.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "Model/Records/TaskWrapper.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <QtTest/QTest>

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

} // namespace
} // namespace MainWindowTests
