// The bandwidth window: running tasks' speeds sampled into bars read back from the window's pixels, the scale
// and its labels clear of the guide lines, bars dropped when the graph is full or too narrow, speeds beyond 32 bits,
// the averages, the speed on the application icon, and showing and closing.

#include "Model/Helpers/StringFormSize.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/ImageStore.h"
#include "UI/MainWindow/Bandwidth/BandwidthViews.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtWidgets/QLabel>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

using namespace UiTest;

namespace {

constexpr int graphWidth = 560;
constexpr int graphHeight = 200;

bool isBarPixel(const QImage& image, int x, int y)
{
    return image.valid(x, y) && image.pixelColor(x, y) == BandwidthBarsView::barColor;
}

// The bar ending at `right`, measured down from its top pixel; 0 when the column has none.
int barHeightAt(const QImage& image, int right)
{
    const int x = right - 2;
    for (int y = 0; y < graphHeight; ++y)
        if (isBarPixel(image, x, y))
            return graphHeight - y;
    return 0;
}

int barCount(const QImage& image)
{
    int count = 0;
    for (int x = 0; x < graphWidth; ++x)
        if (isBarPixel(image, x, graphHeight - 1) && !isBarPixel(image, x - 1, graphHeight - 1))
            ++count;
    return count;
}

QString speedText(int64_t speed, bool showDecimal = true)
{
    return QString::fromStdString(StringFormSize::stringFromSpeedDec(speed, showDecimal));
}

class BandwidthWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        store = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(store);
        running = {makeTask(TaskState::downloading, 0), makeTask(TaskState::downloading, 0)};
        KavoSpeedWindowController::Seams seams;
        seams.downloadingTasks = [this] { return tasks; };
        seams.showMainWindow = [this] { ++mainWindowShown; };
        seams.setApplicationIconImage = [this](const QImage& image) { icons.push_back(image); };
        seams.now = [this] { return clock; };
        speed = std::make_unique<KavoSpeedWindowController>(seams);
        // The window is the graph and the column of speeds beside it.
        speed->window()->resize(graphWidth + RVBackBandwidthView::statsWidth, graphHeight);
    }

    RVTask::Ptr makeTask(int state, int64_t loadSpeed)
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uint32_t(tasks.size() + 1));
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setLoadSpeedValue(loadSpeed);
        tasks.push_back(task);
        return task;
    }

    // One second of downloading at `total` bytes per second, split over two running tasks.
    void sample(int64_t total)
    {
        running[0]->setLoadSpeedValue(total / 2);
        running[1]->setLoadSpeedValue(total - total / 2);
        speed->speedUpdate();
    }

    // The window as it shows, guide lines and all; the graph is its left part.
    QImage graphImage() const { return grab(speed->window()).convertToFormat(QImage::Format_RGB32); }
    QString text(const char* name) const { return speed->window()->findChild<QLabel*>(QLatin1String(name))->text(); }

    TestSupport::TempDir dir;
    std::unique_ptr<Platform::ObjectContext> store;
    std::vector<RVTask::Ptr> tasks;
    // Two tasks downloading; the sample is their sum.
    std::vector<RVTask::Ptr> running;
    int mainWindowShown = 0;
    std::vector<QImage> icons;
    std::chrono::steady_clock::time_point clock;
    std::unique_ptr<KavoSpeedWindowController> speed;
};

TEST_F(BandwidthWindowTest, BarsStandAsHighAsTheirSamplesOnTheRunningTasksOnly)
{
    // Tasks not downloading count for nothing, however fast they went last.
    makeTask(TaskState::suspended, 90'000'000);
    makeTask(TaskState::finished, 90'000'000);
    // Height 200: 10 % of the 100 KB/s scale reaches 40 px, 50 % 110 px, the whole scale 180 px and a little more;
    // each bar then loses 2 px.
    const struct {
        int64_t speed;
        int height;
    } cases[] = {{0, 0}, {5'000, 18}, {10'000, 38}, {30'000, 82}, {50'000, 110}, {80'000, 157}, {100'000, 183}};
    for (const auto& c : cases)
        sample(c.speed);
    speed->showWindow();
    EXPECT_EQ(speed->graph().maxSpeed(), 100);

    const QImage image = graphImage();
    const int count = int(std::size(cases));
    EXPECT_EQ(barCount(image), count - 1); // the bar of 0 has no height
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].speed);
        // The newest bar ends 5 px left of the right edge, each older one 5 px further left.
        const int right = graphWidth - 5 * (count - i);
        EXPECT_NEAR(barHeightAt(image, right), cases[i].height, 1);
        EXPECT_FALSE(isBarPixel(image, right, graphHeight - 1));
    }
    EXPECT_EQ(text("currSpeed"), speedText(100'000));
}

TEST_F(BandwidthWindowTest, TheScaleAndItsLabelsFollowTheLargestSample)
{
    const struct {
        std::vector<int64_t> speeds;
        int64_t scale;
        QStringList labels;
    } cases[] = {
        {{20'000, 99'999, 100'999}, 100, {"10 KB/s", "50 KB/s", "100 KB/s"}},
        {{20'000, 1'500'000, 3'000}, 2'000, {"200 KB/s", "1.00 MB/s", "2.00 MB/s"}},
        {{101'000}, 200, {"20 KB/s", "100 KB/s", "200 KB/s"}},
        {{20'000'000}, 100'000, {"10.00 MB/s", "50.00 MB/s", "100.00 MB/s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        KavoSpeedWindowController::Seams seams;
        seams.downloadingTasks = [this] { return tasks; };
        seams.setApplicationIconImage = [](const QImage&) {};
        speed = std::make_unique<KavoSpeedWindowController>(seams);
        speed->window()->resize(graphWidth + RVBackBandwidthView::statsWidth, graphHeight);
        for (const int64_t s : c.speeds)
            sample(s);
        speed->showWindow();
        EXPECT_EQ(speed->graph().maxSpeed(), c.scale);
        auto* back = speed->window()->findChild<RVBackBandwidthView*>();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back->label(i)->label->text(), c.labels[i]) << i;
    }
}

TEST_F(BandwidthWindowTest, EachScaleLabelSitsJustUnderItsGuideLineClearOfEveryLine)
{
    for (const int height : {170, graphHeight, 333}) {
        SCOPED_TRACE(height);
        speed->window()->resize(graphWidth + RVBackBandwidthView::statsWidth, height);
        speed->showWindow();
        ASSERT_TRUE(waitUntil([&] { return speed->window()->findChild<RVBackBandwidthView*>()->height() == height; }));
        const QImage image = graphImage();
        // The guide lines' rows, top down, read in a column right of the labels where no bar stands.
        std::vector<int> lines;
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(150, y);
            if (pixel.blue() > 150 && pixel.red() < 100)
                lines.push_back(y);
        }
        ASSERT_EQ(lines.size(), 3u);
        auto* back = speed->window()->findChild<RVBackBandwidthView*>();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const QWidget* label = back->label(i);
            const QRect rect(label->mapTo(speed->window(), QPoint(0, 0)), label->size());
            // 10 % under the lowest line, the full scale under the top one.
            const int own = lines[size_t(2 - i)];
            EXPECT_GT(rect.top(), own);
            EXPECT_LE(rect.top(), own + 3);
            for (const int y : lines)
                EXPECT_FALSE(y >= rect.top() && y <= rect.bottom()) << "line at " << y;
        }
        speed->window()->hide();
    }
}

TEST_F(BandwidthWindowTest, TheScaleStepsUpAtEachBoundary)
{
    const struct {
        int64_t speed;
        int64_t scale;
    } cases[] = {{0, 100},
                 {100'999, 100},
                 {101'000, 200},
                 {200'999, 200},
                 {201'000, 500},
                 {500'999, 500},
                 {501'000, 1'000},
                 {1'000'999, 1'000},
                 {1'001'000, 2'000},
                 {2'001'000, 5'000},
                 {5'001'000, 10'000},
                 {10'000'999, 10'000},
                 {10'001'000, 100'000},
                 {9'000'000'000'000, 100'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        BandwidthGraph graph;
        graph.addSample(1'000);
        graph.addSample(c.speed);
        EXPECT_EQ(graph.getMaxSpeed(), c.scale);
    }
}

TEST_F(BandwidthWindowTest, AFullGraphDropsItsOldestSample)
{
    // 560 px hold 99 bars: the 100th sample pushes the first one out at the next layout.
    for (int64_t i = 1; i <= 100; ++i)
        sample(i * 1'000);
    EXPECT_EQ(speed->graph().bars().size(), 99u);
    speed->showWindow();
    ASSERT_EQ(speed->graph().speeds().size(), 99u);
    EXPECT_EQ(speed->graph().speeds().front(), 2'000);
    EXPECT_EQ(speed->graph().speeds().back(), 100'000);

    const QImage image = graphImage();
    EXPECT_EQ(barCount(image), 99);
    // The oldest bar left (2 KB/s: 2 % of the scale, 8 px less 2) begins the row; nothing stands left of it.
    EXPECT_NEAR(barHeightAt(image, graphWidth - 5 * 99), 6, 1);
    for (int x = 0; x < graphWidth - 5 * 99 - 4; ++x)
        ASSERT_FALSE(isBarPixel(image, x, graphHeight - 1)) << x;
}

TEST_F(BandwidthWindowTest, AGraphTooNarrowForBarsDrawsNone)
{
    const struct {
        double width;
        int bars;
    } fits[] = {{0, 0}, {40, 0}, {60, 0}, {64, 0}, {70, 1}, {560, 99}};
    for (const auto& f : fits)
        EXPECT_EQ(BandwidthGraph::cntBars(f.width), f.bars) << f.width;
    // The window never gets that narrow.
    EXPECT_GT(BandwidthGraph::cntBars(speed->window()->minimumWidth() - RVBackBandwidthView::statsWidth), 20);

    BandwidthGraph graph;
    for (int64_t s : {50'000, 80'000, 0})
        graph.addSample(s);
    graph.shiftLayers(40, 100);
    EXPECT_TRUE(graph.speeds().empty());
    EXPECT_TRUE(graph.bars().empty());
    graph.shiftLayers(40, 100); // nothing left to drop
    graph.addSample(70'000);
    BandwidthBarsView view(graph);
    view.resize(40, 100);
    graph.shiftLayers(view.width(), view.height());
    const QImage image = grab(&view).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixelColor(x, y), BandwidthBarsView::barColor) << x << "," << y;
}

TEST_F(BandwidthWindowTest, SpeedsBeyond32BitsReachTheTopAndStayPositive)
{
    sample(3'000'000'000);
    sample(3'000'000'000);
    speed->showWindow();
    ASSERT_EQ(speed->graph().speeds().size(), 2u);
    EXPECT_EQ(speed->graph().speeds().front(), 3'000'000'000);
    EXPECT_EQ(speed->graph().maxSpeed(), 100'000);
    const QImage image = graphImage();
    for (const int right : {graphWidth - 5, graphWidth - 10}) {
        SCOPED_TRACE(right);
        EXPECT_TRUE(isBarPixel(image, right - 2, 0));
        EXPECT_TRUE(isBarPixel(image, right - 2, graphHeight - 1));
    }
    EXPECT_EQ(text("currSpeed"), speedText(3'000'000'000));
    EXPECT_EQ(text("avgSpeed5Min"), speedText(2 * 3'000'000'000LL / 300));
    EXPECT_EQ(text("avgSpeed15Min"), speedText(2 * 3'000'000'000LL / 900));
}

TEST_F(BandwidthWindowTest, AveragesDivideByTheirWholeSpan)
{
    const struct {
        const char* name;
        std::vector<std::pair<int, int64_t>> runs; // count, speed
        int64_t avg5;
        int64_t avg15;
    } cases[] = {
        {"30 seconds after launch", {{30, 300'000}}, 30'000, 10'000},
        {"the 301st second pushes the first out", {{300, 300'000}, {1, 0}}, 299'000, 100'000},
        {"the 901st second", {{900, 900}, {1, 0}}, 897, 899},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KavoSpeedWindowController::Seams seams;
        seams.downloadingTasks = [this] { return tasks; };
        seams.setApplicationIconImage = [](const QImage&) {};
        speed = std::make_unique<KavoSpeedWindowController>(seams);
        for (const auto& [count, s] : c.runs)
            for (int i = 0; i < count; ++i)
                sample(s);
        EXPECT_EQ(text("avgSpeed5Min"), speedText(c.avg5));
        EXPECT_EQ(text("avgSpeed15Min"), speedText(c.avg15));
    }
}

TEST_F(BandwidthWindowTest, TheIconShowsTheSpeedHoldsItASecondAndRedrawsOnlyOnChange)
{
    const QImage plain = ImageStore::named(QStringLiteral("kavoicon"), QSize(128, 128), 1.0).toImage();
    const struct {
        const char* name;
        std::vector<int64_t> speeds;
        std::string shown; // per second: speed drawn, plain icon, or "-" for nothing redrawn
    } cases[] = {
        {"falling to 0", {500'000, 0, 0, 0}, "speed - plain -"},
        {"idle from launch", {0, 0}, "plain -"},
        {"steady, then faster", {500'000, 500'000, 700'000}, "speed - speed"},
        {"a gap of one second", {500'000, 0, 300'000}, "speed - speed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QImage> drawn;
        DockSpeedIcon icon([&drawn](const QImage& image) { drawn.push_back(image); });
        std::string shown;
        for (const int64_t s : c.speeds) {
            const size_t before = drawn.size();
            icon.iconUpdateWithDownloadSpeed(s, 0);
            if (!shown.empty())
                shown += ' ';
            if (drawn.size() == before)
                shown += '-';
            else
                shown += drawn.back().convertToFormat(plain.format()) == plain ? "plain" : "speed";
        }
        EXPECT_EQ(shown, c.shown);
        for (const QImage& image : drawn)
            EXPECT_EQ(image.size(), QSize(128, 128));
    }

    // Each second's sample goes to the icon.
    sample(500'000);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_NE(icons.back().convertToFormat(plain.format()), plain);
}

// With nothing downloading, a plain icon and the window hidden, the timer stops; a task's change wakes it, and
// the seconds it slept count as samples of 0, so the graph and the averages are those of a timer that never slept.
TEST_F(BandwidthWindowTest, SamplingSleepsWhileNothingDownloadsAndTheSleptSecondsCountAsZero)
{
    using namespace std::chrono_literals;
    speed->startSpeedTimer();
    const struct {
        int64_t speed;
        bool running; // the timer afterwards
    } seconds[] = {{500'000, true}, {0, true} /* the icon holds the speed a second */, {0, false}};
    for (const auto& second : seconds) {
        clock += 1s;
        sample(second.speed);
        EXPECT_EQ(speed->speedTimer().isActive(), second.running) << second.speed;
    }

    clock += 7500ms;
    running[0]->setLoadSpeedValue(300'000);
    speed->resumeSampling();
    EXPECT_TRUE(speed->speedTimer().isActive());
    clock += 1s;
    speed->speedUpdate();
    // Three samples, seven slept seconds, then the new one.
    const std::deque<int64_t> expected = {500'000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300'000};
    EXPECT_EQ(speed->graph().speeds(), expected);
    EXPECT_EQ(text("avgSpeed5Min"), speedText(800'000 / 300));
    EXPECT_EQ(text("avgSpeed15Min"), speedText(800'000 / 900));

    // A shown window keeps the graph moving even at 0.
    running[0]->setLoadSpeedValue(0);
    speed->showWindow();
    for (int i = 0; i < 3; ++i)
        speed->speedUpdate();
    EXPECT_TRUE(speed->speedTimer().isActive());
}

TEST_F(BandwidthWindowTest, ShowingAndResizingLayOutAndClosingBringsTheMainWindowBack)
{
    sample(50'000);
    EXPECT_TRUE(speed->graph().bars().empty());
    ASSERT_TRUE(showActive(speed->window()));
    speed->showWindow();
    EXPECT_EQ(speed->graph().bars().size(), 1u);
    sample(60'000);
    speed->window()->resize(speed->window()->width() - 100, graphHeight);
    ASSERT_TRUE(waitUntil([&] { return speed->graph().bars().size() == 2; }));
    EXPECT_EQ(speed->graph().bars().back().right, graphWidth - 100 - 5);

    speed->window()->close();
    EXPECT_EQ(mainWindowShown, 1);
    EXPECT_FALSE(speed->window()->isVisible());
    speed->window()->close();
    EXPECT_EQ(mainWindowShown, 1);

    speed->startSpeedTimer();
    EXPECT_TRUE(speed->speedTimer().isActive());
    EXPECT_EQ(speed->speedTimer().interval(), 1000);
}

} // namespace
