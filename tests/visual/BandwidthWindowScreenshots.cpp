// Shows the bandwidth window after a few minutes of a download whose speed rises, wavers and drops, on a real X
// screen, grabs it from the screen and writes bandwidth-window.png into the folder given as the only argument,
// with the application icon showing a download speed (icon-speed.png), for a person to look at. A pixel check
// on the newest bar makes the exit status non-zero when it fails.

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/MainWindow/Bandwidth/BandwidthViews.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"

#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    QTemporaryDir scratch;
    auto store = Screenshots::openScratchStore(scratch.path());
    if (!store)
        return 1;
    RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
    task->setUid(1);
    task->setStateValue(TaskState::downloading);

    QImage icon;
    KavoSpeedWindowController::Seams seams;
    seams.downloadingTasks = [task] { return std::vector<RVTask::Ptr>{task}; };
    seams.setApplicationIconImage = [&icon](const QImage& image) { icon = image; };
    KavoSpeedWindowController speed(seams);
    for (int second = 0; second < 200; ++second) {
        const double wave = 1'100'000 + 350'000 * std::sin(second / 6.0) + 120'000 * std::sin(second * 1.7);
        const double ramp = std::min(1.0, second / 20.0);
        task->setLoadSpeedValue(second > 190 ? 0 : int64_t(wave * ramp));
        speed.speedUpdate();
        if (second == 185 && !icon.save(*folder + "/icon-speed.png"))
            std::fprintf(stderr, "could not write the icon\n");
    }
    task->setLoadSpeedValue(1'250'000);
    speed.speedUpdate();

    QWidget* window = speed.window();
    window->move(40, 40);
    speed.showWindow();
    TestSupport::runLoopFor(std::chrono::milliseconds(400));
    const QImage image = Screenshots::grabFromScreen(*window);
    Screenshots::save(image, *folder, "bandwidth-window");
    // The newest bar, laid out when the window showed, stands on the bottom edge 5 px left of the graph's end.
    const int graphRight = window->width() - RVBackBandwidthView::statsWidth;
    const QColor bar = image.pixelColor(graphRight - 7, window->height() - 1);
    if (bar != BandwidthBarsView::barColor)
        Screenshots::fail("bandwidth-window", "the newest bar is " + bar.name() + ", not blue");
    return Screenshots::exitStatus();
}
