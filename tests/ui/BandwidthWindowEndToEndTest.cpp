// The bandwidth window in the program: the Window menu's item opens it and closing it brings the main window
// back; on the real engine, downloading from a throttled loopback nginx, its newest bars stand as high as the
// speeds the task reported.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/Bandwidth/BandwidthViews.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "support/NginxPeer.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace MainWindowTests {
namespace {

using namespace std::chrono_literals;

using BandwidthWindowEndToEndTest = MainWindowFixture;

TEST_F(BandwidthWindowEndToEndTest, TheWindowMenuOpensItAndClosingItBringsTheMainWindowBack)
{
    launchWithWindow();
    MainMenus& menus = controller->commands()->menus();
    QWidget* bandwidth = controller->commands()->speedWindow().window();
    window()->hide();

    QAction* item = menus.item(QStringLiteral("mmiSpeedActivity"));
    emit menus.windowMenu().aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(UiTest::waitUntil([&] { return bandwidth->isVisible() && bandwidth->isActiveWindow(); }));
    emit menus.windowMenu().aboutToShow();
    EXPECT_TRUE(item->isChecked());

    bandwidth->close();
    EXPECT_TRUE(UiTest::waitUntil([&] { return window()->isVisible(); }));
    EXPECT_FALSE(bandwidth->isVisible());
}

TEST_F(BandwidthWindowEndToEndTest, TheNewestBarsStandAsHighAsTheSpeedsTheTaskReported)
{
    TestSupport::NginxOptions options;
    options.limitRate = "150k";
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("big.bin", 40 * 1024 * 1024, 5);
    launchWithWindowOnTheEngine();
    KavoSpeedWindowController& speed = controller->commands()->speedWindow();
    speed.showWindow();

    KavoUrlTextField* field = window()->urlTextControl();
    QTest::keyClicks(field, QString::fromStdString(nginx.httpUrl("/big.bin")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return taskRows(*controller).rowCount() == 1; }));
    const RVTask::Ptr task = taskAtRow(*controller, 0);
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return task->stateValue() == 2 && task->loadSpeedValue() > 0; }, 20s))
        << AppTests::RealEngineFixture::allMessages(*task);

    // Each speed the task reports from now on, seen between events; the window samples them once a second on
    // its own timer.
    const BandwidthGraph& graph = speed.graph();
    std::vector<int64_t> reported{task->loadSpeedValue()};
    int samples = 0;
    QObject counting;
    QObject::connect(&speed.speedTimer(), &QTimer::timeout, &counting, [&samples] { ++samples; });
    ASSERT_TRUE(AppTests::runLoopUntil(
        [&] {
            if (reported.back() != task->loadSpeedValue())
                reported.push_back(task->loadSpeedValue());
            return samples >= 3;
        },
        10s));
    ASSERT_EQ(task->stateValue(), 2) << AppTests::RealEngineFixture::allMessages(*task);
    speed.showWindow();

    const int height = speed.window()->height();
    const int graphWidth = speed.window()->width() - RVBackBandwidthView::statsWidth;
    BandwidthGraph probe = graph;
    const auto barHeight = [&](double bytesPerSecond) {
        const int h = probe.heightLayerWithSpeed(int64_t(bytesPerSecond), height);
        return h > 1 ? h - 2 : h;
    };
    const auto [slowest, fastest] = std::minmax_element(reported.begin(), reported.end());
    const int lowest = barHeight(*slowest * 0.9) - 1;
    const int highest = barHeight(*fastest * 1.1) + 1;
    const QImage image = UiTest::grab(speed.window()).convertToFormat(QImage::Format_RGB32);
    for (int newest = 1; newest <= 3; ++newest) {
        SCOPED_TRACE(newest);
        const int x = graphWidth - 5 * newest - 2;
        // The bar's top pixel (a guide line over it costs a pixel at most).
        int top = 0;
        while (top < height && image.pixelColor(x, top) != BandwidthBarsView::barColor)
            ++top;
        const int bar = height - top;
        EXPECT_GT(bar, 0);
        EXPECT_GE(bar, lowest) << *slowest;
        EXPECT_LE(bar, highest) << *fastest;
    }
}

} // namespace
} // namespace MainWindowTests
